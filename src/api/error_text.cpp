// A sentence for every result code.
#include "api/api.h"

extern "C" {

// Every branch returns a string literal, which lives as long as the program, so the caller must
// not free or change it and needs no instance to ask.
const char *zuResampleErrorText(uint32_t result) {
    switch (result) {
    case RESAMPLE_OK: return "success";
    case RESAMPLE_ERR_OUT_OF_MEMORY: return "a memory allocation failed";
    case RESAMPLE_ERR_INVALID_ARG:
        return "invalid argument: a null pointer, an unusable sample width, or a value "
               "outside its range";
    // Part of normal streaming: stage_input has by then taken every pending byte, so the host goes
    // on with the bytes that follow and must not send the same ones again.
    case RESAMPLE_ERR_NEED_MORE_INPUT:
        return "the input is staged; more is needed to complete a frame";
    case RESAMPLE_ERR_OUTPUT_TOO_SMALL: return "the output room is too small for a frame";
    case RESAMPLE_ERR_NO_INSTANCE: return "no instance: the handle is null";
    case RESAMPLE_ERR_WRONG_PARAM_ID: return "unknown parameter or query identifier";
    case ZU_RESAMPLE_ERR_DRAINING:
        return "the stream is being drained: finish the drain or reset before new input";
    case ZU_RESAMPLE_ERR_FLOAT_WIDTH:
        return "float input needs 4-byte samples (PARAM_IN_SAMPLE_BYTES 4); nothing was consumed";
    case ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH:
        return "a rate outside the table of fourteen needs quality 3: set PARAM_QUALITY to 3 "
               "or a table rate";
    // Keeps the result non-null for any number.
    default: return "unknown result code";
    }
}

}  // extern "C"
