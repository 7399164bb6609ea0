// Continuous timing, shared by its own files: the exact output grid and the kernels.
//
// Positions are integers in units of 1/O input frames, O = outRate / gcd(inRate, outRate);
// every output advances I = inRate / gcd units. No rounding enters a position, so blocks
// of any length join without a seam and the output count never drifts from the exact
// ratio. contPos holds the next output's position from the next block's reference frame:
// x[-1] (the history sample) for the linear interpolator, x[-2] for the cubic one, frame 0
// for the down-sampler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "fixed_point.h"
#include "rate/plan.h"
#include "zuResample/zuResample.h"

namespace zu::cont {

// Blocks and grids the kernels accept: the kernels count whole frames and phases in 32
// bits and form positions in units in 64 bits; an up-sampler's grid is at most 4096 + 16
// words (the supported rates need O <= 2560).
constexpr int32_t kMaxFrames = 1 << 20;
constexpr int32_t kMaxStepOut = 1 << 12;

constexpr int32_t kPhaseOne_q10 = 1024;

// The down-sampler's table. Each phase has T taps (L + 3 rounded up to a multiple of
// kTapGroup, the extra ones zero at the front; a whole-number ratio, O = 1, has the one
// phase of the low-pass itself: L taps, rounded up alike), Q22 (2^22 = 1.0), split for 16-bit
// multiplies into hi = tap >> 8 (int16) and lo = tap & 255, so tap = 256 hi + lo. A row
// holds its T hi parts, then its T lo parts. Configuration keeps every row's sum of |hi|
// at most kMaxHiSum, so sums of hi x sample (16-bit samples) stay within 32 bits, as do
// sums of lo x sample (below 132 x 255 x 32768).
constexpr int32_t kTapGroup = 4;
constexpr int32_t kMaxTaps = 132;  // 127 + 3, in whole groups
constexpr int32_t kTapShift = 8;
constexpr int32_t kTapFraction = 22;
constexpr int32_t kMaxHiSum = 65535;

// Frames the cubic widens a row by before and after the low-pass's window: an output
// between frames n and n + 1 reads n - h - 1 .. n + h + 2; with one phase every output
// lies on a frame and reads n - h .. n + h.
constexpr int32_t taps_before(int32_t step_out) { return step_out > 1 ? 1 : 0; }
constexpr int32_t taps_after(int32_t step_out) { return step_out > 1 ? 2 : 0; }

// The rows twice over: on x86 a row can be held with every group of four taps twice
// (t0 t1 t2 t3 t0 t1 t2 t3), the hi parts' 2T values, then the lo parts', for the
// two-channel vector loops: four frames of two channels, put in the order L0 L1 L2 L3
// R0 R1 R2 R3, then meet their taps without a shuffle. A table holds its rows as they are,
// twice over, or both (TableLayout): configuration gives a down-sampler's table the layout
// of the converter's channel count, two channels twice over and any other count as they
// are, and the smoothing step's one-phase table both. The vector loops of a channel count
// run on their layout; the plain loops read either.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
constexpr bool kStereoRows = true;
#else
constexpr bool kStereoRows = false;
#endif

// The output-pair rows: short rows (T = 12, the filters of the lowest qualities) held twice
// over are held a third time, in pairs for the two-channel loops: entry k joins row k and
// the row of the output after it, phase k' = (k + I) mod O, group by group of four taps.
// Per group eight hi values of row k twice over, then eight of row k''s, then the lo parts
// alike: one 256-bit load gives the taps of both outputs of a pair, each in its own 128-bit
// half.
constexpr bool has_output_pair_rows(int32_t taps) { return kStereoRows && taps == 12; }

// Where a table's rows lie: the rows as they are (plain) from word 0, then the rows twice
// over, then their output-pair rows.
struct TableLayout {
    bool plain;
    bool twice;

