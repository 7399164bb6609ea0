// The rate core: one block of interleaved frames from the input rate to the output rate.
#include "rate/rate.h"

namespace {

constexpr int32_t kQualities = 3;

using UpSampler = int32_t (*)(ResampleInstance *, const int16_t *, int32_t, int32_t,
                              int16_t *);

// Up-samplers by mode (fractional, by 2, by N >= 3) and quality; quality 2 smooths after.
constexpr UpSampler kUpSamplers[3][kQualities] = {
    {&RateUpLow, &RateUpNormHigh, &RateUpNormHigh},
    {&RateUp2x, &RateUpNormHighMulti, &RateUpNormHighMulti},
    {&RateUpLowMulti, &RateUpNormHighMulti, &RateUpNormHighMulti},
};

}  // namespace

extern "C" {

int32_t RateCore(ResampleInstance *inst, const int16_t *input, int32_t frames,
                 int32_t channels, int16_t *output) {
    const int32_t quality = inst->quality;
    if (quality < 0 || quality >= kQualities || frames < 1 || channels < 1 ||
        channels > ZU_MAX_CHANNELS) {
        return 0;
    }
    if (inst->continuousTiming == 1) {
        return zu::continuous_rate_core(inst, input, frames, channels, output);
    }
    const int32_t mode = inst->rateMode;
    if (mode == ZU_RATE_DOWN) {
        return zu::downsample_block(inst, input, frames, channels, output);
    }
    if (mode < ZU_RATE_FRACTIONAL || mode > ZU_RATE_WHOLE) {
        return 0;
    }
    const int32_t n = kUpSamplers[mode - ZU_RATE_FRACTIONAL][quality](inst, input, frames,
                                                                   channels, output);
    return quality == 2 ? SmoothFilterProcess(inst, n, channels, output) : n;
}

}  // extern "C"
