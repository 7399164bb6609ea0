// The rate core of continuous timing: the same dispatch as the block-relative core, with
// the fractional ratios on the exact grid. Whole-number up-sampling keeps the
// block-relative kernels, whose grid is exact already once configuration made their phases
// k / N; every down-sampling ratio runs the polyphase table (one phase for a whole number,
// whose sums are rounded once); quality 2 smooths after up-sampling with the low-pass as
// one phase of that table.
#include "rate/continuous/continuous.h"
#include "rate/rate.h"

namespace zu {
namespace {

constexpr int32_t kCubicMinFrames = 3;

// A configuration or a restart (contChannels back at 0) starts the stream again: the grid
// from its reference frame, the down-sampler's tail silent. So does a block with another
// channel count than the tail holds.
void restart_if_needed(ResampleInstance *inst, int32_t channels) {
    if (inst->contChannels == channels) {
        return;
    }
    inst->contPos = 0;
    cont::clear_tail(inst, channels);  // and contChannels = channels
}

int32_t up_sample(ResampleInstance *inst, const int16_t *input, int32_t frames,
                  int32_t channels, int16_t *output) {
    const bool linear = inst->quality == 0;
    switch (inst->rateMode) {
    case ZU_RATE_FRACTIONAL:
        return linear ? cont::up_linear(inst, input, frames, channels, output)
                      : cont::up_cubic(inst, input, frames, channels, output);
    case ZU_RATE_TWICE:
        return linear ? RateUp2x(inst, input, frames, channels, output)
                      : RateUpNormHighMulti(inst, input, frames, channels, output);
    case ZU_RATE_WHOLE:
        return linear ? RateUpLowMulti(inst, input, frames, channels, output)
                      : RateUpNormHighMulti(inst, input, frames, channels, output);
    default:
        return 0;
    }
}

}  // namespace

int32_t continuous_rate_core(ResampleInstance *inst, const int16_t *input, int32_t frames,
                             int32_t channels, int16_t *output) {
    if (frames < 1 || frames > cont::kMaxFrames || channels < 1 || channels > ZU_MAX_CHANNELS ||
        inst->contStepIn < 1 || inst->contStepOut < 1 || inst->contStepOut > cont::kMaxStepOut) {
        return 0;
    }
    if (!continuous_ready(inst)) {
        return -1;
    }
    restart_if_needed(inst, channels);
    if (inst->rateMode == ZU_RATE_DOWN) {
        return cont::downsample(inst, input, frames, channels, output);
    }
    if (inst->rateMode == ZU_RATE_FRACTIONAL && inst->quality != 0 && frames < kCubicMinFrames) {
        return 0;
    }
    const int32_t n = up_sample(inst, input, frames, channels, output);
    return inst->quality == 2 ? cont::smooth(inst, n, channels, output) : n;
}

}  // namespace zu
