// Mixing and rate conversion of the merged frame in work, straight into the output.
#include "pipeline/pipeline.h"

extern "C" int32_t ResampleCore(ResampleInstance *inst, int16_t *output) {
    const int32_t frames = inst->workCount / inst->inChannels;
    auto *work16 = reinterpret_cast<int16_t *>(inst->work);
    if (inst->rateMode == ZU_RATE_EQUAL) {
        if (inst->mixMode == ZU_MIX_NONE) {
            zuMemcpy(output, work16,
                     static_cast<uint32_t>(frames * inst->inChannels) *
                         static_cast<uint32_t>(sizeof(int16_t)));
        } else {
            ChannelDownMixType(inst, inst->work, frames, output);
        }
        return frames;
    }
    if (inst->mixMode == ZU_MIX_NONE) {
        return zu::convert_block(inst, work16, frames, inst->inChannels, output);
    }
    // Mixing first, in place: the mixed int16 frames start at the beginning of work.
    ChannelDownMixType(inst, inst->work, frames, work16);
    return zu::convert_block(inst, work16, frames, inst->outChannels, output);
}