    // Words (int32) of a table of `phases` rows of `taps` taps.
    constexpr int32_t words(int32_t phases, int32_t taps) const {
        return phases * taps * ((plain ? 1 : 0) + (twice ? 2 : 0)) + pair_words(phases, taps);
    }
    constexpr int32_t pair_words(int32_t phases, int32_t taps) const {
        return twice && has_output_pair_rows(taps) ? phases * taps * 4 : 0;
    }
    // The first row as it is, twice over, and the first output-pair entry, as int16 values
    // of the same constness as the table; null where the table holds none.
    template <typename Word>
    auto plain_rows(Word *table) const {
        return plain ? values(table) : nullptr;
    }
    template <typename Word>
    auto twice_rows(Word *table, int32_t phases, int32_t taps) const {
        return twice ? values(table + (plain ? phases * taps : 0)) : nullptr;
    }
    template <typename Word>
    auto output_pairs(Word *table, int32_t phases, int32_t taps) const {
        return pair_words(phases, taps) > 0
                   ? values(table + (plain ? phases * taps : 0) + 2 * phases * taps)
                   : nullptr;
    }

private:
    template <typename Word>
    static auto values(Word *words) {
        using Value = std::conditional_t<std::is_const_v<Word>, const int16_t, int16_t>;
        return reinterpret_cast<Value *>(words);
    }
};

// The down-sampler's table in the layout configuration gave it; the smoothing step's
// table in both.
inline TableLayout down_layout(const ResampleInstance *inst) {
    return TableLayout{inst->contRowsTwice == 0, inst->contRowsTwice != 0};
}
constexpr TableLayout kSmoothLayout{true, kStereoRows};

// Row `phase` as it is: T hi values, then T lo values, from the first row.
inline const int16_t *down_row(const int16_t *rows, int32_t taps, int32_t phase) {
    return rows + 2 * phase * taps;
}
inline const int16_t *down_row(const int32_t *table, int32_t taps, int32_t phase) {
    return down_row(reinterpret_cast<const int16_t *>(table), taps, phase);
}

// Row `phase` twice over (hi parts; lo parts 2T values on), from the first row so held.
inline const int16_t *twice_row(const int16_t *rows, int32_t taps, int32_t phase) {
    return rows + 4 * phase * taps;
}

// Where tap j's hi part lies in a row twice over (its first copy).
constexpr int32_t twice_at(int32_t j) { return 2 * j - j % kTapGroup; }

// Entry `phase` of the output-pair rows: 8 T values.
inline const int16_t *output_pair_row(const int16_t *pairs, int32_t taps, int32_t phase) {
    return pairs + 8 * phase * taps;
}

// An output from its two sums: (256 sum_hi + sum_lo) / 2^22 rounded, ties up, saturated.
// With q = sum_hi + floor(sum_lo / 256) and r = sum_lo mod 256 the total is 256 q + r, and
// floor((256 q + r + 2^21) / 2^22) = floor((q + 2^13) / 2^14) since r / 256 < 1: so the
// rounding needs no 64-bit value (q stays below 2^31 by the bounds above), and the vector
// forms compute the same in 32-bit lanes.
constexpr int32_t kHalfUnit = 1 << (kTapFraction - kTapShift - 1);
constexpr int32_t combine_q22(int32_t sum_hi, int32_t sum_lo) {
    return floor_shift(add_wrap(add_wrap(sum_hi, floor_shift(sum_lo, kTapShift)), kHalfUnit),
                       kTapFraction - kTapShift);
}
constexpr int16_t finish_q22(int32_t sum_hi, int32_t sum_lo) { return sat16(combine_q22(sum_hi, sum_lo)); }
static_assert(combine_q22(1 << 14, 0) == 1 && combine_q22(8191, 255) == 0 &&
              combine_q22(8191, 256) == 1 && combine_q22(-8192, 0) == 0 &&
              combine_q22(-8193, 255) == -1);

// The grid of a fractional up-sampler (I < O), from a table built at configuration. Over
// O outputs the position advances by I whole frames and its fraction takes every value
// k / O once: entry j describes output j of that cycle (the one whose fraction is
// j I mod O), its Q10 phase round(1024 (j I mod O) / O), ties up, in 0 .. 1024, and in
// the bits from kStepShift up how many frames (0 or 1) the next output moves on. The
// table repeats its first kGridSlack entries after entry O - 1, so that a group of outputs
// reads on without wrapping.
constexpr int32_t kStepShift = 16;
constexpr int32_t kPhaseMask = (1 << kStepShift) - 1;
constexpr int32_t kGridSlack = 16;

struct GridCursor {
    int32_t phase_q10() const { return entry[cycle] & kPhaseMask; }

