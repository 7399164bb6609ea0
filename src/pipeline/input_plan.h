// The forms a frame's samples take on their way into the converter, chosen once per
// configuration and sample width, as the kernels are: how the frame is fetched, and how the
// fetched samples (narrowed to 16 bits, or at the input's width) or the ladder's one plane
// reach the core.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace zu {

// From narrowed samples.
enum class NarrowedInput : uint8_t {
    kRate,          // straight to the rate converter, where they lie
    kMonoMix,       // mono through the 1 x 2 row, then the rate converter or out
    kMixed,         // through the mixer where they lie, then the rate converter or out
    kAsIs,          // into work unchanged (no mixer)
    kDoubled,       // mono as two equal channels (then mixed, where the set-up mixes)
};

// From samples at the input's width in work.
enum class WideInput : uint8_t {
    kHighQuality,    // quality 3 at its own precision
    kHighQualityMono,  // mono's 1 x 2 row at the input's width, then quality 3
    kMonoMix,        // mono through the 1 x 2 row
    kNarrowed,       // to 16 bits (then mixed, where the set-up mixes)
    kNarrowedTwice,  // mono, the same as two equal channels
};

// From the ladder's one plane, which stands for mono's two equal channels.
enum class PlaneInput : uint8_t {
    kMonoMix,          // through the 1 x 2 row
    kMergedTwice,      // as two equal 16-bit channels (then mixed, where the set-up mixes)
};

struct InputPlan {
    FrameForm fetch;  // where no ladder runs and the frame does not configure (else wide)
    NarrowedInput narrowed;
    WideInput wide;
    PlaneInput plane;
};

// Chooses the plan of the configuration in force for the sample width in force and keeps it.
InputPlan choose_input_plan(ResampleInstance *inst, int32_t hostInChannels);

// The plan of the configuration in force for hostInChannels host channels (mono converts
// as two), chosen again when the sample width is not the one it was chosen for.
inline InputPlan input_plan(ResampleInstance *inst, int32_t hostInChannels) {
    if (inst->inputPlanWidth != inst->sampleBytes) return choose_input_plan(inst, hostInChannels);
    const uint8_t *kept = inst->inputPlan;
    return InputPlan{static_cast<FrameForm>(kept[0]), static_cast<NarrowedInput>(kept[1]),
                     static_cast<WideInput>(kept[2]), static_cast<PlaneInput>(kept[3])};
}

// The form the conversion path takes the next frame in: narrowed where the configuration
// in force leaves nothing else for it to do with the samples (no half-band stage, and no
// mixer, or a mono mix from the one channel). The half-band ladder splits the frame into
// planes from int32 samples, and a frame that configures is fetched before its plan is
// known.
inline FrameForm frame_form(ResampleInstance *inst) {
    if (configuration_due(inst) || doublings_of(inst) > 0) {
        return FrameForm::kWide;
    }
    return input_plan(inst, inst->inChannels).fetch;
}

// A new configuration's forms are chosen at its first frame.
inline void forget_input_plan(ResampleInstance *inst) { inst->inputPlanWidth = 0; }

}  // namespace zu
