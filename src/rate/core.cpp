// The rate core: one block of interleaved frames from the input rate to the output rate,
// through the configuration's plan; and the block-relative engine, whose stages the
// exported up-samplers, down-sampler and smoothing step are.
#include "rate/plan.h"
#include "rate/rate.h"

namespace zu::rate {
namespace {

// Up-samplers by quality and mode (fractional, by 2, by N >= 3); quality 2 smooths after.
constexpr Stage kUpSamplers[kQualities][3] = {
    {&up_linear_fractional, &up_linear_twice, &up_linear_whole},
    {&up_cubic_fractional, &up_cubic_whole, &up_cubic_whole},
    {&up_cubic_fractional, &up_cubic_whole, &up_cubic_whole},
};

// Where nothing smooths, a block is the stage alone.
void choose(const ResampleInstance *inst, Plan *plan) {
    const int32_t mode = inst->rateMode;
    plan->resample = nullptr;
    plan->smooth = nullptr;
    plan->min_frames = 1;
    if (mode == ZU_RATE_DOWN) {
        plan->resample = &down_fir;
    } else if (mode >= ZU_RATE_FRACTIONAL && mode <= ZU_RATE_WHOLE &&
               is_quality(inst->quality)) {
        plan->resample = kUpSamplers[inst->quality][mode - ZU_RATE_FRACTIONAL];
        plan->smooth = smooths_up_sampling(inst->quality) ? &smooth_fir : nullptr;
    }
    plan->run = plan->resample == nullptr ? &no_output
                : plan->smooth == nullptr ? plan->resample
                                          : nullptr;  // the engine's process
}

// An instance that used continuous timing before gives its table back.
bool configure(ResampleInstance *inst) {
    release_continuous(inst);
    return true;
}

bool always_ready(const ResampleInstance *) { return true; }

int32_t process(ResampleInstance *inst, const Plan &plan, const int16_t *input, int32_t frames,
                int32_t channels, int16_t *output) {
    if (plan.resample == nullptr) {
        return 0;
    }
    const int32_t n = plan.resample(inst, *plan.kernels, input, frames, channels, output);
    return plan.smooth != nullptr ? plan.smooth(inst, *plan.kernels, n, channels, output) : n;
}

void release(ResampleInstance *) {}

// A bound, not the count: whole-number factors give N frames per input frame; the other
// ratios place their outputs inPerOut (Q20) apart, the first within a step of the block's
// start.
int64_t max_frames(const ResampleInstance *inst, int32_t frames) {
    if (frames < 1 || inst->rateMode == ZU_RATE_EQUAL) {
        return 0;
    }
    if (inst->rateMode == ZU_RATE_TWICE || inst->rateMode == ZU_RATE_WHOLE) {
        return int64_t{inst->upFactor} * frames;
    }
    const int64_t step_q20 = inst->inPerOut > 0 ? inst->inPerOut : 1;
    return (int64_t{frames} << 20) / step_q20 + 2;
}

}  // namespace

const Engine kBlockEngine{&choose,  &configure, &always_ready,          &process,
                          &release, &interpolator_delay_q20, &max_frames};

}  // namespace zu::rate

namespace zu {

int32_t convert_block(ResampleInstance *inst, const int16_t *input, int32_t frames,
                      int32_t channels, int16_t *output) {
    if (const rate::Plan *plan = rate::stored_plan(inst)) {
        return plan->run(inst, *plan->kernels, input, frames, channels, output);
    }
    return RateCore(inst, input, frames, channels, output);
}

}  // namespace zu

extern "C" {

int32_t RateCore(ResampleInstance *inst, const int16_t *input, int32_t frames,
                 int32_t channels, int16_t *output) {
    if (!zu::rate::is_served_quality(inst->quality) || frames < 1 || channels < 1 ||
        channels > ZU_MAX_CHANNELS) {
        return 0;
    }
    if (const zu::rate::Plan *plan = zu::rate::stored_plan(inst)) {
        return plan->engine->process(inst, *plan, input, frames, channels, output);
    }
    const zu::rate::Plan plan = zu::rate::plan_for(inst, zu::simd::level());
    if (plan.engine == nullptr) {
        return 0;
    }
    return plan.engine->process(inst, plan, input, frames, channels, output);
}

}  // extern "C"
