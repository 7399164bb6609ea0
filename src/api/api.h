// Library interface and instance: what the other subsystems may call.
#pragma once

#include "rate/rate.h"
#include "zuResample/zuResample.h"

namespace zu {

constexpr int32_t kFrameLengthMono = 512;   // samples per channel in a mono frame
constexpr int32_t kFrameLengthMulti = 256;  // ... with two to eight channels

// Routes of a stream's frames (streamRoute, plainRoute): none yet, converted, passed through.
constexpr int32_t kRouteNone = 0;
constexpr int32_t kRouteConverted = 1;
constexpr int32_t kRoutePassed = 2;

// Resets the converter to the start of a stream without reconfiguring it.
void flush_stream(ResampleInstance *inst);

// The rates of sampRateTab by a multiplicative hash: each in a slot of its own of 16
// (entry.cpp holds the multiplier to it), found with one multiply and one compare, as
// every frame checks the two rates in force. An empty slot holds a rate of another slot.
struct RateSlots {
    static constexpr int kBits = 4;
    static constexpr uint32_t kMultiplier = 0x12EBAA83u;
    int32_t rate[1 << kBits];

    static constexpr uint32_t slot(int32_t rate) {
        return (static_cast<uint32_t>(rate) * kMultiplier) >> (32 - kBits);
    }
};
extern const RateSlots kRateSlots;

// True for the fourteen rates of sampRateTab.
inline bool is_supported_rate(int32_t rate) {
    return kRateSlots.rate[RateSlots::slot(rate)] == rate;
}

// True for the rates ZU_PARAM_IN_RATE_HZ and ZU_PARAM_OUT_RATE_HZ take (1000 .. 768000 Hz).
inline bool is_any_rate(int32_t rate) { return rate >= kHighMinRate && rate <= kHighMaxRate; }

// Whether the quality in force converts between the rates in force: quality 3 any pair of
// rates ZU_PARAM_*_RATE_HZ take, the others the rates of sampRateTab only.
inline bool rates_served(const ResampleInstance *inst) {
    if (is_high_fidelity(inst->quality)) {
        return is_any_rate(inst->inRate) && is_any_rate(inst->outRate);
    }
    return is_supported_rate(inst->inRate) && is_supported_rate(inst->outRate);
}

}  // namespace zu
