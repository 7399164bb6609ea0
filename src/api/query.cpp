// What an instance will do: the parameters in force and the facts derived from them, and
// the output length of a whole stream.
#include "api/api.h"
#include "pipeline/pipeline.h"

namespace {

// Input frames (all channels) in `bytes` of the host's width.
int64_t frames_in(const ResampleInstance *inst, int64_t bytes) {
    // The width is tested before the division because SetParam, outside strict mode, stores
    // whatever width it is given, zero included. Partial frames are dropped: with two channels of
    // 2-byte samples, 1003 bytes give 1003 / 4 = 250 frames.
    return zu::is_usable_width(inst->sampleBytes) && bytes > 0
               ? bytes / (int64_t{inst->inChannels} * inst->sampleBytes)
               : 0;
}

// False means the identifier is not a parameter and leaves *value untouched, so the query can go
// on to the derived facts. The values are the stored ones, even a mask or width that was accepted
// unchecked.
bool parameter(const ResampleInstance *inst, int32_t id, int64_t *value) {
    switch (id) {
    case PARAM_IN_SAMPLE_RATE: *value = inst->inRate; return true;
    case PARAM_OUT_SAMPLE_RATE: *value = inst->outRate; return true;
    case PARAM_QUALITY: *value = inst->quality; return true;
    case PARAM_CHANNEL_SELECT: *value = inst->selectMask; return true;
    case PARAM_IN_CHANNELS: *value = inst->inChannels; return true;
    case PARAM_OUT_CHANNELS: *value = inst->outChannels; return true;
    case PARAM_IN_SAMPLE_BYTES: *value = inst->sampleBytes; return true;
    case PARAM_CONTINUOUS_TIMING: *value = inst->continuousTiming; return true;
    case ZU_PARAM_STRICT: *value = inst->strict; return true;
    case ZU_PARAM_TRIM_DELAY: *value = inst->trimDelay; return true;
    case ZU_PARAM_OUTPUT_FORMAT: *value = inst->outFormat; return true;
    case ZU_PARAM_INPUT_FLOAT: *value = inst->inputFloat; return true;
    case ZU_PARAM_DITHER: *value = inst->dither; return true;
    case ZU_PARAM_DITHER_SEED: *value = inst->ditherSeed; return true;
    case ZU_PARAM_IN_RATE_HZ: *value = inst->inRate; return true;
    case ZU_PARAM_OUT_RATE_HZ: *value = inst->outRate; return true;
    default: return false;
    }
}

// Output frames the drain would still deliver: the stream's end for all the input taken
// in or pending, less what is out already (or cut at the start).
int64_t drain_frames(const ResampleInstance *inst, const zu::FrameFacts &facts) {
    // Foresees what begin_frame will do: a change between passing through and converting starts
    // the counts again. Before the first frame there is no route to compare, and the counts are
    // still zero.
    const bool restarts = facts.restarts || (inst->streamRoute != zu::kRouteNone &&
                                             (inst->streamRoute == zu::kRoutePassed) != facts.passThrough);
    // Staged and pending bytes are added before the division because a frame may be split between
    // them: at 4 bytes a frame, 6 staged and 6 pending make 3 frames, not 1 + 1.
    int64_t frames = frames_in(inst, int64_t{inst->stagedBytes} + inst->inRemaining);
    if (!restarts) frames += inst->streamIn;
    // The shift leaves room for three doublings, so the count stays in range when it is shifted by
    // facts.doublings below.
    if (frames <= 0 || frames > (zu::kMaxStreamFrames >> 3)) return 0;
    const zu::StreamCount count = zu::count_stream(facts.shape, frames << facts.doublings);
    // Once draining, the end is the one drain_frame fixed when the drain began. Before that it is
    // the same sum stream_end would give.
    const int64_t end = inst->draining != 0 ? inst->drainEnd : count.lead + count.frames;
    int64_t from = restarts ? 0 : inst->streamOut;
    // streamOut also counts frames that were cut, so the delay is taken off only while the stream
    // is still inside it. With a lead of 40 and 100 frames after it, the end is 140: at streamOut
    // 0 the trimmed drain gives 100, at 60 it gives 80.
    if (inst->trimDelay != 0 && from < count.lead) from = count.lead;
    return end > from ? end - from : 0;
}

// Significant bits of the next frame's output, at most the output's (a float's 24): on the
// pass-through the input's own; converted, 16, or at quality 3 the bits its converter
// rounds to (mixed and equal rates give the mixer's 16).
int64_t output_precision(const ResampleInstance *inst, const zu::FrameFacts &facts) {
    // The smaller of the two limits wins: 4-byte input passed through to a 2-byte output reports
    // 16, to float output 24.
    const int64_t out_bits = inst->outFormat == ZU_FORMAT_F32 ? 24 : zu::format::out_sample_bytes(inst) * 8;
    int64_t bits = 16;
    if (facts.passThrough) {
        // A query may come while the width in force is unusable; 16 then stands in for it.
        bits = zu::is_usable_width(inst->sampleBytes) ? inst->sampleBytes * 8 : 16;
    } else if (zu::is_high_fidelity(inst->quality) && inst->inRate != inst->outRate) {
        bits = zu::hifi_output_bits(inst);
    }
    return bits < out_bits ? bits : out_bits;
}

bool fact(const ResampleInstance *inst, int32_t id, int64_t *value) {
    // Worked out once, so the answer describes the next frame under the settings in force now, not
    // the last frame made.
    const zu::FrameFacts facts = zu::next_frame_facts(inst);
    switch (id) {
    case ZU_QUERY_OUT_CHANNELS: *value = facts.outChannels; return true;
    case ZU_QUERY_FRAME_LENGTH: *value = inst->frameLength; return true;
    // Two channels at 256 samples of 2 bytes give 1024; an unusable width gives 0.
    case ZU_QUERY_FRAME_BYTES:
        *value = zu::is_usable_width(inst->sampleBytes)
                     ? int64_t{inst->inChannels} * inst->frameLength * inst->sampleBytes
                     : 0;
        return true;
    case ZU_QUERY_CONVERTER_RATE: *value = facts.shape.rate; return true;
    case ZU_QUERY_PASS_THROUGH: *value = facts.passThrough ? 1 : 0; return true;
    // Zero input frames are enough here, since only the lead is read.
    case ZU_QUERY_DELAY_FRAMES: *value = zu::count_stream(facts.shape, 0).lead; return true;
    case ZU_QUERY_OUTPUT_ROOM: *value = facts.room; return true;
    case ZU_QUERY_HELD_FRAMES: *value = frames_in(inst, inst->stagedBytes); return true;
    case ZU_QUERY_STREAM_IN_FRAMES: *value = inst->streamIn; return true;
    // Unlike streamOut, this leaves out frames removed by the delay cut or past the drain's end.
    case ZU_QUERY_STREAM_OUT_FRAMES: *value = inst->streamDelivered; return true;
    case ZU_QUERY_DRAIN_FRAMES: *value = drain_frames(inst, facts); return true;
    case ZU_QUERY_OUTPUT_SAMPLE_BYTES: *value = zu::format::out_sample_bytes(inst); return true;
    case ZU_QUERY_OUTPUT_PRECISION: *value = output_precision(inst, facts); return true;
    default: return false;
    }
}

}  // namespace

