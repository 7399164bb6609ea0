// A stream's life around the frames: the entry point that takes output, the stream's counts,
// the delay cut, the strict room check, the flush, the end of a stream (the drain) and the
// reset to a new instance's state.
#include <cstring>

#include "api/api.h"
#include "pipeline/frame.h"
#include "pipeline/pass_through.h"
#include "pipeline/pipeline.h"
#include "rate/rate.h"

namespace {

using zu::kRouteConverted;
using zu::kRouteNone;
using zu::kRoutePassed;
constexpr int32_t kHalfbandStages = 3;

// Silence that completes the last frame and lets the filters' tail out: enough for the
// largest frame: eight channels of four-byte samples at the longer frame length, which a
// channel count set after the frame length can leave in force.
constexpr uint32_t kSilenceBytes = ZU_MAX_CHANNELS * zu::kFrameLengthMono * 4;
static_assert(zu::kFrameLengthMulti <= zu::kFrameLengthMono);
const uint8_t kSilence[kSilenceBytes] = {};

constexpr int32_t kMaxDrainFrames = 64;

void restart_counts(ResampleInstance *inst) {
    inst->streamIn = 0;
    inst->streamOut = 0;
    inst->streamDelivered = 0;
}

void end_drain(ResampleInstance *inst) {
    inst->draining = 0;
    inst->drainEnd = 0;
}

// Input bytes of one frame of the host's channels and width.
int64_t frame_bytes(const ResampleInstance *inst) {
    return int64_t{inst->inChannels} * inst->frameLength * inst->sampleBytes;
}

// Restarts the counts where the next frame begins another stream (another route, or a
// conversion that configures first); whether the frame passes through.
bool begin_frame(ResampleInstance *inst) {
    const bool passes = zu::takes_pass_through(inst);
    const int32_t route = passes ? kRoutePassed : kRouteConverted;
    if (route != inst->streamRoute || (!passes && zu::configuration_due(inst))) {
        restart_counts(inst);
        inst->streamRoute = route;
    }
    return passes;
}

// The frame that is due, counted, with what the plain frame does not ask for: the room
// checked ahead, the delay cut and the drain's end. real_frames: the host's input frames
// in it (-1: all of it; the drain's frames are completed with silence). check_room: the
// room is checked before anything runs, as in strict mode.
[[gnu::noinline]] uint32_t convert_counted(ResampleInstance *inst, CodecBuffer *output,
                                           OutputInfo *info, int32_t real_frames,
                                           bool check_room) {
    const zu::FrameFacts facts = zu::next_frame_facts(inst, false);
    if ((check_room || inst->strict != 0) && output->length < facts.room) {
        return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    }
    const bool passes = begin_frame(inst);
    const int32_t length = inst->frameLength;
    int32_t frames = 0;
    const uint32_t result = zu::process_frame(inst, output, info, passes, &frames);
    if (result != RESAMPLE_OK) {
        return result;
    }
    inst->streamIn += real_frames < 0 ? length : real_frames;
    const int64_t frame_out_bytes = int64_t{inst->outChannels} * zu::format::out_sample_bytes(inst);
    // Keep the frames [first, last) of the stream's output.
    const int64_t at = inst->streamOut;
    int64_t first = at;
    int64_t last = at + frames;
    if (inst->trimDelay != 0) {
        // At quality 3 the delay is the converter's, known once the frame has configured it.
        const bool high = zu::is_high_fidelity(inst->quality);
        const int64_t lead =
            zu::count_stream(high ? zu::next_frame_facts(inst).shape : facts.shape, 0).lead;
        if (first < lead) first = lead < last ? lead : last;
    }
    if (inst->draining != 0 && last > inst->drainEnd) {
        last = inst->drainEnd > first ? inst->drainEnd : first;
    }
    if (first > at) {
        std::memmove(output->buffer, output->buffer + (first - at) * frame_out_bytes,
                     static_cast<size_t>((last - first) * frame_out_bytes));
    }
    output->length = static_cast<uint32_t>((last - first) * frame_out_bytes);
    inst->streamOut += frames;
    inst->streamDelivered += last - first;
    return RESAMPLE_OK;
}

// The stream's output frames in all, the delay included, for `frames` host input frames;
// -1 beyond the counts' range.
int64_t stream_end(const zu::FrameFacts &facts, int64_t frames) {
    if (frames <= 0) return 0;
    if (frames > (zu::kMaxStreamFrames >> 3)) return -1;  // three doublings at most
    const zu::StreamCount count = zu::count_stream(facts.shape, frames << facts.doublings);
    return count.lead + count.frames;
}

uint32_t drained(ResampleInstance *inst, CodecBuffer *output) {
    zuResampleReset(inst);
    output->length = 0;
    return RESAMPLE_OK;
}


// One frame of the drain: a whole frame still pending, else the staged input completed with
// silence, else silence; done once the stream's last frame is out (the instance is then
// reset, the output of this frame kept).
uint32_t drain_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info, bool *done) {
    const int64_t bytes = frame_bytes(inst);
    int32_t real_frames = 0;
    if (inst->draining == 0) {
        if (int64_t{inst->stagedBytes} + inst->inRemaining >= bytes) {
            return convert_counted(inst, output, info, -1, true);
        }
        zuResampleGetOutputData(inst, output, info);  // stages the rest (less than a frame)
        const zu::FrameFacts facts = zu::next_frame_facts(inst);
        real_frames = inst->stagedBytes / (inst->inChannels * inst->sampleBytes);
        const bool restarts = facts.restarts ||
                              (facts.passThrough ? kRoutePassed : kRouteConverted) != inst->streamRoute;
        const int64_t frames = (restarts ? 0 : inst->streamIn) + real_frames;
        const int64_t end = stream_end(facts, frames);
        if (end < 0) {
            return RESAMPLE_ERR_INVALID_ARG;
        }
        if (frames == 0 || (real_frames == 0 && !restarts && inst->streamOut >= end)) {
            *done = true;
            return drained(inst, output);
        }
        inst->draining = 1;
        inst->drainEnd = end;
    } else if (inst->streamOut >= inst->drainEnd) {
        *done = true;
        return drained(inst, output);
    }
    if (bytes - inst->stagedBytes > int64_t{kSilenceBytes}) {
        return RESAMPLE_ERR_INVALID_ARG;  // a frame no instance of usable settings makes
    }
    inst->inPtr = kSilence;
    inst->inRemaining = static_cast<int32_t>(bytes - inst->stagedBytes);
    const uint32_t result = convert_counted(inst, output, info, real_frames, true);
    inst->inPtr = nullptr;
    inst->inRemaining = 0;
    if (result == RESAMPLE_OK && inst->streamOut >= inst->drainEnd) {
        const uint32_t length = output->length;
        zuResampleReset(inst);
        output->length = length;
        *done = true;
    }
    return result;
}
// Frames whose whole output the delay cut may take: the delay's span of input in frames.
int64_t cut_frames(ResampleInstance *inst) {
    if (inst->trimDelay == 0 || !zu::is_high_fidelity(inst->quality)) return 0;
    const zu::FrameFacts facts = zu::next_frame_facts(inst);
    const int64_t lead = zu::count_stream(facts.shape, 0).lead;
    const int64_t span = int64_t{facts.shape.block} * facts.shape.outRate;
    return span > 0 ? (lead * facts.shape.rate + span - 1) / span + 1 : 0;
}

