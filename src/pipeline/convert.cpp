// The conversion path: frames whose rate or channel count differ from the output's.
// The frame is split into 16-bit planes (mono becomes two equal channels), raised to
// 48 or 64 kHz by the half-band ladder when its rate is low, converted by the engine and
// written straight into the host's buffer.
#include "fixed_point.h"
#include "pipeline/convert.h"
#include "pipeline/core_input.h"
#include "pipeline/ladder.h"
#include "pipeline/pipeline.h"

namespace {

struct Ladder {
    int32_t doublings;  // 0 to 3
    int32_t raisedRate; // the rate the converter starts from
};

Ladder ladder_for(const ResampleInstance *inst) {
    const int32_t doublings = zu::doublings_of(inst);
    return {doublings, inst->inRate << doublings};
}

static_assert(sizeof(ResampleInstance::halfband) / sizeof(ResampleInstance::halfband[0]) >=
              zu::ladder::kMaxDoublings);

[[gnu::always_inline]] inline uint32_t room_needed(const ResampleInstance *inst, int32_t frames_in) {
    return zu::format::out_bytes(inst, zu::conversion_room(inst->quality, inst->inRate, inst->outRate,
                                                           inst->outPerIn, inst->outChannels, frames_in));
}

}  // namespace

namespace zu {

namespace {

// Configuration when the frame needs it, the room check, and the core on the frame of
// `frames` frames per channel; the output record and *out_frames on success. The caller
// restores the fields changed for the call.
template <typename Core>
uint32_t run_core(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                  int32_t hostInChannels, int32_t frames, int32_t doublings, int32_t *out_frames,
                  Core core) {
    if (!configure_if_needed(inst, hostInChannels)) return RESAMPLE_ERR_OUT_OF_MEMORY;
    if (output->length < room_needed(inst, frames)) return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    inst->workCount *= 1 << doublings;
    const int32_t count = core(reinterpret_cast<int16_t *>(output->buffer));
    if (count < 0) return RESAMPLE_ERR_OUT_OF_MEMORY;
    // The core writes 16-bit samples, which a wider output holds widened, unless quality 3
    // wrote the output's format itself.
    if (inst->outFormat != ZU_FORMAT_S16 && !core_writes_format(inst)) {
        format::widen_output(inst, output->buffer, count * inst->outChannels);
    }
    output->length = static_cast<uint32_t>(count * inst->outChannels * format::out_sample_bytes(inst));
    fill_output_info(inst, info, inst->workCount * 4);
    *out_frames = count;
    return RESAMPLE_OK;
}

// The direct path converts the frame where it lies, without planes.
uint32_t convert_direct(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                        const int16_t *narrowed, int32_t *out_frames) {
    const int32_t hostInChannels = inst->inChannels;
    const bool mono = hostInChannels == 1;
    const int32_t length = inst->workCount / hostInChannels;
    if (mono) {
        inst->workCount *= 2;
        inst->inChannels = 2;
    }
    return run_core(inst, output, info, hostInChannels, length, 0, out_frames, [&](int16_t *out) {
        return direct_core(inst, mono, narrowed, length, out);
    });
}

// The ladder's two plane sets are this call's own storage (128 KiB), kept out of the
// direct path's frame.
[[gnu::noinline]] uint32_t convert_ladder(ResampleInstance *inst, CodecBuffer *output,
                                          OutputInfo *info, const Ladder &ladder,
                                          int32_t *out_frames) {
    PlaneSet a;
    PlaneSet b;
    const int32_t hostInChannels = inst->inChannels;
    const bool mono = hostInChannels == 1;
    const int32_t length = inst->workCount / hostInChannels;
    split_planes(inst, a, hostInChannels);
    if (mono) {
        inst->workCount *= 2;
        inst->inChannels = 2;
    }
    bool one_plane = mono;
    const int16_t *merged = run_ladder(inst, a, b, ladder.doublings, length, one_plane);
    inst->inRate = ladder.raisedRate;
    const int32_t frames = length << ladder.doublings;
    return run_core(inst, output, info, hostInChannels, frames, ladder.doublings, out_frames,
                    [&](int16_t *out) { return ladder_core(inst, merged, one_plane, frames, out); });
}

}  // namespace

uint32_t convert_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                       const int16_t *narrowed, int32_t *frames) {
    const int32_t hostInChannels = inst->inChannels;
    const int32_t hostInRate = inst->inRate;
    const Ladder ladder = ladder_for(inst);
    const uint32_t result = ladder.doublings > 0 ? convert_ladder(inst, output, info, ladder, frames)
                                                 : convert_direct(inst, output, info, narrowed, frames);
    inst->inRate = hostInRate;
    inst->inChannels = hostInChannels;
    inst->workCount = 0;
    return result;
}

}  // namespace zu
