// The block mix's kernel table per instruction-set level (simd::Level): AVX2 (at the AVX2
// and AVX-512 levels) or NEON.
#include "mix/simd/mix_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {
namespace {

bool none(const MixRun &) { return false; }
bool none16(const MixRun16 &) { return false; }

constexpr MixKernels kPlain{none, none16};
#if ZU_SIMD_X86
constexpr MixKernels kAvx2{avx2::mix, avx2::mix16};
static_assert(simd::kAvx2Level == 4 && simd::kAvx512Level == 5 && simd::kLevels == 6);
constexpr MixKernels kByLevel[simd::kLevels] = {kPlain, kPlain, kPlain, kPlain, kAvx2, kAvx2};
#elif ZU_SIMD_NEON
constexpr MixKernels kByLevel[simd::kLevels] = {kPlain, MixKernels{neon::mix, neon::mix16}};
#else
constexpr MixKernels kByLevel[simd::kLevels] = {kPlain};
#endif

}  // namespace

const MixKernels &mix_kernels_at(simd::Level level) { return kByLevel[level]; }

}  // namespace zu::kernel
