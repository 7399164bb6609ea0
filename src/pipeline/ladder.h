// The half-band ladder: input rates from 8 to 32 kHz are doubled by half-band stages
// (one to three of them) to 48 or 64 kHz before the rate converter sees them; every other
// rate goes to the converter as it is. Plain constexpr data, so that tests, the fuzzer and
// the benchmarks can include it beside the library.
#pragma once

#include <cstdint>

namespace zu::ladder {

struct Step {
    int32_t rate;      // the host's input rate
    int32_t doublings; // half-band stages it passes through
};

inline constexpr Step kSteps[] = {
    {8000, 3}, {12000, 2}, {16000, 2}, {24000, 1}, {32000, 1},
};

// The deepest ladder: the number of half-band stages an instance keeps state for.
inline constexpr int32_t kMaxDoublings = 3;

// Half-band stages that an input rate passes through: 0 for rates off the ladder (at
// once for those above its top, the common case).
constexpr int32_t doublings(int32_t rate) {
    if (rate > kSteps[sizeof kSteps / sizeof kSteps[0] - 1].rate) return 0;
    for (const Step &s : kSteps) {
        if (s.rate == rate) return s.doublings;
    }
    return 0;
}

// The rate the converter starts from: the input rate after its doublings.
constexpr int32_t raised_rate(int32_t rate) { return rate << doublings(rate); }

static_assert([] {
    for (const Step &s : kSteps) {
        if (s.doublings < 1 || s.doublings > kMaxDoublings) return false;
    }
    return true;
}());
static_assert(raised_rate(8000) == 64000 && raised_rate(12000) == 48000 &&
              raised_rate(16000) == 64000 && raised_rate(24000) == 48000 &&
              raised_rate(32000) == 64000 && raised_rate(44100) == 44100);

}  // namespace zu::ladder
