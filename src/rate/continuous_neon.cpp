// NEON main loops of the continuous converter: the up-samplers in four 32-bit lanes (two
// output frames of two channels or four of one), the down-sampler's dot products with
// vmlal_s32, exact 64-bit products accumulated in 64-bit lanes (continuous_lanes.h says
// why 32-bit lanes are exact for the interpolators; the dot products add exact 64-bit
// products, in any order the same sum). vrshrq_n_s32(x, 10) is (x + 512) >> 10 exactly.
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

inline int64_t lane_sum(int64x2_t acc) { return vgetq_lane_s64(acc, 0) + vgetq_lane_s64(acc, 1); }

inline int16_t finish(int64_t sum) { return sat16(wrap32(round_shift(sum, 30))); }

void down_c1(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = run.taps;
    for (; at.n < run.limit; at.advance(run), ++out) {
        const int32_t *c = run.table + at.k * T;
        const int16_t *x = run.x + (at.n - run.offset);
        int64x2_t acc = vdupq_n_s64(0);
        int32_t j = 0;
        for (; j + 4 <= T; j += 4) {
            const int32x4_t s = vmovl_s16(vld1_s16(x + j));
            const int32x4_t cv = vld1q_s32(c + j);
            acc = vmlal_s32(acc, vget_low_s32(s), vget_low_s32(cv));
            acc = vmlal_s32(acc, vget_high_s32(s), vget_high_s32(cv));
        }
        const int64_t sum = lane_sum(acc);
        *out = finish(sum);
    }
    at_ref = at;
    out_ref = out;
}

// Four frames of two channels per step, split by vld2 into left and right.
void down_c2(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = run.taps;
    for (; at.n < run.limit; at.advance(run), out += 2) {
        const int32_t *c = run.table + at.k * T;
        const int16_t *x = run.x + 2 * (at.n - run.offset);
        int64x2_t left = vdupq_n_s64(0), right = vdupq_n_s64(0);
        int32_t j = 0;
        for (; j + 4 <= T; j += 4) {
            const int16x4x2_t s = vld2_s16(x + 2 * j);
            const int32x4_t l = vmovl_s16(s.val[0]), r = vmovl_s16(s.val[1]);
            const int32x4_t cv = vld1q_s32(c + j);
            left = vmlal_s32(left, vget_low_s32(l), vget_low_s32(cv));
            left = vmlal_s32(left, vget_high_s32(l), vget_high_s32(cv));
            right = vmlal_s32(right, vget_low_s32(r), vget_low_s32(cv));
            right = vmlal_s32(right, vget_high_s32(r), vget_high_s32(cv));
        }
        // Both sums side by side, rounded and narrowed by 2^30, then saturated.
        const int64x2_t sums = vcombine_s64(vadd_s64(vget_low_s64(left), vget_high_s64(left)),
                                            vadd_s64(vget_low_s64(right), vget_high_s64(right)));
        const int16x4_t y = vqmovn_s32(vcombine_s32(vrshrn_n_s64(sums, 30), vdup_n_s32(0)));
        const int32_t packed = vget_lane_s32(vreinterpret_s32_s16(y), 0);
        std::memcpy(out, &packed, sizeof packed);
    }
    at_ref = at;
    out_ref = out;
}

}  // namespace

void cubic(const int16_t *x, int32_t channels, int32_t frames, GridCursor &grid, int16_t *&out) {
    if (channels == 2) {
        cubic_c2(x, frames, grid, out);
    } else if (channels == 1) {
        cubic_c1(x, frames, grid, out);
    }
}

void linear(const int16_t *x, int32_t channels, int32_t frames, GridCursor &grid, int16_t *&out) {
    if (channels == 2) {
        linear_c2(x, frames, grid, out);
    } else if (channels == 1) {
        linear_c1(x, frames, grid, out);
    }
}

void down(const DownRun &run, Place &at, int16_t *&out) {
    if (run.channels == 2) {
        down_c2(run, at, out);
    } else if (run.channels == 1) {
        down_c1(run, at, out);
    }
}

}  // namespace zu::cont::neon

#endif  // ZU_SIMD_NEON
