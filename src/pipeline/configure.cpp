// The configuration a frame needs, and the form its samples are fetched in under it.
#include "mix/mix.h"
#include "pipeline/convert.h"
#include "pipeline/ladder.h"
#include "pipeline/pipeline.h"
#include "rate/rate.h"

namespace zu {

bool configure_if_needed(ResampleInstance *inst, int32_t hostInChannels) {
    if (inst->configured != 0 && !channels_changed(inst, hostInChannels)) {
        return true;
    }
    InitResample(inst);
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

// Every form the core takes follows from the narrowed samples alone; narrowed frames only
// pay where nothing else is left to do with them (a rate converter that takes int16 as
// they are, or the mono mix), the others are fetched at the input width.
FrameForm frame_form(const ResampleInstance *inst) {
    if (inst->configured == 0 || channels_changed(inst, inst->inChannels) ||
        doublings_of(inst) > 0) {
        return FrameForm::kWide;
    }
    if (is_high_fidelity(inst->quality) && inst->sampleBytes > 2) {
        return FrameForm::kWide;  // converted at the input's own width where unmixed
    }
    const bool mono_mix = inst->inChannels == 1 && inst->outChannels == 1 &&
                          inst->mixMode != ZU_MIX_SELECT;
    return inst->mixMode == ZU_MIX_NONE || mono_mix ? FrameForm::kNarrow : FrameForm::kWide;
}

}  // namespace zu
