// Choosing the vector form of the FIR runs.
#include "rate/simd/fir_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {

int32_t fir_run_vector(const FirRun &run, int32_t first) {
#if ZU_SIMD_X86
    // AVX2 is asked first because processors with it also have SSE4.1, whose test would otherwise
    // win.
    if (simd::has(simd::kAvx2)) return avx2::fir_run(run, first);
    if (simd::has(simd::kSse41)) return sse41::fir_run(run, first);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::fir_run(run, first);
#endif
    (void)run;
    return first;
}

int32_t fir_history_run_vector(const FirRun &run, int32_t first) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) return avx2::fir_history_run(run, first);
    // This form bounds positions by the smaller of limit and half, so limit 100 with half 31 gives
    // 31; a half above 63 returns first unchanged.
    if (simd::has(simd::kSse41)) return sse41::fir_history_run(run, first);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::fir_history_run(run, first);
#endif
    (void)run;
    return first;
}

}  // namespace zu::kernel
