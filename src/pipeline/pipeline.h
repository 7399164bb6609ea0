// Stream pipeline: what the other subsystems may call besides the exported functions.
#pragma once

#include "fixed_point.h"
#include "pipeline/ladder.h"
#include "pipeline/sample_format.h"
#include "rate/rate.h"
#include "zuResample/zuResample.h"

namespace zu {

// Half-band doublings ahead of the converter: the ladder's for the input rate, none at
// quality 3, whose converter takes every rate as it is.
inline int32_t doublings_of(const ResampleInstance *inst) {
    return inst->quality == kQualityHigh ? 0 : ladder::doublings(inst->inRate);
}

// Sample widths the fetch reads: 2, 3 or 4 bytes.
constexpr bool is_usable_width(int32_t width) { return width >= 2 && width <= 4; }

// How the fetch leaves a frame for the conversion path in work: int32 samples at the
// input width, or already narrowed to int16 (the top two bytes of each sample).
enum class FrameForm { kWide, kNarrow };

// The form the conversion path takes the next frame in: narrowed where the configuration
// in force leaves nothing else for it to do with the samples (no half-band stage, and no
// mixer, or a mono mix from the one channel).
FrameForm frame_form(const ResampleInstance *inst);

// The frame differs from the output in rate or channels: convert it (the second half of
// ProcessFrame). narrowed is null for a frame of int32 samples in work, else the frame's
// workCount narrowed samples: at the start of work, or where they lie in the host's input
// (16-bit input, not overlapping the output).
uint32_t convert_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                       const int16_t *narrowed);

// Fills OutputInfo when the host passed one.
inline void fill_output_info(const ResampleInstance *inst, OutputInfo *info, int32_t length_word) {
    if (info != nullptr) {
        info->sampleRate = inst->outRate;
        info->channels = inst->outChannels;
        info->sampleBits = format::out_sample_bytes(inst) * 8;
        info->length = length_word;
    }
}

}  // namespace zu

namespace zu {

// What the next frame will meet, from the parameters in force (the instance is not
// touched): whether it passes through narrowed only, whether it restarts the converter's
// stream (a configuration is due), the channels of its output, the output room its call
// asks for (bytes), and the stream's shape as the converter will see it.
struct FrameFacts {
    bool passThrough;
    bool restarts;
    int32_t outChannels;
    uint32_t room;
    int32_t doublings;  // half-band stages ahead of the converter
    StreamShape shape;
};
// Without the delay (withLead false), shape.hifiLead stays 0: at quality 3 a configuration
// that is due would otherwise make a converter only to learn it.
FrameFacts next_frame_facts(const ResampleInstance *inst, bool withLead = true);

}  // namespace zu
