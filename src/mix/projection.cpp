// The projection of one speaker layout onto another, both without LFE: each input speaker
// is panned with constant power between the two output speakers that enclose it on the
// circle, then the matrix is scaled so that its loudest output row sums to 1.0. Three
// pairs of layouts take fixed gains instead.
#include <cstddef>

#include "fixed_point.h"
#include "mix/speakers.h"
#include "zuResample/zuResample.h"

namespace {

using zu::mix::kMaxLayoutChannels;
using zu::mix::kQ15One;
using zu::mix::kQ23One;
using zu::mix::kRightAngle;

constexpr int32_t kFullCircle = 360;  // degrees

constexpr int32_t kMask50 = 0x37;     // FL FR FC BL BR
constexpr int32_t kMask70 = 0x637;    // FL FR FC BL BR SL SR
constexpr int32_t kMaskStereo = 0x3;  // FL FR

// Azimuths and channel indices of a layout's speakers, in parallel.
struct SpeakerList {
    int32_t azimuth[kMaxLayoutChannels];
    int32_t channel[kMaxLayoutChannels];
};

// The first count speakers of mask, in channel order. False on a speaker bit above 10 or
// when the mask holds fewer than count speakers.
bool list_speakers(int32_t mask, int32_t count, SpeakerList &list) {
    const auto m = static_cast<uint32_t>(mask);
    int32_t found = 0;
    for (int32_t bit = 0; bit < 32 && found < count; ++bit) {
        if (((m >> bit) & 1u) == 0) {
            continue;
        }
        if (bit >= zu::mix::kSpeakerBits) {
            return false;
        }
        list.azimuth[found] = SpeakerAzimuthTab[bit];
        list.channel[found] = found;
        ++found;
    }
    return found == count;
}

template <std::size_t Rows, std::size_t Cols>
void copy_fixed(const int32_t (&gains)[Rows][Cols], int32_t outCount, int32_t inCount,
                int32_t matrix[8][8]) {
    for (int32_t r = 0; r < outCount; ++r) {
        for (int32_t c = 0; c < inCount; ++c) {
            matrix[r][c] = gains[r][c];
        }
    }
}

// Stores the Q15 gains of every input speaker on its enclosing pair of output speakers.
// The pan angle is the input's offset from the lower speaker as a fraction of the arc to
// the upper one, in sine-lookup units (0 .. 256 = 0 .. 90 degrees), truncated.
void pan_inputs(const SpeakerList &in, int32_t inCount, const SpeakerList &out,
                int32_t outCount, int32_t matrix[8][8]) {
    const int32_t last = outCount - 1;
    int32_t gap[kMaxLayoutChannels];
    for (int32_t k = 0; k < last; ++k) {
        gap[k] = out.azimuth[k + 1] - out.azimuth[k];
    }
    gap[last] = out.azimuth[0] - out.azimuth[last] + kFullCircle;  // through 0 degrees

    for (int32_t i = 0; i < inCount; ++i) {
        const int32_t a = in.azimuth[i];
        int32_t lower = last;
        int32_t upper = 0;
        int32_t span = gap[last];
        if (a > out.azimuth[0]) {
            for (int32_t k = 1; k < outCount; ++k) {
                if (out.azimuth[k] >= a) {
                    lower = k - 1;
                    upper = k;
                    span = gap[k - 1];
                    break;
                }
            }
        }
        int32_t offset = a - out.azimuth[lower];
        while (offset < 0) {
            offset += kFullCircle;
        }
        const int32_t pan_angle = offset * kRightAngle / span;
        int32_t gain_lower_q15 = kQ15One;
        int32_t gain_upper_q15 = kQ15One;
        if (outCount > 1) {
            gain_lower_q15 = lookup_sine(kRightAngle - pan_angle);  // cosine
            gain_upper_q15 = lookup_sine(pan_angle);
            gain_lower_q15 = gain_lower_q15 < 0 ? 0 : gain_lower_q15;
            gain_upper_q15 = gain_upper_q15 < 0 ? 0 : gain_upper_q15;
        }
        matrix[out.channel[lower]][in.channel[i]] = gain_lower_q15;
        matrix[out.channel[upper]][in.channel[i]] = gain_upper_q15;
    }
}

// Q15 panning gains -> Q23, so that the row with the largest sum sums to 1.0 (less
// truncation). Entries are at most the largest sum, so each result is at most 2^23.
bool scale_rows(int32_t outCount, int32_t inCount, int32_t matrix[8][8]) {
    int32_t max_sum = 0;
    for (int32_t r = 0; r < outCount; ++r) {
        int32_t sum = 0;  // at most 8 x 32768
        for (int32_t c = 0; c < inCount; ++c) {
            sum += matrix[r][c];
        }
        max_sum = sum > max_sum ? sum : max_sum;
    }
    if (max_sum <= 0) {
        return false;
    }
    for (int32_t r = 0; r < outCount; ++r) {
        for (int32_t c = 0; c < inCount; ++c) {
            matrix[r][c] = zu::narrow32(zu::mul64(matrix[r][c], kQ23One) / max_sum);
        }
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t InitNonLFEChDnMixThroughProjections(int32_t inCount, int32_t inMask,
                                             int32_t outCount, int32_t outMask,
                                             int32_t matrix[8][8]) {
    if (matrix == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    for (int32_t r = 0; r < kMaxLayoutChannels; ++r) {
        for (int32_t c = 0; c < kMaxLayoutChannels; ++c) {
            matrix[r][c] = 0;
        }
    }
    if (inCount < 1 || inCount > kMaxLayoutChannels || outCount < 1 ||
        outCount > kMaxLayoutChannels) {
        return RESAMPLE_ERR_INVALID_ARG;
    }

    if (inMask == kMask50 && inCount == 5 && outMask == kMaskStereo && outCount == 2) {
        copy_fixed(rgrgfltChDnMix6_2, outCount, inCount, matrix);
        return RESAMPLE_OK;
    }
    if (inMask == kMask70 && inCount == 7 && outMask == kMaskStereo && outCount == 2) {
        copy_fixed(rgrgfltChDnMix8_2, outCount, inCount, matrix);
        return RESAMPLE_OK;
    }
    if (inMask == kMask70 && inCount == 7 && outMask == kMask50 && outCount == 5) {
        copy_fixed(rgrgfltChDnMix8_6, outCount, inCount, matrix);
        return RESAMPLE_OK;
    }

    SpeakerList in{};
    SpeakerList out{};
    if (!list_speakers(inMask, inCount, in) || !list_speakers(outMask, outCount, out)) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    DumbBubble(in.azimuth, in.channel, inCount);
    DumbBubble(out.azimuth, out.channel, outCount);
    pan_inputs(in, inCount, out, outCount, matrix);
    return scale_rows(outCount, inCount, matrix) ? RESAMPLE_OK : RESAMPLE_ERR_INVALID_ARG;
}

}  // extern "C"
