// The block mix's kernel table per instruction-set level (simd::Level): AVX2 (at the AVX2
// and AVX-512 levels) or NEON.
#include "mix/simd/mix_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {
namespace {

bool none(const MixRun &) { return false; }

constexpr MixKernels kPlain{none};
#if ZU_SIMD_X86
constexpr MixKernels kAvx2{avx2::mix};
static_assert(simd::kAvx2Level == 4 && simd::kAvx512Level == 5 && simd::kLevels == 6);
constexpr MixKernels kByLevel[simd::kLevels] = {kPlain, kPlain, kPlain, kPlain, kAvx2, kAvx2};
#elif ZU_SIMD_NEON
constexpr MixKernels kByLevel[simd::kLevels] = {kPlain, MixKernels{neon::mix}};
#else
constexpr MixKernels kByLevel[simd::kLevels] = {kPlain};
#endif

}  // namespace

const MixKernels &mix_kernels_at(simd::Level level) { return kByLevel[level]; }

}  // namespace zu::kernel
