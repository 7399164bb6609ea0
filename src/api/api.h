// Library interface and instance: what the other subsystems may call.
#pragma once

#include "zuResample/zuResample.h"

namespace zu {

constexpr int32_t kFrameLengthMono = 512;   // samples per channel in a mono frame
constexpr int32_t kFrameLengthMulti = 256;  // ... with two to eight channels

// Resets the converter to the start of a stream without reconfiguring it.
void flush_stream(ResampleInstance *inst);

// True for the fourteen rates of sampRateTab.
bool is_supported_rate(int32_t rate);
// True for the rates ZU_PARAM_IN_RATE_HZ and ZU_PARAM_OUT_RATE_HZ take (1000 .. 768000 Hz).
bool is_any_rate(int32_t rate);
// Whether the quality in force converts between the rates in force: quality 3 any pair of
// rates ZU_PARAM_*_RATE_HZ take, the others the rates of sampRateTab only.
bool rates_served(const ResampleInstance *inst);

// GetOutputData's conversion of a whole frame that is due (the output record checked):
// ProcessFrame inside the stream's bookkeeping, which counts the stream's frames, cuts the
// delay when the host asked for it and, in strict mode, checks the room before anything.
uint32_t stream_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info);

}  // namespace zu
