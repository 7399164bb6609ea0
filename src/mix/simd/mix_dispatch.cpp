// Choosing the vector form of the block mix.
#include "mix/simd/mix_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {

bool mix_vector(const MixRun &run) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) return avx2::mix(run);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::mix(run);
#endif
    (void)run;
    return false;
}

}  // namespace zu::kernel
