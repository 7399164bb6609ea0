// Pieces shared by the linear and cubic up-samplers: the block checks, the per-channel
// history words and the output grid of the fractional ratios.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fixed_point.h"
#include "zuResample/zuResample.h"

namespace zu::interp {

constexpr int32_t kHistoryWords = 3;      // history words per channel
constexpr int32_t kPhaseMask_q10 = 1023;  // fraction of an interval
// Output positions are held in Q10 as int32: with at most 2^20 frames and any positive Q20
// step the last position stays below 2^30 + 2^21.
constexpr int32_t kMaxFrames = 1 << 20;

// The calls the up-samplers accept: 1 to 8 channels and min_frames .. kMaxFrames frames.
// Anything else returns 0 without writing or changing state.
constexpr bool block_ok(int32_t frames, int32_t channels, int32_t min_frames) {
    return frames >= min_frames && frames <= kMaxFrames && channels >= 1 &&
           channels <= ZU_MAX_CHANNELS;
}

// Whole-number factors whose phases fit the table (entries 1 .. factor - 1 are read).
constexpr bool factor_ok(int32_t factor) { return factor >= 1 && factor <= ZU_PHASE_TABLE_SIZE; }

inline int32_t *channel_history(ResampleInstance *inst, int32_t channel) {
    return inst->history + kHistoryWords * channel;
}

// The output grid of a fractional up-sampler. Output o (o >= 1) lies o x step_q20 after
// the block's reference sample; the exact Q20 position (a 64-bit running sum, so no error
// accumulates) is rounded to Q10 once, ties up. index counts the whole intervals and
// phase_q10 is the fraction left. Output 0 is placed by the carried phase instead.
struct FracGrid {
    explicit constexpr FracGrid(int32_t step) : step_q20(step) { advance(); }

    constexpr void advance() {
        ++output;
        pos_q20 += step_q20;
        const int32_t pos_q10 = wrap32(round_shift(pos_q20, 10));
        index = floor_shift(pos_q10, 10);
        phase_q10 = pos_q10 & kPhaseMask_q10;
    }

    // The next N outputs: their interval (or segment) indices and phases, and the grid
    // moved past them. False, with the grid left as it was, when the last of them lies at
    // or beyond `frames`.
    template <std::size_t N>
    constexpr bool next(int32_t frames, int32_t (&out_index)[N], int32_t (&phase)[N]) {
        FracGrid g = *this;
        for (std::size_t k = 0; k < N; ++k) {
            out_index[k] = g.index;
            phase[k] = g.phase_q10;
            g.advance();
        }
        if (out_index[N - 1] >= frames) {
            return false;
        }
        *this = g;
        return true;
    }

    int64_t pos_q20 = 0;
    int32_t step_q20;
    int32_t output = 0;  // the output whose position index and phase_q10 hold
    int32_t index = 0;
    int32_t phase_q10 = 0;
};

}  // namespace zu::interp
