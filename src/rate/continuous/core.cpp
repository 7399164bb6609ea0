// The engine of continuous timing: the block-relative engine's stages with the fractional
// ratios on the exact grid. Whole-number up-sampling keeps the block-relative kernels,
// whose grid is exact already once configuration made their phases k / N; every
// down-sampling ratio runs the polyphase table (one phase for a whole number, whose sums
// are rounded once); quality 2 smooths after up-sampling with the low-pass as one phase of
// that table.
#include "rate/continuous/continuous.h"
#include "rate/plan.h"
#include "rate/rate.h"

namespace zu::cont {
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
    clear_tail(inst, channels);  // and contChannels = channels
}

void choose(const ResampleInstance *inst, rate::Plan *plan) {
    plan->run = nullptr;  // the process: its checks and the restarts come first
    const bool linear = rate::interpolates_linearly(inst->quality);
    plan->smooth = rate::smooths_up_sampling(inst->quality) ? &smooth : nullptr;
    plan->min_frames = 1;
    switch (inst->rateMode) {
    case ZU_RATE_DOWN:
        plan->resample = &downsample;
        plan->smooth = nullptr;
        break;
    case ZU_RATE_FRACTIONAL:
        plan->resample = linear ? &up_linear : &up_cubic;
        plan->min_frames = linear ? 1 : kCubicMinFrames;
        break;
    case ZU_RATE_TWICE:
        plan->resample = linear ? &rate::up_linear_twice : &rate::up_cubic_whole;
        break;
    case ZU_RATE_WHOLE:
        plan->resample = linear ? &rate::up_linear_whole : &rate::up_cubic_whole;
        break;
    default:
        plan->resample = &rate::no_output;  // and the smoothing of nothing at quality 2
        break;
    }
}

bool configure(ResampleInstance *inst) {
    configure_continuous(inst);
    return continuous_ready(inst);
}

int32_t process(ResampleInstance *inst, const rate::Plan &plan, const int16_t *input,
                int32_t frames, int32_t channels, int16_t *output) {
    if (frames < 1 || frames > kMaxFrames || channels < 1 || channels > ZU_MAX_CHANNELS ||
        inst->contStepIn < 1 || inst->contStepOut < 1 || inst->contStepOut > kMaxStepOut) {
        return 0;
    }
    if (!plan.ready) {
        return -1;
    }
    restart_if_needed(inst, channels);
    if (frames < plan.min_frames) {
        return 0;
    }
    const int32_t n = plan.resample(inst, *plan.kernels, input, frames, channels, output);
    return plan.smooth != nullptr ? plan.smooth(inst, *plan.kernels, n, channels, output) : n;
}

// A block of F frames gives at most ceil(F O / I) frames on the exact grid.
int64_t max_frames(const ResampleInstance *inst, int32_t frames) {
    const int64_t in = inst->contStepIn, out = inst->contStepOut;
    if (in < 1 || out < 1 || frames < 1) {
        return 0;
    }
    return (int64_t{frames} * out + in - 1) / in;
}

}  // namespace

const rate::Engine kEngine{&choose,   &configure,         &continuous_ready, &process,
                           &release_continuous, &rate::interpolator_delay_q20, &max_frames};

}  // namespace zu::cont
