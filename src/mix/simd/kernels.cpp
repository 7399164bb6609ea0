// The block mix's kernel table per instruction-set level, and the pick among them.
#include "mix/simd/mix_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {
namespace {

bool none(const MixRun &) { return false; }

constexpr MixKernels kPlain{none};
#if ZU_SIMD_X86
constexpr MixKernels kAvx2{avx2::mix};
#elif ZU_SIMD_NEON
constexpr MixKernels kNeon{neon::mix};
#endif

}  // namespace

const MixKernels &mix_kernels() {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) return kAvx2;
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return kNeon;
#endif
    return kPlain;
}

}  // namespace zu::kernel
