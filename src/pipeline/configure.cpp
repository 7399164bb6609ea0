// The configuration a frame needs, and the forms its samples take under it.
#include "mix/mix.h"
#include "pipeline/convert.h"
#include "pipeline/input_plan.h"
#include "pipeline/ladder.h"
#include "pipeline/pipeline.h"
#include "rate/rate.h"

namespace zu {

bool configure(ResampleInstance *inst, int32_t hostInChannels) {
    // The host's channel count first: the converter InitResample makes depends on it
    // (hifi_takes_width).
    inst->cfgInChannels = hostInChannels;
    InitResample(inst);
    forget_input_plan(inst);
    if ((inst->mixMode == ZU_MIX_MATRIX && !mix_matrix_ready(inst)) || !converter_ready(inst)) {
        inst->configured = 0;
        return false;
    }
    inst->configured = 1;
    inst->cfgInChannels = hostInChannels;
    inst->cfgOutChannels = inst->outChannels;
    inst->cfgSelectMask = inst->selectMask;
    return true;
}

namespace {

// The forms for the settings in force (see input_plan.h). Every form the core takes follows
// from the narrowed samples alone (the mixer takes them as they are), so frames are fetched
// narrowed but where the high-fidelity converters take the input's own width.
InputPlan choose_input(const ResampleInstance *inst, int32_t hostInChannels) {
    const bool mono = hostInChannels == 1;
    const bool unmixed = inst->mixMode == ZU_MIX_NONE;
    const bool selects = inst->mixMode == ZU_MIX_SELECT;
    // Mono mixed to mono through a matrix: the 1 x 2 row the mixer would apply to the two
    // equal channels.
    const bool mono_mix = mono && !unmixed && !selects && inst->outChannels == 1 &&
                          mix_matrix_ready(inst);
    const bool equal_rates = inst->rateMode == ZU_RATE_EQUAL;
    // The high-fidelity converters convert at the input's own width where hifi_takes_width
    // says so: unmixed, or mono mixed to mono.
    const bool high_wide = is_high_fidelity(inst->quality) && inst->sampleBytes > 2;

    InputPlan plan{};
    plan.fetch = high_wide ? FrameForm::kWide : FrameForm::kNarrow;

    if (mono_mix) {
        plan.narrowed = NarrowedInput::kMonoMix;
    } else if (mono) {
        plan.narrowed = NarrowedInput::kDoubled;
    } else if (!unmixed) {
        plan.narrowed = NarrowedInput::kMixed;
    } else {
        plan.narrowed = equal_rates ? NarrowedInput::kAsIs : NarrowedInput::kRate;
    }

    if (high_wide && !equal_rates && hifi_takes_width(inst)) {
        plan.wide = unmixed ? WideInput::kHighQuality : WideInput::kHighQualityMono;
    } else if (mono_mix) {
        plan.wide = WideInput::kMonoMix;
    } else {
        plan.wide = mono ? WideInput::kNarrowedTwice : WideInput::kNarrowed;
    }

    plan.plane = mono_mix ? PlaneInput::kMonoMix : PlaneInput::kMergedTwice;
    return plan;
}

}  // namespace

InputPlan choose_input_plan(ResampleInstance *inst, int32_t hostInChannels) {
    const InputPlan plan = choose_input(inst, hostInChannels);
    uint8_t *kept = inst->inputPlan;
    kept[0] = static_cast<uint8_t>(plan.fetch);
    kept[1] = static_cast<uint8_t>(plan.narrowed);
    kept[2] = static_cast<uint8_t>(plan.wide);
    kept[3] = static_cast<uint8_t>(plan.plane);
    inst->inputPlanWidth = inst->sampleBytes;
    return plan;
}

}  // namespace zu