// A frame of a stream with neither strict mode nor the delay cut and no drain under way
// is only counted: its facts are not needed. A failed frame may have left the instance
// unconfigured, so the frames after it check everything again.
template <bool Passes>
uint32_t counted_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    int32_t frames = inst->frameLength;  // a frame passed through gives as many as it takes
    const uint32_t result = Passes ? zu::pass_frame(inst, output, info)
                                   : zu::process_frame(inst, output, info, false, &frames);
    if (result != RESAMPLE_OK) {
        inst->plainRoute = kRouteNone;
        return result;
    }
    inst->streamIn += inst->frameLength;
    inst->streamOut += frames;
    inst->streamDelivered += frames;
    return result;
}

uint32_t counted_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info, bool passes) {
    return passes ? counted_frame<true>(inst, output, info) : counted_frame<false>(inst, output, info);
}

// A counted frame after the checks. Until a parameter changes, the frames after it take
// the same route without restarting the counts (a converted frame has left the converter
// configured for the channels in force), and pass every check but the frame test: they
// skip the checks (plainRoute).
uint32_t stream_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    if ((inst->strict | inst->trimDelay | inst->draining) != 0) {
        return convert_counted(inst, output, info, -1, false);
    }
    const bool passes = begin_frame(inst);
    const uint32_t result = counted_frame(inst, output, info, passes);
    if (result == RESAMPLE_OK && zu::takes_pass_through(inst) == passes &&
        (passes || !zu::configuration_due(inst))) {
        inst->plainRoute = passes ? kRoutePassed : kRouteConverted;
        inst->plainFrameBytes = static_cast<int32_t>(frame_bytes(inst));
    }
    return result;
}

// Whether the checks a plain stream's last frame passed still hold. The mark is cleared by
// every call that changes a setting, but the record is the host's: a width or channel count
// written into it directly, or `configured` cleared (which a host that writes a rate or the
// quality directly must do, since the converter is made for them at its configuration),
// are seen here, and the call is checked in full.
[[gnu::always_inline]] inline bool plain_holds(const ResampleInstance *inst) {
    return inst->plainRoute != kRouteNone && frame_bytes(inst) == inst->plainFrameBytes &&
           (inst->plainRoute == kRoutePassed || inst->configured != 0);
}

