// Choosing the vector form of the FIR runs.
#include "rate/fir/simd/fir_vector.h"
#include "rate/fir/simd/fir_window.h"
#include "simd/cpu.h"

namespace zu::kernel {

int32_t fir_run_vector(const FirRun &run, int32_t first) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) return avx2::fir_run(run, first);
    if (simd::has(simd::kSse41)) return sse41::fir_run(run, first);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::fir_run(run, first);
#endif
    (void)run;
    return first;
}

// The outputs below half see the frames from the first one's window start to the last
// one's window end, gathered once into a span (at most 4 x 63 frames of two channels) on
// which the block's evaluation runs unchanged.
int32_t fir_history_run_vector(const FirRun &run, int32_t first) {
    const int32_t below = run.limit < run.half ? run.limit : run.half;
    const int32_t p = fir_position(run.start, run.step_q20, first);
#if ZU_SIMD_X86
    const bool vector = simd::has(simd::kAvx2) || simd::has(simd::kSse41);
#elif ZU_SIMD_NEON
    const bool vector = simd::has(simd::kNeon);
#else
    const bool vector = false;
#endif
    if (!vector || p >= below || run.half > 63 || run.channels < 1 || run.channels > 2) {
        return first;
    }
    int16_t span[kSpanSamples];
    FirRun on_span = run;
    on_span.x = gather_span(run, p - run.half, below - 1 + run.half, span);
    on_span.limit = below;
    return fir_run_vector(on_span, first);
}

}  // namespace zu::kernel
