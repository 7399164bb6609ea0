// One frame of the host's byte stream: how much a frame is, what of the input is read, and
// whether the next frame lies ahead whole and apart from the output.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace zu {

inline int32_t frame_samples(const ResampleInstance *inst) {
    return inst->inChannels * inst->frameLength;
}

inline void consume_input(ResampleInstance *inst, int32_t bytes) {
    inst->inPtr += bytes;
    inst->inRemaining -= bytes;
}

// The stage keeps less than a frame and stage and input together hold one: the frame then
// takes every staged byte and exactly one frame of samples, so its samples can go wherever
// they are needed.
inline bool whole_frame_ahead(const ResampleInstance *inst) {
    const int64_t frame_bytes = int64_t{frame_samples(inst)} * inst->sampleBytes;
    return is_usable_width(inst->sampleBytes) && inst->stagedBytes >= 0 &&
           inst->inRemaining >= 0 && inst->stagedBytes < frame_bytes &&
           int64_t{inst->stagedBytes} + inst->inRemaining >= frame_bytes;
}

// Whether the host's output bytes overlap the input still to be read (a host converting
// in place): the frame must then be read whole before any output is written.
inline bool output_overlaps_input(const ResampleInstance *inst, const CodecBuffer *output) {
    const auto out = reinterpret_cast<uintptr_t>(output->buffer);
    const auto in = reinterpret_cast<uintptr_t>(inst->inPtr);
    return out < in + static_cast<uint32_t>(inst->inRemaining) && in < out + output->length;
}

}  // namespace zu
