// The pass-throughs: equal rates and channel counts, so the frame only leaves narrowed to
// 16 bits. Inline, as the routing's own steps.
#pragma once

#include "fixed_point.h"
#include "pipeline/frame.h"
#include "pipeline/frame_fill.h"

namespace zu {

// Equal rates and channel counts, the whole frame ahead: narrowed straight from the stage
// and the input into the host's buffer; work is not needed.
inline uint32_t pass_through(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    const uint32_t bytes = static_cast<uint32_t>(frame_samples(inst)) * 2;
    if (output->length < bytes) {
        frame_fill::fill_frame(inst, frame_fill::Discard{});
        inst->workCount = 0;
        return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    }
    frame_fill::fill_frame(inst, frame_fill::Narrowed{reinterpret_cast<int16_t *>(output->buffer)});
    output->length = bytes;
    fill_output_info(inst, info, static_cast<int32_t>(bytes));
    inst->workCount = 0;
    return RESAMPLE_OK;
}

// The same from a frame already in work, for a stage or input that breaks the frame test
// (ProcessFrame called on its own).
inline uint32_t pass_through_work(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    const int32_t count = inst->workCount;
    const uint32_t bytes = static_cast<uint32_t>(count) * 2;
    if (output->length < bytes) {
        inst->workCount = 0;
        return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    }
    const int shift = narrowing_shift(inst->sampleBytes);
    auto *out = reinterpret_cast<int16_t *>(output->buffer);
    const int32_t *work = inst->work;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = sat16(floor_shift(work[i], shift));
    }
    output->length = bytes;
    fill_output_info(inst, info, static_cast<int32_t>(bytes));
    inst->workCount = 0;
    return RESAMPLE_OK;
}

}  // namespace zu
