// The entry tables and the table of supported rates.
#include "api/api.h"
#include "rate/rate.h"

extern "C" {

extern constexpr int32_t sampRateTab[14] = {192000, 176400, 96000, 88200, 64000, 48000, 44100,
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

namespace {

// Every rate of the table in a slot of its own, the others holding the table's first rate
// (which never hashes there).
consteval RateSlots rate_slots() {
    RateSlots slots{};
    for (int32_t &s : slots.rate) s = sampRateTab[0];
    for (const int32_t r : sampRateTab) slots.rate[RateSlots::slot(r)] = r;
    return slots;
}

consteval bool slots_unique() {
    bool taken[1 << RateSlots::kBits] = {};
    for (const int32_t r : sampRateTab) {
        if (taken[RateSlots::slot(r)]) return false;
        taken[RateSlots::slot(r)] = true;
    }
    return true;
}
static_assert(slots_unique(), "RateSlots::kMultiplier must give every rate of the table a slot");

}  // namespace

constexpr RateSlots kRateSlots = rate_slots();

}  // namespace zu
