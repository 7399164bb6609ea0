// Parameters: SetParam (strict or not) and GetParam.
#include <cstring>

#include "api/api.h"
#include "pipeline/pipeline.h"

namespace {

// Channel ranges and the quality are tested as unsigned comparisons, so zero and
// negative values fall outside them.
bool in_range(int32_t value, uint32_t low, uint32_t high) {
    return static_cast<uint32_t>(value) - low <= high - low;
}

// A mask that selects: no selection (0xFFFF), or 1 to 8 of the input channels 0 .. 15.
bool is_usable_mask(uint32_t mask) {
    if (mask == ZU_NO_SELECTION) return true;
    int32_t count = 0;
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1) ++count;
    return mask <= 0xFFFFu && count >= 1 && count <= ZU_MAX_CHANNELS;
}

// Staged bytes survive a change of the frame's shape only while they are still less than
// one frame of the new shape; otherwise they are dropped, so that the next frame never
// reads past the stage or cuts a sample at the wrong width.
void keep_stage_if_it_fits(ResampleInstance *inst) {
    const int64_t frame_bytes = int64_t{inst->inChannels} * inst->frameLength * inst->sampleBytes;
    if (!zu::is_usable_width(inst->sampleBytes) || inst->stagedBytes >= frame_bytes) {
        inst->stagedBytes = 0;
    }
}

// A setting the conversion is built from: the accepted value is taken, and the instance
// is configured again before its next block.
void set_and_reconfigure(ResampleInstance *inst, int32_t &setting, int32_t value) {
    setting = value;
    inst->configured = 0;
}

// The high-fidelity converter is made for the output's format and, at quality 4, for the
// input's width and the dither as well: a change of one of them configures it again (the
// stream restarts there, as at a change of rate); the other qualities only read them frame
// by frame.
void set_output_setting(ResampleInstance *inst, int32_t &setting, int32_t value, bool atHigh) {
    const bool made_for_it = inst->quality == zu::kQualityVeryHigh ||
                             (atHigh && inst->quality == zu::kQualityHigh);
    if (made_for_it && setting != value) inst->configured = 0;
    setting = value;
}

// The field of each of the extensions' plain switches.
int32_t ResampleInstance::*switch_field(int32_t paramId) {
    return paramId == ZU_PARAM_STRICT       ? &ResampleInstance::strict
           : paramId == ZU_PARAM_TRIM_DELAY ? &ResampleInstance::trimDelay
                                            : &ResampleInstance::inputFloat;
}

}  // namespace

extern "C" {

uint32_t zuResampleSetParam(ResampleInstance *handle, int32_t paramId, const void *value) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_NO_INSTANCE;
    }
    if (value == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    int32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    ResampleInstance *inst = handle;
    bool accepted = true;
    switch (paramId) {
    case PARAM_FLUSH:
        if (v != 0) {
            zu::flush_stream(inst);
        }
        break;
    case PARAM_CHANNELS:
        accepted = in_range(v, 1, 7);
        if (accepted) {
            inst->inChannels = v;
            inst->outChannels = v;
            keep_stage_if_it_fits(inst);
        }
        break;
    case PARAM_IN_SAMPLE_RATE:
        accepted = zu::is_supported_rate(v);
        if (accepted) set_and_reconfigure(inst, inst->inRate, v);
        break;
    case PARAM_OUT_SAMPLE_RATE:
        accepted = zu::is_supported_rate(v);
        if (accepted) set_and_reconfigure(inst, inst->outRate, v);
        break;
    case PARAM_QUALITY:
        accepted = in_range(v, 0, zu::kQualityVeryHigh);
        if (accepted) set_and_reconfigure(inst, inst->quality, v);
        break;
    case PARAM_CHANNEL_SELECT:
        accepted = inst->strict == 0 || is_usable_mask(static_cast<uint32_t>(v));
        if (accepted) inst->selectMask = static_cast<uint32_t>(v);
        break;
    case PARAM_IN_CHANNELS:
        accepted = in_range(v, 1, 8);
        if (accepted) {
            inst->inChannels = v;
            inst->frameLength = v == 1 ? zu::kFrameLengthMono : zu::kFrameLengthMulti;
            keep_stage_if_it_fits(inst);
        }
        break;
    case PARAM_OUT_CHANNELS:
        accepted = in_range(v, 1, 7);
        if (accepted) inst->outChannels = v;
        break;
    case PARAM_CONTINUOUS_TIMING:
        accepted = in_range(v, 0, 1);
        if (accepted) set_and_reconfigure(inst, inst->continuousTiming, v);
        break;
    case PARAM_IN_SAMPLE_BYTES:
        accepted = inst->strict == 0 || zu::is_usable_width(v);
        if (accepted) {
            set_output_setting(inst, inst->sampleBytes, v, false);
            keep_stage_if_it_fits(inst);
        }
        break;
    // The extensions' own switches take 0 or 1 only, strict mode or not.
    case ZU_PARAM_STRICT:
    case ZU_PARAM_TRIM_DELAY:
    case ZU_PARAM_INPUT_FLOAT:
        if (!in_range(v, 0, 1)) return RESAMPLE_ERR_INVALID_ARG;
        inst->*switch_field(paramId) = v;
        break;
    case ZU_PARAM_OUTPUT_FORMAT:
        if (!zu::format::is_output_format(v)) return RESAMPLE_ERR_INVALID_ARG;
        set_output_setting(inst, inst->outFormat, v, true);
        break;
    case ZU_PARAM_DITHER:
        if (!in_range(v, 0, 1)) return RESAMPLE_ERR_INVALID_ARG;
        set_output_setting(inst, inst->dither, v, false);
        inst->ditherState = 0;
        break;
    case ZU_PARAM_DITHER_SEED:
        inst->ditherSeed = static_cast<uint32_t>(v);
        inst->ditherState = 0;
        break;
    // Any rate in Hz; the qualities of the table rates refuse others at the next frame.
    case ZU_PARAM_IN_RATE_HZ:
        if (!zu::is_any_rate(v)) return RESAMPLE_ERR_INVALID_ARG;
        set_and_reconfigure(inst, inst->inRate, v);
        break;
    case ZU_PARAM_OUT_RATE_HZ:
        if (!zu::is_any_rate(v)) return RESAMPLE_ERR_INVALID_ARG;
        set_and_reconfigure(inst, inst->outRate, v);
        break;
    default:
        return RESAMPLE_ERR_WRONG_PARAM_ID;
    }
    // The next frame checks the settings again; a refusal leaves the instance as it was.
    if (accepted) inst->plainRoute = zu::kRouteNone;
    // A value outside its set is ignored, unless the host asked to hear of it.
    return accepted || inst->strict == 0 ? RESAMPLE_OK : RESAMPLE_ERR_INVALID_ARG;
}

uint32_t zuResampleGetParam(ResampleInstance *handle, int32_t, void *) {
    return handle == nullptr ? RESAMPLE_ERR_NO_INSTANCE : RESAMPLE_OK;
}

}  // extern "C"
