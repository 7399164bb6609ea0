// The FIR's tables of vector entries, one per instruction-set level, and the outputs that
// reach back into the history.
#include "rate/fir/simd/fir_vector.h"
#include "rate/fir/simd/fir_window.h"

namespace zu::kernel {
namespace {

int32_t no_run(const FirRun &, int32_t first) { return first; }

constexpr FirKernels kPlain{&no_run, false};

#if ZU_SIMD_X86
constexpr FirKernels kSse41{&sse41::fir_run, true};
constexpr FirKernels kAvx2{&avx2::fir_run, true};
constexpr const FirKernels *kByLevel[simd::kLevels] = {&kPlain, &kPlain, &kPlain, &kSse41,
                                                       &kAvx2};
#elif ZU_SIMD_NEON
constexpr FirKernels kNeon{&neon::fir_run, true};
constexpr const FirKernels *kByLevel[simd::kLevels] = {&kPlain, &kNeon};
#else
constexpr const FirKernels *kByLevel[simd::kLevels] = {&kPlain};
#endif

}  // namespace

const FirKernels &fir_kernels(simd::Level level) { return *kByLevel[level]; }

// The outputs below half see the frames from the first one's window start to the last
// one's window end, gathered once into a span (at most 4 x 63 frames of two channels) on
// which the block's evaluation runs unchanged.
int32_t fir_history_run(const FirKernels &k, const FirRun &run, int32_t first) {
    const int32_t below = run.limit < run.half ? run.limit : run.half;
    const int32_t p = fir_position(run.start, run.step_q20, first);
    if (!k.vector || p >= below || run.half > 63 || run.channels < 1 || run.channels > 2) {
        return first;
    }
    int16_t span[kSpanSamples];
    FirRun on_span = run;
    on_span.x = gather_span(run, p - run.half, below - 1 + run.half, span);
    on_span.limit = below;
    return k.run(on_span, first);
}

}  // namespace zu::kernel
