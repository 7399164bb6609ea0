// NEON main loops of the continuous converter: the up-samplers in four 32-bit lanes (two
// output frames of two channels or four of one), the down-sampler's dot products with
// vmlal_s16 into 32-bit lanes (continuous_lanes.h says why 32-bit lanes are exact for the
// interpolators, continuous.h why the dot products' 32-bit sums are; integer sums are the
// same in any order). vrshrq_n_s32(x, 10) is (x + 512) >> 10 exactly.
#include "rate/continuous_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

#include <cstring>

namespace zu::cont::neon {
namespace {

struct V {
    using T = int32x4_t;
    static T add(T a, T b) { return vaddq_s32(a, b); }
    static T sub(T a, T b) { return vsubq_s32(a, b); }
    static T mul(T a, T b) { return vmulq_s32(a, b); }
    static T sra1(T a) { return vshrq_n_s32(a, 1); }
    static T round10(T a) { return vrshrq_n_s32(a, 10); }
};

#include "rate/continuous_lanes.h"

inline int16x4_t cubic_of(int16x4_t p0, int16x4_t p1, int16x4_t p2, int16x4_t p3, const int32_t *t) {
    return vqmovn_s32(segment_lanes<V>(vmovl_s16(p0), vmovl_s16(p1), vmovl_s16(p2),
                                       vmovl_s16(p3), vld1q_s32(t)));
}

inline int16x4_t lerp_of(int16x4_t a, int16x4_t b, const int32_t *t) {
    return vqmovn_s32(lerp_lanes<V>(vmovl_s16(a), vmovl_s16(b), vld1q_s32(t)));
}

// Two channels, two outputs: each output's four frames are one 16-byte load; zipping the
// two loads by frame pairs puts frame k of both outputs side by side.
void cubic_c2(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[2], ph[2];
    while (next_outputs(grid, frames, idx, ph)) {
        const int32x4_t a = vreinterpretq_s32_s16(vld1q_s16(x + 2 * (idx[0] - 3)));
        const int32x4_t b = vreinterpretq_s32_s16(vld1q_s16(x + 2 * (idx[1] - 3)));
        const int32x4x2_t z = vzipq_s32(a, b);  // frames 0, 1 | frames 2, 3
        const int16x8_t lo = vreinterpretq_s16_s32(z.val[0]);
        const int16x8_t hi = vreinterpretq_s16_s32(z.val[1]);
        const int32_t t[4] = {ph[0], ph[0], ph[1], ph[1]};
        vst1_s16(out, cubic_of(vget_low_s16(lo), vget_high_s16(lo), vget_low_s16(hi),
                               vget_high_s16(hi), t));
        out += 4;
    }
    grid_ref = grid;
    out_ref = out;
}

// One channel, four outputs: four loads of four samples, transposed by vld4.
void cubic_c1(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[4], ph[4];
    while (next_outputs(grid, frames, idx, ph)) {
        int16x4x4_t s = {};
        s = vld4_lane_s16(x + idx[0] - 3, s, 0);
        s = vld4_lane_s16(x + idx[1] - 3, s, 1);
        s = vld4_lane_s16(x + idx[2] - 3, s, 2);
        s = vld4_lane_s16(x + idx[3] - 3, s, 3);
        vst1_s16(out, cubic_of(s.val[0], s.val[1], s.val[2], s.val[3], ph));
        out += 4;
    }
    grid_ref = grid;
    out_ref = out;
}

// Two channels, two outputs: each output's two frames are one 8-byte load; zipping by
// frames puts the left points of both outputs in one half, the right points in the other.
void linear_c2(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[2], ph[2];
    while (next_outputs(grid, frames, idx, ph)) {
        const int32x2_t a = vreinterpret_s32_s16(vld1_s16(x + 2 * (idx[0] - 1)));
        const int32x2_t b = vreinterpret_s32_s16(vld1_s16(x + 2 * (idx[1] - 1)));
        const int32x2x2_t z = vzip_s32(a, b);  // left frames of both | right frames of both
        const int32_t t[4] = {ph[0], ph[0], ph[1], ph[1]};
        vst1_s16(out, lerp_of(vreinterpret_s16_s32(z.val[0]), vreinterpret_s16_s32(z.val[1]), t));
        out += 4;
    }
    grid_ref = grid;
    out_ref = out;
}

// One channel, four outputs: four loads of two samples, transposed by vld2.
void linear_c1(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[4], ph[4];
    while (next_outputs(grid, frames, idx, ph)) {
        int16x4x2_t s = {};
        s = vld2_lane_s16(x + idx[0] - 1, s, 0);
        s = vld2_lane_s16(x + idx[1] - 1, s, 1);
        s = vld2_lane_s16(x + idx[2] - 1, s, 2);
        s = vld2_lane_s16(x + idx[3] - 1, s, 3);
        vst1_s16(out, lerp_of(s.val[0], s.val[1], ph));
        out += 4;
    }
    grid_ref = grid;
    out_ref = out;
}

// ---- Down-sampling: 16-bit tap parts times samples with vmlal_s16 into 32-bit lanes
// (continuous.h bounds the sums and says how they combine).

inline int32x2_t pair_sum(int32x4_t a, int32x4_t b) {  // the lanes of a and of b, added
    const int32x2_t ha = vadd_s32(vget_low_s32(a), vget_high_s32(a));
    const int32x2_t hb = vadd_s32(vget_low_s32(b), vget_high_s32(b));
    return vpadd_s32(ha, hb);
}

// (sum_hi + (sum_lo >> 8) + 2^13) >> 14 in 32-bit lanes, saturated to 16 bits.
inline int16x4_t combine(int32x2_t sum_hi, int32x2_t sum_lo) {
    const int32x2_t q = vadd_s32(sum_hi, vshr_n_s32(sum_lo, kTapShift));
    const int32x2_t y = vshr_n_s32(vadd_s32(q, vdup_n_s32(kHalfUnit)), kTapFraction - kTapShift);
    return vqmovn_s32(vcombine_s32(y, y));
}

inline int32x4_t mla8(int32x4_t acc, int16x8_t s, int16x8_t t) {
    acc = vmlal_s16(acc, vget_low_s16(s), vget_low_s16(t));
    return vmlal_s16(acc, vget_high_s16(s), vget_high_s16(t));
}

// kTaps: the row length when it is known at compile time (the loops then unroll), or 0.
template <int32_t kTaps>
void down_c1(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    for (; at.n < run.limit; at.advance(run), ++out) {
        const int16_t *hi = down_row(run.table, T, at.k), *lo = hi + T;
        const int16_t *x = run.x + (at.n - run.offset);
        int32x4_t sum_hi = vdupq_n_s32(0), sum_lo = vdupq_n_s32(0);
        int32_t j = 0;
        for (; j + 8 <= T; j += 8) {
            const int16x8_t s = vld1q_s16(x + j);
            sum_hi = mla8(sum_hi, s, vld1q_s16(hi + j));
            sum_lo = mla8(sum_lo, s, vld1q_s16(lo + j));
        }
        if (j < T) {  // the last group of four
            const int16x4_t s = vld1_s16(x + j);
            sum_hi = vmlal_s16(sum_hi, s, vld1_s16(hi + j));
            sum_lo = vmlal_s16(sum_lo, s, vld1_s16(lo + j));
        }
        const int32x2_t sums = pair_sum(sum_hi, sum_lo);  // hi lo
        *out = vget_lane_s16(combine(vdup_lane_s32(sums, 0), vdup_lane_s32(sums, 1)), 0);
    }
    at_ref = at;
    out_ref = out;
}

// Eight (or a last four) frames of two channels per step, split by vld2 into left and
// right.
// kTaps: the row length when it is known at compile time (the loops then unroll), or 0.
template <int32_t kTaps>
void down_c2(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    for (; at.n < run.limit; at.advance(run), out += 2) {
        const int16_t *hi = down_row(run.table, T, at.k), *lo = hi + T;
        const int16_t *x = run.x + 2 * (at.n - run.offset);
        int32x4_t left_hi = vdupq_n_s32(0), left_lo = vdupq_n_s32(0);
        int32x4_t right_hi = vdupq_n_s32(0), right_lo = vdupq_n_s32(0);
        int32_t j = 0;
        for (; j + 8 <= T; j += 8) {
            const int16x8x2_t s = vld2q_s16(x + 2 * j);
            const int16x8_t h = vld1q_s16(hi + j), l = vld1q_s16(lo + j);
            left_hi = mla8(left_hi, s.val[0], h);
            left_lo = mla8(left_lo, s.val[0], l);
            right_hi = mla8(right_hi, s.val[1], h);
            right_lo = mla8(right_lo, s.val[1], l);
        }
        if (j < T) {  // the last group of four frames
            const int16x4x2_t s = vld2_s16(x + 2 * j);
            const int16x4_t h = vld1_s16(hi + j), l = vld1_s16(lo + j);
            left_hi = vmlal_s16(left_hi, s.val[0], h);
            left_lo = vmlal_s16(left_lo, s.val[0], l);
            right_hi = vmlal_s16(right_hi, s.val[1], h);
            right_lo = vmlal_s16(right_lo, s.val[1], l);
        }
        const int16x4_t y = combine(pair_sum(left_hi, right_hi), pair_sum(left_lo, right_lo));
        const int32_t packed = vget_lane_s32(vreinterpret_s32_s16(y), 0);
        std::memcpy(out, &packed, sizeof packed);
    }
    at_ref = at;
    out_ref = out;
}

}  // namespace

#include "rate/continuous_entries.inc"
#include "rate/continuous_down_entries.inc"

}  // namespace zu::cont::neon

#endif  // ZU_SIMD_NEON
