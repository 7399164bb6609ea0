// Choosing the vector form of the FIR runs.
#include "rate/simd/fir_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {

int32_t fir_run_vector(const FirRun &run, int32_t first) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) return avx2::fir_run(run, first);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::fir_run(run, first);
#endif
    (void)run;
    return first;
}

}  // namespace zu::kernel

namespace zu::kernel {

bool fir_history_vector(const FirFilter *filter, const int16_t *x, int32_t p, int32_t channels,
                        int16_t *out) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) return avx2::fir_history(filter, x, p, channels, out);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::fir_history(filter, x, p, channels, out);
#endif
    (void)filter, (void)x, (void)p, (void)channels, (void)out;
    return false;
}

}  // namespace zu::kernel
