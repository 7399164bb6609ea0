// The entry tables and the table of supported rates.
#include "api/api.h"
#include "rate/rate.h"

extern "C" {

const int32_t sampRateTab[14] = {192000, 176400, 96000, 88200, 64000, 48000, 44100,
                                 32000,  24000,  22050, 16000, 12000, 11025, 8000};

uint32_t zuGetResampleAPI(ResampleApi *api) {
    if (api == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    api->Init = &zuResampleInit;
    api->SetInputData = &zuResampleSetInputData;
    api->GetOutputData = &zuResampleGetOutputData;
    api->SetParam = &zuResampleSetParam;
    api->GetParam = &zuResampleGetParam;
    api->Uninit = &zuResampleUninit;
    return RESAMPLE_OK;
}

uint32_t zuGetResampleExtAPI(ZuResampleExtApi *api, uint32_t size) {
    constexpr uint32_t kSlot = sizeof api->Query;
    if (api == nullptr || size < kSlot) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    ZuResampleExtApi all{};
    all.Query = &zuResampleQuery;
    all.OutputFrames = &zuResampleOutputFrames;
    all.Drain = &zuResampleDrain;
    all.Reset = &zuResampleReset;
    all.ErrorText = &zuResampleErrorText;
    // Whole slots only, as many as the host's table has.
    const uint32_t fit = size < sizeof all ? size / kSlot * kSlot : sizeof all;
    zuMemcpy(api, &all, fit);
    return RESAMPLE_OK;
}

}  // extern "C"

namespace zu {

bool is_supported_rate(int32_t rate) {
    for (const int32_t r : sampRateTab) {
        if (r == rate) {
            return true;
        }
    }
    return false;
}

bool is_any_rate(int32_t rate) { return rate >= kHighMinRate && rate <= kHighMaxRate; }

bool rates_served(const ResampleInstance *inst) {
    if (inst->quality == kQualityHigh) {
        return is_any_rate(inst->inRate) && is_any_rate(inst->outRate);
    }
    return is_supported_rate(inst->inRate) && is_supported_rate(inst->outRate);
}

}  // namespace zu
