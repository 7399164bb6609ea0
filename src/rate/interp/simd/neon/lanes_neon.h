// NEON's four 32-bit lanes for the up-samplers' vector loops, the block-relative ones
// (interp_neon.cpp) and those of continuous timing (continuous/simd/neon/
// continuous_neon.cpp): the lane operations V (with the widening load, the saturating pack
// and the interleaved stores of the whole-number loops) and a fractional ratio's group of
// outputs (two frames of two channels or four of one) gathered, interpolated and stored
// saturated. interp_lanes.h says why 32-bit lanes are exact; vrshrq_n_s32(x, 10) is
// (x + 512) >> 10 exactly.
//
// Included by such a file after <arm_neon.h>, inside an unnamed namespace, so that every
// file gets its own copy.
#ifndef ZU_RATE_SIMD_LANES_NEON_H
#define ZU_RATE_SIMD_LANES_NEON_H

struct V {
    using T = int32x4_t;
    using H = int16x4_t;  // the four lanes as 16-bit samples
    static constexpr int32_t kLanes = 4;
    static T add(T a, T b) { return vaddq_s32(a, b); }
    static T sub(T a, T b) { return vsubq_s32(a, b); }
    static T mul(T a, T b) { return vmulq_s32(a, b); }
    static T sra1(T a) { return vshrq_n_s32(a, 1); }
    static T round10(T a) { return vrshrq_n_s32(a, 10); }

    static T dup(int32_t v) { return vdupq_n_s32(v); }
    static T widen(H h) { return vmovl_s16(h); }
    static H pack(T y) { return vqmovn_s32(y); }
    static H load_half(const int16_t *p) { return vld1_s16(p); }
    static void store_half(int16_t *p, H h) { vst1_s16(p, h); }

    // Two phases of two frames of two channels or four samples of one, interleaved by
    // frames into eight samples (frames of two channels as 32-bit units).
    template <int32_t C>
    static void interleave2(int16_t *out, H a, H b) {
        if constexpr (C == 1) {
            vst2_s16(out, (int16x4x2_t{{a, b}}));
        } else {
            const int32x2x2_t z = vzip_s32(vreinterpret_s32_s16(a), vreinterpret_s32_s16(b));
            vst1_s16(out, vreinterpret_s16_s32(z.val[0]));
            vst1_s16(out + 4, vreinterpret_s16_s32(z.val[1]));
        }
    }
    // Four phases of one channel, into sixteen samples.
    static constexpr bool interleaves4(int32_t channels) { return channels == 1; }
    template <int32_t C>
    static void interleave4(int16_t *out, const H (&r)[ZU_PHASE_TABLE_SIZE]) {
        vst4_s16(out, (int16x4x4_t{{r[0], r[1], r[2], r[3]}}));
    }
};

#include "rate/interp/simd/interp_lanes.h"

// Outputs a fractional ratio's group has: two channels, one channel.
constexpr int32_t kOutputsC2 = 2, kOutputsC1 = 4;

// ---- Cubic: output k's segment idx[k] has its four points from frame idx[k] - 3 on.

// Four 16-bit samples of each point, phases t (Q10) -> four saturated samples.
inline int16x4_t cubic_of(int16x4_t p0, int16x4_t p1, int16x4_t p2, int16x4_t p3, const int32_t *t) {
    return vqmovn_s32(cubic_lanes<V>(vmovl_s16(p0), vmovl_s16(p1), vmovl_s16(p2),
                                     vmovl_s16(p3), vld1q_s32(t)));
}

// Two channels, two outputs: each output's four frames are one 16-byte load; zipping the
// two loads by frame pairs puts frame k of both outputs side by side.
inline void cubic_group_c2(const int16_t *x, const int32_t (&idx)[2], const int32_t (&ph)[2],
                           int16_t *out) {
    const int32x4_t a = vreinterpretq_s32_s16(vld1q_s16(x + 2 * (idx[0] - 3)));
    const int32x4_t b = vreinterpretq_s32_s16(vld1q_s16(x + 2 * (idx[1] - 3)));
    const int32x4x2_t z = vzipq_s32(a, b);  // frames 0, 1 | frames 2, 3
    const int16x8_t lo = vreinterpretq_s16_s32(z.val[0]);
    const int16x8_t hi = vreinterpretq_s16_s32(z.val[1]);
    const int32_t t[4] = {ph[0], ph[0], ph[1], ph[1]};
    vst1_s16(out, cubic_of(vget_low_s16(lo), vget_high_s16(lo), vget_low_s16(hi),
                           vget_high_s16(hi), t));
}

// One channel, four outputs: four loads of four samples, transposed by vld4.
inline void cubic_group_c1(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                           int16_t *out) {
    int16x4x4_t s = {};
    s = vld4_lane_s16(x + idx[0] - 3, s, 0);
    s = vld4_lane_s16(x + idx[1] - 3, s, 1);
    s = vld4_lane_s16(x + idx[2] - 3, s, 2);
    s = vld4_lane_s16(x + idx[3] - 3, s, 3);
    vst1_s16(out, cubic_of(s.val[0], s.val[1], s.val[2], s.val[3], ph));
}

// ---- Linear: output k's interval idx[k] runs from frame idx[k] - 1 to frame idx[k].

// Two channels, two outputs: each output's two frames are one 8-byte load; zipping the two
// loads by frames puts the left ends of both outputs side by side, and the right ends.
inline void linear_group_c2(const int16_t *x, const int32_t (&idx)[2], const int32_t (&ph)[2],
                            int16_t *out) {
    const int32x2_t a = vreinterpret_s32_s16(vld1_s16(x + 2 * (idx[0] - 1)));
    const int32x2_t b = vreinterpret_s32_s16(vld1_s16(x + 2 * (idx[1] - 1)));
    const int32x2x2_t z = vzip_s32(a, b);  // left frames of both | right frames of both
    const int32_t t[4] = {ph[0], ph[0], ph[1], ph[1]};
    vst1_s16(out, lerp_half<V>(vreinterpret_s16_s32(z.val[0]), vreinterpret_s16_s32(z.val[1]), vld1q_s32(t)));
}

// One channel, four outputs: four loads of two samples, transposed by vld2.
inline void linear_group_c1(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                            int16_t *out) {
    int16x4x2_t s = {};
    s = vld2_lane_s16(x + idx[0] - 1, s, 0);
    s = vld2_lane_s16(x + idx[1] - 1, s, 1);
    s = vld2_lane_s16(x + idx[2] - 1, s, 2);
    s = vld2_lane_s16(x + idx[3] - 1, s, 3);
    vst1_s16(out, lerp_half<V>(s.val[0], s.val[1], vld1q_s32(ph)));
}

#endif
