// The entry point that takes output: a whole frame when stage and input hold one, else
// every input byte staged for the next call.
#include "api/api.h"
#include "pipeline/frame.h"

extern "C" {

uint32_t zuResampleGetOutputData(ResampleInstance *handle, CodecBuffer *output,
                                 OutputInfo *info) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    ResampleInstance *inst = handle;
    if (!zu::is_usable_width(inst->sampleBytes)) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    if (inst->inputFloat != 0 && inst->sampleBytes != 4) {
        return ZU_RESAMPLE_ERR_FLOAT_WIDTH;
    }
    if (!zu::rates_served(inst)) {
        return ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH;
    }
    const int64_t available = int64_t{inst->stagedBytes} + inst->inRemaining;
    if (available / inst->sampleBytes >= zu::frame_samples(inst)) {
        if (output == nullptr || output->buffer == nullptr) {
            return RESAMPLE_ERR_INVALID_ARG;
        }
        return zu::stream_frame(inst, output, info);
    }
    zuMemcpy(inst->stage + inst->stagedBytes, inst->inPtr,
             static_cast<uint32_t>(inst->inRemaining));
    inst->stagedBytes += inst->inRemaining;
    zu::consume_input(inst, inst->inRemaining);
    return RESAMPLE_ERR_NEED_MORE_INPUT;
}

}  // extern "C"
