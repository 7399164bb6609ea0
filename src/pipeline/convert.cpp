// The conversion path: frames whose rate or channel count differ from the output's.
#include "pipeline/pipeline.h"

namespace zu {

uint32_t convert_frame(ResampleInstance *inst, CodecBuffer *, OutputInfo *) {
    inst->workCount = 0;
    return RESAMPLE_ERR_INVALID_ARG;
}

}  // namespace zu