// Less than a frame: every input byte is staged for the next call.
uint32_t stage_input(ResampleInstance *inst) {
    zuMemcpy(inst->stage + inst->stagedBytes, inst->inPtr,
             static_cast<uint32_t>(inst->inRemaining));
    inst->stagedBytes += inst->inRemaining;
    zu::consume_input(inst, inst->inRemaining);
    return RESAMPLE_ERR_NEED_MORE_INPUT;
}

// A call whose frames are not known to be plain: every check, then a frame or the input
// staged.
[[gnu::noinline]] uint32_t checked_call(ResampleInstance *inst, CodecBuffer *output,
                                        OutputInfo *info) {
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
        return stream_frame(inst, output, info);
    }
    return stage_input(inst);
}

}  // namespace

namespace zu {

// The history restarts as half a filter of silence. A block whose next output lay past
// its end leaves less history than that, so every sample the new count covers is cleared,
// not only those held before.
void flush_stream(ResampleInstance *inst) {
    FirFilter *filter = inst->filter;
    const int32_t count = (filter->length / 2) * inst->outChannels;
    int32_t cleared = count > filter->histCount ? count : filter->histCount;
    if (cleared > ZU_FIR_HIST_SAMPLES) {
        cleared = ZU_FIR_HIST_SAMPLES;
    }
    zuMemset(filter->histBuf, 0,
             static_cast<uint32_t>(cleared) * static_cast<uint32_t>(sizeof(int16_t)));
    filter->histCount = count;
    inst->filterPos = 0;
    zu::restart_rate_stream(inst);
    zuMemset(inst->history, 0, sizeof inst->history);
    restart_counts(inst);
    end_drain(inst);
}

}  // namespace zu

extern "C" {

// A whole frame when stage and input hold one, else every input byte staged for the next call.
// A plain stream's calls (plainRoute) take only the frame test.
uint32_t zuResampleGetOutputData(ResampleInstance *handle, CodecBuffer *output,
                                 OutputInfo *info) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    ResampleInstance *inst = handle;
    if (plain_holds(inst)) {
        if (int64_t{inst->stagedBytes} + inst->inRemaining < inst->plainFrameBytes) {
            return stage_input(inst);
        }
        if (output != nullptr && output->buffer != nullptr) {
            return counted_frame(inst, output, info, inst->plainRoute == kRoutePassed);
        }
    }
    return checked_call(inst, output, info);
}

uint32_t zuResampleDrain(ResampleInstance *handle, CodecBuffer *output, OutputInfo *info) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_NO_INSTANCE;
    }
    if (output == nullptr || output->buffer == nullptr || !zu::is_usable_width(handle->sampleBytes) ||
        handle->stagedBytes < 0 || handle->inRemaining < 0) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    if (handle->inputFloat != 0 && handle->sampleBytes != 4) {
        return ZU_RESAMPLE_ERR_FLOAT_WIDTH;
    }
    if (!zu::rates_served(handle)) {
        return ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH;
    }
    const uint32_t room = output->length;
    if (room < zu::next_frame_facts(handle, false).room) {
        return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    }
    handle->plainRoute = kRouteNone;  // the drain's frames are checked and cut
    // Frames until the call has output to give (all of a frame's may lie in the delay being
    // cut) or the stream has ended. Every frame gives output, so a few frames always reach
    // the end, besides those whose output all lies in the delay being cut (at quality 3
    // and a large ratio down, over a hundred frames); the bound only stops a runaway.
    const int64_t limit = kMaxDrainFrames + cut_frames(handle);
    for (int64_t frame = 0; frame < limit; ++frame) {
        bool done = false;
        output->length = room;
        const uint32_t result = drain_frame(handle, output, info, &done);
        if (result != RESAMPLE_OK || done || output->length > 0) {
            return result;
        }
    }
    return drained(handle, output);
}

uint32_t zuResampleReset(ResampleInstance *handle) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_NO_INSTANCE;
    }
    ResampleInstance *inst = handle;
    for (int32_t ch = 0; ch < ZU_MAX_CHANNELS; ++ch) {
        for (int32_t st = 0; st < kHalfbandStages; ++st) {
            zuMemset(inst->halfband[st][ch], 0, sizeof(HalfbandState));
        }
    }
    zuMemset(inst->filter->histBuf, 0, ZU_FIR_HIST_SAMPLES * sizeof(int16_t));
    inst->filter->histCount = 0;
    zuMemset(inst->history, 0, sizeof inst->history);
    inst->filterPos = 0;
    inst->phase = 0;
    inst->configured = 0;  // the next frame configures as a new instance's first one does
    inst->stagedBytes = 0;
    inst->inPtr = nullptr;
    inst->inRemaining = 0;
    inst->workCount = 0;
    inst->contPos = 0;
    inst->contChannels = 0;
    restart_counts(inst);
    end_drain(inst);
    inst->streamRoute = kRouteNone;
    inst->plainRoute = kRouteNone;
    inst->ditherState = 0;  // the dither starts again from its seed
    return RESAMPLE_OK;
}

}  // extern "C"
