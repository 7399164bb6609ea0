// The entry table and the table of supported rates.
#include "api/api.h"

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

}  // namespace zu