extern "C" {

uint32_t zuResampleQuery(ResampleInstance *handle, int32_t id, int64_t *value) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_NO_INSTANCE;
    }
    if (value == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    // The answer is built in a local, so an unknown identifier leaves the caller's value as it
    // was. Parameters are tried first, which spares them the work of deriving the frame facts.
    int64_t v = 0;
    if (!parameter(handle, id, &v) && !fact(handle, id, &v)) {
        return RESAMPLE_ERR_WRONG_PARAM_ID;
    }
    *value = v;
    return RESAMPLE_OK;
}

uint32_t zuResampleOutputFrames(ResampleInstance *handle, int64_t inputFrames,
                                int64_t *outputFrames) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_NO_INSTANCE;
    }
    // Zero frames are accepted; the upper bound keeps the shift by the doublings within the stream
    // limit, as in drain_frames.
    if (outputFrames == nullptr || inputFrames < 0 || inputFrames > (zu::kMaxStreamFrames >> 3)) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    // Only the settings matter here, not how far the current stream has come. The result leaves
    // out the lead, so it fits a stream whose delay is trimmed; untrimmed, a full drain delivers
    // the lead as well.
    const zu::FrameFacts facts = zu::next_frame_facts(handle);
    *outputFrames = zu::count_stream(facts.shape, inputFrames << facts.doublings).frames;
    return RESAMPLE_OK;
}

}  // extern "C"
