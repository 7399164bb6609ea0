// The tables of continuous timing's vector entries, one per instruction-set level.
#include "rate/continuous/simd/continuous_vector.h"

namespace zu::cont {
namespace {

// Leaves the cursor and output pointer unmoved, so every output is still there for the plain loop.
void no_up(const int16_t *, int32_t, int32_t, GridCursor &, int16_t *&) {}
void no_down(const PolyphaseRun &, FramePhase &, int16_t *&) {}

constexpr ContinuousKernels kPlain{&no_up, &no_up, &no_down};

#if ZU_SIMD_X86
constexpr ContinuousKernels kSse41{&sse41::cubic, &sse41::linear, &sse41::down};
constexpr ContinuousKernels kAvx2{&avx2::cubic, &avx2::linear, &avx2::down};
// Indexed by the level's value, so the entries must keep the order of simd::Level; a level added
// without one would find a null pointer.
constexpr const ContinuousKernels *kByLevel[simd::kLevels] = {&kPlain, &kPlain, &kPlain,
                                                              &kSse41, &kAvx2};
#elif ZU_SIMD_NEON
constexpr ContinuousKernels kNeon{&neon::cubic, &neon::linear, &neon::down};
constexpr const ContinuousKernels *kByLevel[simd::kLevels] = {&kPlain, &kNeon};
#else
constexpr const ContinuousKernels *kByLevel[simd::kLevels] = {&kPlain};
#endif

}  // namespace

// The level must be below simd::kLevels; the tables have static storage, so the reference stays
// valid.
const ContinuousKernels &continuous_kernels(simd::Level level) { return *kByLevel[level]; }

}  // namespace zu::cont