    void advance() {
        index += entry[cycle] >> kStepShift;
        if (++cycle == length) {
            cycle = 0;
        }
    }

    // Entry k (k < kGridSlack) after the current one.
    int32_t ahead(int32_t k) const { return entry[cycle + k]; }

    // Moves on by `count` (at most kGridSlack) outputs whose index steps add to `frames`.
    void skip(int32_t count, int32_t frames) {
        index += frames;
        cycle += count;
        if (cycle >= length) {
            cycle %= length;  // O may be shorter than the group
        }
    }

    // The next N outputs: their segment indices and phases, and the cursor moved past
    // them. False, with the cursor left as it was, when the last of them lies at or beyond
    // `frames`.
    template <std::size_t N>
    bool next(int32_t frames, int32_t (&out_index)[N], int32_t (&phase)[N]) {
        static_assert(N <= kGridSlack);
        int32_t at = index;
        for (std::size_t k = 0; k < N; ++k) {
            const int32_t e = ahead(static_cast<int32_t>(k));
            out_index[k] = at;
            phase[k] = e & kPhaseMask;
            at += e >> kStepShift;
        }
        if (out_index[N - 1] >= frames) {
            return false;
        }
        skip(static_cast<int32_t>(N), at - index);
        return true;
    }

    const int32_t *entry;
    int32_t length;  // O
    int32_t cycle;   // j
    int32_t index;   // whole frames from the reference frame
};

// The engine of continuous timing (core.cpp).
extern const rate::Engine kEngine;

// The cursor of the block's first output, whose position contPos lies in [0, O).
GridCursor start_grid(const ResampleInstance *inst);

// Keeps the position of the cursor's output for the block after this one of `frames`
// frames.
void keep_grid(ResampleInstance *inst, const GridCursor &grid, int32_t frames);

// Fills the cycle's O + kGridSlack entries for steps I and O.
void fill_grid(int32_t *entry, int32_t step_in, int32_t step_out);

// Fractional up-sampling at quality 0 (linear) and 1 or 2 (cubic, before any smoothing).
int32_t up_linear(ResampleInstance *inst, const rate::Kernels &k, const int16_t *input,
                  int32_t frames, int32_t channels, int16_t *output);
int32_t up_cubic(ResampleInstance *inst, const rate::Kernels &k, const int16_t *input,
                 int32_t frames, int32_t channels, int16_t *output);

// Down-sampling through the polyphase table.
int32_t downsample(ResampleInstance *inst, const rate::Kernels &k, const int16_t *input,
                   int32_t frames, int32_t channels, int16_t *output);

// Zeroes the down-sampler's tail for `channels` channels.
void clear_tail(ResampleInstance *inst, int32_t channels);

// Quality 2 up-sampling smooths every up-sampled frame with the low-pass, through a
// one-phase table of it (the format above: L taps rounded up to a whole group, zero taps in
// front) after the grid's words (fractional ratios) or alone (whole-number factors).
inline bool smooths(const ResampleInstance *inst) {
    return rate::smooths_up_sampling(inst->quality) && (inst->rateMode == ZU_RATE_FRACTIONAL ||
                                  inst->rateMode == ZU_RATE_TWICE || inst->rateMode == ZU_RATE_WHOLE);
}
constexpr int32_t smooth_taps(int32_t length) { return (length + kTapGroup - 1) / kTapGroup * kTapGroup; }
inline int32_t smooth_offset(const ResampleInstance *inst) {
    return inst->rateMode == ZU_RATE_FRACTIONAL ? inst->contStepOut + kGridSlack : 0;
}

// The smoothing step: the same outputs, latency and history as the block-relative one
// (SmoothFilterProcess), each output's products summed exactly and rounded once. Returns
// -1, with the state left as it was, when the scratch buffer cannot be allocated.
int32_t smooth(ResampleInstance *inst, const rate::Kernels &k, int32_t frames, int32_t channels,
               int16_t *buffer);

}  // namespace zu::cont
