// Choosing the plan of a configuration and finding it again for each block.
#include "rate/plan.h"

#include <new>

#include "rate/continuous/continuous.h"

namespace zu::rate {

namespace {

constexpr int32_t kTimings = 2;  // block-relative, continuous

// The engine of each quality and timing. A new quality's engine is one more row here.
constexpr int32_t kRows = kQualityVeryHigh + 1;
constexpr const Engine *kEngines[kRows][kTimings] = {
    {&kBlockEngine, &cont::kEngine},
    {&kBlockEngine, &cont::kEngine},
    {&kBlockEngine, &cont::kEngine},
    {&kHifiEngine, &kHifiEngine},  // exact timing whatever the switch says
    {&kHifiEngine, &kHifiEngine},
};

// Every engine once, so that a configuration gives back what the others hold.
constexpr const Engine *kAllEngines[] = {&kBlockEngine, &cont::kEngine, &kHifiEngine};

// The stored plan's engine process: a block whose plan takes more than one stage.
int32_t process_stored(ResampleInstance *inst, const Kernels &, const int16_t *input,
                       int32_t frames, int32_t channels, int16_t *output) {
    const Plan &plan = *std::launder(reinterpret_cast<const Plan *>(inst->ratePlan));
    return plan.engine->process(inst, plan, input, frames, channels, output);
}

static_assert(sizeof(Plan) <= sizeof(ResampleInstance::ratePlan) &&
                  alignof(Plan) <= alignof(void *),
              "the plan fits the record's room for it");

}  // namespace

// A quality no engine serves is configured as the nearest one (the FIR's length is looked
// up the same way) and RateCore refuses its blocks.
const Engine *engine_for(int32_t quality, int32_t timing) {
    const int32_t row = is_high_fidelity(quality) ? quality : filter_quality(quality);
    return kEngines[row][timing == 1 ? 1 : 0];
}

Plan plan_for(const ResampleInstance *inst, simd::Level level) {
    Plan plan{};
    plan.engine = engine_for(inst->quality, inst->continuousTiming);
    plan.engine->choose(inst, &plan);
    if (!is_served_quality(inst->quality)) {
        plan.run = &no_output;  // as RateCore refuses its blocks
    } else if (plan.run == nullptr) {
        plan.run = &process_stored;
    }
    plan.kernels = &kernels_at(level);
    plan.ready = plan.engine->ready(inst);
    plan.key = key_of(inst);
    return plan;
}

void configure_plan(ResampleInstance *inst) {
    Plan plan = plan_for(inst, simd::level());
    for (const Engine *other : kAllEngines) {
        if (other != plan.engine) other->release(inst);
    }
    plan.ready = plan.engine->configure(inst);
    plan.key = key_of(inst);  // configuration set the continuous fields
    new (inst->ratePlan) Plan(plan);
}

int32_t no_output(ResampleInstance *, const Kernels &, const int16_t *, int32_t, int32_t,
                  int16_t *) {
    return 0;
}

int64_t interpolator_delay_q20(const ResampleInstance *inst) {
    constexpr int64_t kFrame = int64_t{1} << 20;
    if (inst->rateMode < ZU_RATE_FRACTIONAL || inst->rateMode > ZU_RATE_WHOLE) {
        return 0;
    }
    if (!interpolates_linearly(inst->quality)) {
        return 2 * kFrame;
    }
    return inst->rateMode == ZU_RATE_TWICE ? kFrame / 2 : kFrame;
}

}  // namespace zu::rate

namespace zu {

bool converter_ready(const ResampleInstance *inst) {
    const rate::Plan *plan = rate::stored_plan(inst);
    return plan != nullptr && plan->ready;
}

}  // namespace zu
