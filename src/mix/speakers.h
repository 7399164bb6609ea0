// Speaker masks inside the mixing subsystem: bit b set means the speaker at position b is
// present, and the channels of a layout appear in ascending bit order.
#pragma once

#include <cstdint>

namespace zu::mix {

constexpr int32_t kSpeakerBits = 11;               // positions 0 .. 10
constexpr uint32_t kValidSpeakers = 0x7FF;         // bits 0 .. 10
constexpr int32_t kLfe = 0x8;                      // the low-frequency-effects speaker
constexpr int32_t kMaxLayoutChannels = 8;          // largest layout the projection takes
constexpr int32_t kQ15One = 32768;                 // sine 1.0
constexpr int32_t kQ23One = 8388608;               // mixing gain 1.0
constexpr int32_t kRightAngle = 256;               // sine-lookup steps of a quarter turn

// Number of set bits of a mask.
constexpr int32_t count_speakers(uint32_t mask) {
    int32_t n = 0;
    for (; mask != 0; mask &= mask - 1) {
        ++n;
    }
    return n;
}

static_assert(count_speakers(0x637) == 7 && count_speakers(0) == 0);
static_assert(count_speakers(0x80000000u) == 1);

}  // namespace zu::mix
