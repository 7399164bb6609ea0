// The pass-throughs: equal rates and channel counts, so the frame only leaves narrowed to
// 16 bits. Inline, as the routing's own steps.
#pragma once

#include "fixed_point.h"
#include "pipeline/frame.h"
#include "pipeline/frame_fill.h"

namespace zu {

// Equal rates and channel counts, the whole frame ahead: narrowed straight from the stage
// and the input into the host's buffer; work is not needed.
// 16-bit output, undithered.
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
// (ProcessFrame called on its own), and for every output format: each sample written at
// the output's width from its own (dithered first where the host asked for it and the
// output is 16-bit).
inline uint32_t pass_through_work(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    const int32_t count = inst->workCount;
    const uint32_t bytes = static_cast<uint32_t>(count) * static_cast<uint32_t>(format::out_sample_bytes(inst));
    if (output->length < bytes) {
        inst->workCount = 0;
        return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    }
    if (inst->outFormat == ZU_FORMAT_S16 && format::dithers_narrowing(inst)) {
        format::dither_work(inst, inst->work, count);
    }
    format::write_from_work(inst, inst->work, count, output->buffer);
    output->length = bytes;
    fill_output_info(inst, info, static_cast<int32_t>(bytes));
    inst->workCount = 0;
    return RESAMPLE_OK;
}

// A frame of equal rates and channel counts: narrowed straight into the host's buffer where
// it lies whole ahead and apart from that buffer and leaves as 16-bit samples undithered,
// else fetched into work and written from there.
inline uint32_t pass_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    if (!format::pass_through_from_work(inst) && whole_frame_ahead(inst) &&
        !output_overlaps_input(inst, output)) {
        return pass_through(inst, output, info);
    }
    frame_fill::fill_frame(inst, frame_fill::ToWork{inst->work});
    return pass_through_work(inst, output, info);
}

}  // namespace zu
