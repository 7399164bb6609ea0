// Parameters: SetParam, GetParam and the flush.
#include <cstring>

#include "api/api.h"
#include "pipeline/pipeline.h"
#include "rate/rate.h"

namespace {

// Channel ranges and the quality are tested as unsigned comparisons, so zero and
// negative values fall outside them.
bool in_range(int32_t value, uint32_t low, uint32_t high) {
    return static_cast<uint32_t>(value) - low <= high - low;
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
}

}  // namespace zu

extern "C" {

uint32_t zuResampleSetInputData(ResampleInstance *handle, const CodecBuffer *input) {
    if (handle == nullptr || input == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    if ((input->buffer == nullptr && input->length != 0) || input->length > 0x7FFFFFFFu) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    handle->inPtr = input->buffer;
    handle->inRemaining = static_cast<int32_t>(input->length);
    return RESAMPLE_OK;
}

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
    switch (paramId) {
    case PARAM_FLUSH:
        if (v != 0) {
            zu::flush_stream(inst);
        }
        break;
    case PARAM_CHANNELS:
        if (in_range(v, 1, 7)) {
            inst->inChannels = v;
            inst->outChannels = v;
            keep_stage_if_it_fits(inst);
        }
        break;
    case PARAM_IN_SAMPLE_RATE:
        if (zu::is_supported_rate(v)) set_and_reconfigure(inst, inst->inRate, v);
        break;
    case PARAM_OUT_SAMPLE_RATE:
        if (zu::is_supported_rate(v)) set_and_reconfigure(inst, inst->outRate, v);
        break;
    case PARAM_QUALITY:
        if (in_range(v, 0, 2)) set_and_reconfigure(inst, inst->quality, v);
        break;
    case PARAM_CHANNEL_SELECT:
        inst->selectMask = static_cast<uint32_t>(v);
        break;
    case PARAM_IN_CHANNELS:
        if (in_range(v, 1, 8)) {
            inst->inChannels = v;
            inst->frameLength = v == 1 ? zu::kFrameLengthMono : zu::kFrameLengthMulti;
            keep_stage_if_it_fits(inst);
        }
        break;
    case PARAM_OUT_CHANNELS:
        if (in_range(v, 1, 7)) {
            inst->outChannels = v;
        }
        break;
    case PARAM_CONTINUOUS_TIMING:
        if (in_range(v, 0, 1)) set_and_reconfigure(inst, inst->continuousTiming, v);
        break;
    case PARAM_IN_SAMPLE_BYTES:
        inst->sampleBytes = v;
        keep_stage_if_it_fits(inst);
        break;
    default:
        return RESAMPLE_ERR_WRONG_PARAM_ID;
    }
    return RESAMPLE_OK;
}

uint32_t zuResampleGetParam(ResampleInstance *handle, int32_t, void *) {
    return handle == nullptr ? RESAMPLE_ERR_NO_INSTANCE : RESAMPLE_OK;
}

}  // extern "C"
