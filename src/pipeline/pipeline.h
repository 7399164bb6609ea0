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
    return is_high_fidelity(inst->quality) ? 0 : ladder::doublings(inst->inRate);
}

// Output bytes the conversion path asks for a frame of `frames` frames (per channel, at the
// converter's rate): the frame count rounded from outPerIn (Q20) plus four samples, or one
// frame more than that count where five or more channels make that the larger, which is
// the check hosts of this converter have always been held to (44100 to 48000 Hz stereo
// asks 2 x (2 x 279 + 4) bytes for 279 frames). Quality 3 asks for ceil(frames x outRate /
// inRate) + 1 frames: the first block of a stream also gives the outputs its converter
// places before the first input frame, one more than its span holds at most.
inline uint32_t conversion_room(int32_t quality, int32_t inRate, int32_t outRate,
                                int32_t outPerIn_q20, int32_t channels, int32_t frames) {
    const int64_t c = channels;
    if (is_high_fidelity(quality) && inRate > 0) {
        const int64_t bound = ceil_div64(int64_t{frames} * outRate, inRate) + 1;
        return static_cast<uint32_t>(2 * c * bound);
    }
    const int64_t frames_out = round_shift(mul64(outPerIn_q20, frames), 20);
    const int64_t with_margin = 2 * (c * frames_out + 4);
    const int64_t one_more = 2 * c * (frames_out + 1);
    return static_cast<uint32_t>(with_margin > one_more ? with_margin : one_more);
}

// Sample widths the fetch reads: 2, 3 or 4 bytes.
constexpr bool is_usable_width(int32_t width) { return width >= 2 && width <= 4; }

// How the fetch leaves a frame for the conversion path in work: int32 samples at the
// input width, or already narrowed to int16 (the top two bytes of each sample).
enum class FrameForm : uint8_t { kWide, kNarrow };

// The frame differs from the output in rate or channels: convert it (the second half of
// ProcessFrame). narrowed is null for a frame of int32 samples in work, else the frame's
// workCount narrowed samples: at the start of work, or where they lie in the host's input
// (16-bit input, not overlapping the output). On success *frames is the output frames.
uint32_t convert_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                       const int16_t *narrowed, int32_t *frames);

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

// Equal rates and channel counts leave through the pass-through, unless a channel
// selection configured for this stream is in force: configuration set the output count
// to the selection's, and every later frame must be selected like the first one.
inline bool takes_pass_through(const ResampleInstance *inst) {
    return inst->outChannels == inst->inChannels && inst->inRate == inst->outRate &&
           !(inst->configured != 0 && inst->mixMode == ZU_MIX_SELECT);
}

// ProcessFrame for a caller that knows the frame's route: passes is takes_pass_through().
// On success *frames is the output frames.
uint32_t process_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info, bool passes,
                       int32_t *frames);

// The channel set-up a configuration was made for no longer holds.
inline bool channels_changed(const ResampleInstance *inst, int32_t hostInChannels) {
    return inst->cfgInChannels != hostInChannels || inst->cfgOutChannels != inst->outChannels ||
           inst->cfgSelectMask != inst->selectMask;
}

// A converted frame configures first: the converter's stream restarts with it.
inline bool configuration_due(const ResampleInstance *inst) {
    return inst->configured == 0 || channels_changed(inst, inst->inChannels);
}

// How the fetch dithers the frame where its samples are narrowed to 16 bits
// (format::dithers_narrowing): noise and the half step where they are cut (qualities 0 to
// 2, and mixed frames), noise alone for quality 3's converter, which rounds them, and not
// at all for quality 4's, which takes them at their width (hifi_takes_width; a
// configuration that is due mixes when the channel counts differ or a selection is asked
// for).
enum class FetchDither { kNone, kRounding, kNoise };
inline FetchDither fetch_dither(const ResampleInstance *inst) {
    if (!format::dithers_narrowing(inst)) return FetchDither::kNone;
    if (!is_high_fidelity(inst->quality) || inst->inRate == inst->outRate) return FetchDither::kRounding;
    const bool unmixed = configuration_due(inst)
                             ? inst->selectMask == ZU_NO_SELECTION && inst->inChannels == inst->outChannels
                             : hifi_takes_width(inst);
    if (!unmixed) return FetchDither::kRounding;
    return inst->quality == kQualityHigh ? FetchDither::kNoise : FetchDither::kNone;
}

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
