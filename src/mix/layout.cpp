// Speaker layouts: default masks by channel count, speaker directions, the Q15 sine
// lookup over the quarter-period table, and the small list helpers of the projection.
#include "mix/speakers.h"
#include "zuResample/zuResample.h"

extern "C" {

// Default layout of each channel count 0 .. 8.
const int32_t DefaultMaskTab[9] = {0x000, 0x004, 0x003, 0x007, 0x033,
                                   0x037, 0x03F, 0x13F, 0x0FF};

// Whole degrees clockwise from front centre, indexed by speaker bit. The LFE (bit 3) takes
// no part in the projection; its 0 is never used.
const int32_t SpeakerAzimuthTab[11] = {330, 30, 0, 0, 225, 135, 345, 15, 180, 250, 110};

int32_t DefaultChannelMask(int32_t channels) {
    if (channels < 0 || channels > zu::mix::kMaxLayoutChannels) {
        return 0;
    }
    return DefaultMaskTab[channels];
}

// angle in 1/1024 of a turn, any value (periodic in 1024); result Q15, -32768 .. 32768.
// The table holds one quadrant; the other three are its mirror and negations.
int32_t lookup_sine(int32_t angle) {
    constexpr int32_t kStepMask = zu::mix::kRightAngle - 1;
    const int32_t quadrant = (angle >> 8) & 3;
    const int32_t step = angle & kStepMask;
    switch (quadrant) {
    case 0:
        return sine_table[step];
    case 1:
        return sine_table[zu::mix::kRightAngle - step];
    case 2:
        return -int32_t{sine_table[step]};
    default:
        return -int32_t{sine_table[zu::mix::kRightAngle - step]};
    }
}

// Ascending bubble sort of values, carrying companions along; equal values keep their
// order (only strictly greater neighbours are swapped).
void DumbBubble(int32_t *values, int32_t *companions, int32_t count) {
    if (values == nullptr || companions == nullptr) {
        return;
    }
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int32_t i = 0; i + 1 < count; ++i) {
            if (values[i] > values[i + 1]) {
                const int32_t v = values[i];
                values[i] = values[i + 1];
                values[i + 1] = v;
                const int32_t c = companions[i];
                companions[i] = companions[i + 1];
                companions[i + 1] = c;
                swapped = true;
            }
        }
    }
}

// Channel index of the speaker `position` (one bit) within the layout `mask`, -1 when the
// layout lacks it: the count of mask bits up to and including the first position bit.
void GetChannelNumAtSpeakerPosition(int32_t mask, int32_t position, int16_t *index) {
    if (index == nullptr) {
        return;
    }
    int16_t found = -1;
    const auto m = static_cast<uint32_t>(mask);
    const auto p = static_cast<uint32_t>(position);
    if ((m & p) != 0) {
        for (uint32_t bit = 0; bit < 32; ++bit) {
            const uint32_t b = uint32_t{1} << bit;
            if ((m & b) != 0) {
                ++found;
            }
            if ((p & b) != 0) {
                break;
            }
        }
    }
    *index = found;
}

}  // extern "C"
