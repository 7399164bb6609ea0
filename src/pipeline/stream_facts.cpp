// What the pipeline will do with the next frame, told ahead: its route, the room it asks
// for and the stream the converter receives. The queries and the end of a stream read
// these; they follow ProcessFrame's own choices (tests hold them to it).
#include "fixed_point.h"
#include "pipeline/ladder.h"
#include "pipeline/pipeline.h"

namespace zu {
namespace {

constexpr int64_t kFrameQ20 = int64_t{1} << 20;
// Each half-band doubling delays low frequencies by three frames of its output rate.
constexpr int64_t kHalfbandDelayFrames = 3;

int32_t count_selected(uint32_t mask) {
    int32_t count = 0;
    for (uint32_t bits = mask & 0xFFFFu; bits != 0; bits &= bits - 1) ++count;
    return count;
}

// Output channels a configuration leaves: a selection of 1 to 8 channels gives one each,
// any other mask is no selection.
int32_t configured_out_channels(const ResampleInstance *inst) {
    if (inst->selectMask == ZU_NO_SELECTION) return inst->outChannels;
    const int32_t count = count_selected(inst->selectMask);
    return count == 0 || count > ZU_MAX_CHANNELS ? inst->outChannels : count;
}

}  // namespace

FrameFacts next_frame_facts(const ResampleInstance *inst, bool withLead) {
    FrameFacts f{};
    const int32_t length = inst->frameLength;
    f.passThrough = takes_pass_through(inst);
    if (f.passThrough) {
        f.outChannels = inst->inChannels;
        f.room = static_cast<uint32_t>(inst->inChannels * length) *
                 static_cast<uint32_t>(format::out_sample_bytes(inst));
        f.shape = StreamShape{inst->inRate, inst->outRate, inst->quality, inst->continuousTiming,
                              length, 0};
        return f;
    }
    f.doublings = doublings_of(inst);
    f.restarts = configuration_due(inst);
    f.shape = StreamShape{inst->inRate << f.doublings, inst->outRate, inst->quality,
                          inst->continuousTiming, length << f.doublings,
                          kHalfbandDelayFrames * ((int64_t{1} << f.doublings) - 1) * kFrameQ20};
    if (withLead && is_high_fidelity(inst->quality)) {
        f.shape.hifiLead = hifi_delay_frames(inst, inst->inRate, inst->outRate);
    }
    const int32_t outPerIn = f.restarts ? count_stream(f.shape, 0).outPerIn_q20 : inst->outPerIn;
    f.outChannels = f.restarts ? configured_out_channels(inst) : inst->outChannels;
    f.room = format::out_bytes(inst, conversion_room(inst->quality, f.shape.rate, inst->outRate,
                                                     outPerIn, f.outChannels, f.shape.block));
    return f;
}

}  // namespace zu
