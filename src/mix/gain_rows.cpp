// Gain rows between two full layouts: validates them, projects their speakers without
// the LFE and writes the result into the caller's rows with the LFE channel put back.
#include "fixed_point.h"
#include "mix/speakers.h"
#include "zuResample/zuResample.h"

namespace {

using zu::mix::kLfe;
using zu::mix::kMaxLayoutChannels;

// An input LFE feeds every output channel without an LFE of its own: the other gains keep
// 10 n / (10 n + 2) of their value and the LFE gets 2 / (10 n + 2) (n output channels), so
// a row that summed to 1.0 still does.
constexpr int32_t kLfeShareWeight = 10;
constexpr int32_t kLfeWeight = 2;
constexpr int32_t kLfeFullQ23 = 0x1000000;  // 2.0: kLfeWeight in Q23
// LFE to LFE: 1/16 in Q23.
constexpr int32_t kLfeToLfeQ23 = 0x80000;

bool layout_ok(int32_t count, int32_t mask) {
    const auto m = static_cast<uint32_t>(mask);
    return count >= 1 && count <= kMaxLayoutChannels && m != 0 &&
           (m & ~zu::mix::kValidSpeakers) == 0 && zu::mix::count_speakers(m) == count;
}

// A full-layout index beyond the LFE is one lower among the layout's other channels.
int32_t without_lfe(int32_t index, int32_t lfe) { return lfe >= 0 && index > lfe ? index - 1 : index; }

}  // namespace

extern "C" {

uint32_t InitChDnMixThroughProjections(int32_t inCount, int32_t inMask, int32_t outCount,
                                       int32_t outMask, int32_t **rows) {
    if (rows == nullptr || !layout_ok(inCount, inMask) || !layout_ok(outCount, outMask)) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    for (int32_t r = 0; r < outCount; ++r) {
        if (rows[r] == nullptr) {
            return RESAMPLE_ERR_INVALID_ARG;
        }
    }

    const int32_t inSpeakers = (inMask & kLfe) != 0 ? inCount - 1 : inCount;
    const int32_t outSpeakers = (outMask & kLfe) != 0 ? outCount - 1 : outCount;
    if (inSpeakers <= 0 || outSpeakers <= 0) {
        return RESAMPLE_ERR_INVALID_ARG;  // a layout of the LFE alone
    }
    int32_t local[8][8];
    const uint32_t projected = InitNonLFEChDnMixThroughProjections(
        inSpeakers, inMask & ~kLfe, outSpeakers, outMask & ~kLfe, local);
    if (projected != RESAMPLE_OK) {
        return projected;
    }

    int16_t inLfe = -1;
    int16_t outLfe = -1;
    GetChannelNumAtSpeakerPosition(inMask, kLfe, &inLfe);
    GetChannelNumAtSpeakerPosition(outMask, kLfe, &outLfe);
    const bool lfe_to_all = inLfe >= 0 && outLfe < 0;
    const int32_t lfe_total = kLfeShareWeight * outCount + kLfeWeight;
    const int32_t lfe_share = kLfeShareWeight * outCount;

    for (int32_t r = 0; r < outCount; ++r) {
        if (r == outLfe) {
            continue;  // the output LFE takes nothing from the other speakers
        }
        const int32_t *from = local[without_lfe(r, outLfe)];
        for (int32_t c = 0; c < inCount; ++c) {
            if (c == inLfe) {
                continue;
            }
            const int32_t gain_q23 = from[without_lfe(c, inLfe)];
            rows[r][c] = lfe_to_all ? zu::narrow32(zu::mul64(gain_q23, lfe_share) / lfe_total)
                                    : gain_q23;
        }
        if (lfe_to_all) {
            rows[r][inLfe] = kLfeFullQ23 / lfe_total;
        }
    }
    if (inLfe >= 0 && outLfe >= 0) {
        rows[outLfe][inLfe] = kLfeToLfeQ23;
    }
    return RESAMPLE_OK;
}

}  // extern "C"
