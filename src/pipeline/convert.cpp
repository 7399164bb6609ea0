// The conversion path: frames whose rate or channel count differ from the output's.
// The frame is split into 16-bit planes (mono becomes two equal channels), raised to
// 48 or 64 kHz by the half-band ladder when its rate is low, converted by the engine and
// written straight into the host's buffer.
#include "fixed_point.h"
#include "mix/mix.h"
#include "pipeline/pipeline.h"
#include "rate/rate.h"

namespace {

struct Ladder {
    int32_t doublings;  // 0 to 3
    int32_t raisedRate; // the rate the converter starts from
};

Ladder ladder_for(int32_t inRate) {
    switch (inRate) {
    case 8000: return {3, 64000};
    case 12000: return {2, 48000};
    case 16000: return {2, 64000};
    case 24000: return {1, 48000};
    case 32000: return {1, 64000};
    default: return {0, inRate};
    }
}

using PlaneSet = int16_t[ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES];

// Runs every channel through each doubling in turn, alternating between the two plane
// sets; returns the set that holds the result.
int16_t *run_ladder(ResampleInstance *inst, PlaneSet &a, PlaneSet &b, int32_t doublings,
                    int32_t length) {
    int16_t *src = a;
    int16_t *dst = b;
    for (int32_t d = 0; d < doublings; ++d) {
        for (int32_t c = 0; c < inst->inChannels; ++c) {
            zuUpsampleBy2(src + c * ZU_PLANE_SAMPLES, static_cast<int16_t>(length << d),
                          dst + c * ZU_PLANE_SAMPLES, inst->halfband[d][c]);
        }
        int16_t *t = src;
        src = dst;
        dst = t;
    }
    return src;
}

// The channel set-up a configuration was made for no longer holds.
bool channels_changed(const ResampleInstance *inst, int32_t hostInChannels) {
    return inst->cfgInChannels != hostInChannels || inst->cfgOutChannels != inst->outChannels ||
           inst->cfgSelectMask != inst->selectMask;
}

// Configures the converter when the frame needs it. False when the mixing matrix or the
// continuous down-sampler's table could not be allocated: the instance then stays
// unconfigured so that the next frame retries.
bool configure_if_needed(ResampleInstance *inst, int32_t hostInChannels) {
    if (inst->configured != 0 && !channels_changed(inst, hostInChannels)) {
        return true;
    }
    InitResample(inst);
    if ((inst->mixMode == 1 && !zu::mix_matrix_ready(inst)) || !zu::continuous_ready(inst)) {
        inst->configured = 0;
        return false;
    }
    inst->configured = 1;
    inst->cfgInChannels = hostInChannels;
    inst->cfgOutChannels = inst->outChannels;
    inst->cfgSelectMask = inst->selectMask;
    return true;
}

// Bytes of output one frame of the given length may produce. The rounded frame count
// plus four samples is the classic margin; with five or more output channels an
// up-sampler can write one frame more than the rounded count, which the second term
// covers.
uint32_t room_needed(const ResampleInstance *inst, int32_t frames_in) {
    const int64_t frames_out = zu::round_shift(zu::mul64(inst->outPerIn, frames_in), 20);
    const int64_t channels = inst->outChannels;
    const int64_t with_margin = 2 * (channels * frames_out + 4);
    const int64_t one_more = 2 * channels * (frames_out + 1);
    return static_cast<uint32_t>(with_margin > one_more ? with_margin : one_more);
}

}  // namespace

namespace zu {

uint32_t convert_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    PlaneSet a;
    PlaneSet b;
    const int32_t hostInChannels = inst->inChannels;
    const int32_t hostInRate = inst->inRate;
    const int32_t n = inst->workCount;

    zuSeparateChannels(inst, a, inst->inChannels, n / inst->inChannels);
    const int32_t length = inst->workCount / inst->inChannels;
    const Ladder ladder = ladder_for(hostInRate);
    int16_t *merged = run_ladder(inst, a, b, ladder.doublings, length);
    inst->inRate = ladder.raisedRate;

    uint32_t result = RESAMPLE_OK;
    const int32_t frames = length << ladder.doublings;
    if (!configure_if_needed(inst, hostInChannels)) {
        result = RESAMPLE_ERR_OUT_OF_MEMORY;
    } else if (output->length < room_needed(inst, frames)) {
        result = RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    } else {
        zuMergeChannels(inst, merged, inst->inChannels, frames);
        inst->workCount *= 1 << ladder.doublings;
        const int32_t count = ResampleCore(inst, reinterpret_cast<int16_t *>(output->buffer));
        if (count < 0) {
            result = RESAMPLE_ERR_OUT_OF_MEMORY;
        } else {
            const int32_t bytes = count * inst->outChannels * 2;
            output->length = static_cast<uint32_t>(bytes);
            fill_output_info(inst, info, inst->workCount * 4);
        }
    }
    inst->inRate = hostInRate;
    inst->inChannels = hostInChannels;
    inst->workCount = 0;
    return result;
}

}  // namespace zu
