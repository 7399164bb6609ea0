// SetInputData: the host's next input buffer. Nothing is copied here; GetOutputData
// consumes or stages the bytes.
#include "api/api.h"

extern "C" {

uint32_t zuResampleSetInputData(ResampleInstance *handle, const CodecBuffer *input) {
    if (handle == nullptr || input == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    if ((input->buffer == nullptr && input->length != 0) || input->length > 0x7FFFFFFFu) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    // A drain has completed the stream with silence: input now would follow that silence.
    if (handle->draining != 0) {
        return ZU_RESAMPLE_ERR_DRAINING;
    }
    handle->inPtr = input->buffer;
    handle->inRemaining = static_cast<int32_t>(input->length);
    return RESAMPLE_OK;
}

}  // extern "C"
