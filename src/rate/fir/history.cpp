// The FIR's history between blocks, shared by the down-sampler and the smoothing step.
#include "fixed_point.h"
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
