// The FIR's history between blocks, shared by the down-sampler and the smoothing step.
#include "fixed_point.h"
#include "rate/fir/simd/fir_vector.h"
#include "rate/fir/simd/fir_window.h"
#include "rate/rate.h"

namespace zu {

bool fir_history_fits(const FirFilter *filter, int32_t half, int32_t filterPos,
                      int32_t channels) {
    if (channels < 1 || channels > ZU_MAX_CHANNELS || half < 0 ||
        half != fir_half(filter->length) || filterPos < -half || filterPos > half) {
        return false;
    }
    const int32_t count = filter->histCount;
    const int32_t needed = filterPos < half ? (half - filterPos) * channels : 0;
    return count >= needed && count <= ZU_FIR_HIST_SAMPLES;
}

void restart_fir_history(FirFilter *filter, int32_t half, int32_t channels,
                         int32_t *filterPos) {
    const int32_t count = half * channels;
    zuMemset(filter->histBuf, 0, static_cast<uint32_t>(count) * sizeof(int16_t));
    filter->histCount = count;
    *filterPos = 0;
}

void keep_fir_history(FirFilter *filter, const int16_t *block, int32_t frames,
                      int32_t channels, int32_t from) {
    int16_t *hist = filter->histBuf;
    // Frames before the block, when a short block leaves the start of the kept stretch in
    // the old history: they move to the front (to lower addresses, so a forward copy).
    const int32_t old_samples = from < 0 ? -from * channels : 0;
    const int32_t old_start = filter->histCount - old_samples;
    for (int32_t i = 0; i < old_samples; ++i) {
        hist[i] = hist[old_start + i];
    }
    const int32_t first = from < 0 ? 0 : from;
    const int32_t new_samples = (frames - first) * channels;
    zuMemcpy(hist + old_samples, block + first * channels,
             static_cast<uint32_t>(new_samples) * sizeof(int16_t));
    filter->histCount = old_samples + new_samples;
}

}  // namespace zu

namespace zu::kernel {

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
