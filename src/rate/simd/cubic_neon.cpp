// NEON main loops of the cubic up-samplers: four 32-bit lanes, two output frames of two
// channels or four of one channel per step (see cubic_lanes.h for why 32-bit lanes are
// exact). vrshrq_n_s32(x, 10) is (x + 512) >> 10 exactly.
#include "rate/simd/cubic_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

struct V {
    using T = int32x4_t;
    static T add(T a, T b) { return vaddq_s32(a, b); }
    static T sub(T a, T b) { return vsubq_s32(a, b); }
    static T mul(T a, T b) { return vmulq_s32(a, b); }
    static T sra1(T a) { return vshrq_n_s32(a, 1); }
    static T round10(T a) { return vrshrq_n_s32(a, 10); }
};

#include "rate/simd/cubic_lanes.h"

inline int16x4_t eval(int32x4_t p0, int32x4_t p1, int32x4_t p2, int32x4_t p3, int32x4_t t) {
    return vqmovn_s32(cubic_lanes<V>(p0, p1, p2, p3, t, V::round10(V::mul(t, t))));
}

inline int32x4_t phases(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t v[4] = {a, b, c, d};
    return vld1q_s32(v);
}

// Two channels, two outputs: each output's four frames are one 16-byte load; zipping the
// two loads by frame pairs puts frame k of both outputs side by side.
void fractional_c2(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    for (;;) {
        interp::FracGrid g = grid;
        const int32_t i0 = g.index, t0 = g.phase_q10;
        g.advance();
        const int32_t i1 = g.index, t1 = g.phase_q10;
        if (i1 >= frames) break;
        g.advance();
        grid = g;
        const int32x4_t a = vreinterpretq_s32_s16(vld1q_s16(x + 2 * (i0 - 3)));
        const int32x4_t b = vreinterpretq_s32_s16(vld1q_s16(x + 2 * (i1 - 3)));
        const int32x4x2_t z = vzipq_s32(a, b);  // frames 0, 1 | frames 2, 3
        const int16x8_t lo = vreinterpretq_s16_s32(z.val[0]);
        const int16x8_t hi = vreinterpretq_s16_s32(z.val[1]);
        const int16x4_t y = eval(vmovl_s16(vget_low_s16(lo)), vmovl_s16(vget_high_s16(lo)),
                                 vmovl_s16(vget_low_s16(hi)), vmovl_s16(vget_high_s16(hi)),
                                 phases(t0, t0, t1, t1));
        vst1_s16(out, y);
        out += 4;
    }
}

// One channel, four outputs: four loads of four samples, transposed by vld4.
void fractional_c1(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    for (;;) {
        interp::FracGrid g = grid;
        int32_t idx[4], ph[4];
        for (int k = 0; k < 4; ++k) {
            idx[k] = g.index;
            ph[k] = g.phase_q10;
            g.advance();
        }
        if (idx[3] >= frames) break;
        grid = g;
        int16x4x4_t s = {};
        s = vld4_lane_s16(x + idx[0] - 3, s, 0);
        s = vld4_lane_s16(x + idx[1] - 3, s, 1);
        s = vld4_lane_s16(x + idx[2] - 3, s, 2);
        s = vld4_lane_s16(x + idx[3] - 3, s, 3);
        const int16x4_t y = eval(vmovl_s16(s.val[0]), vmovl_s16(s.val[1]), vmovl_s16(s.val[2]),
                                 vmovl_s16(s.val[3]), phases(ph[0], ph[1], ph[2], ph[3]));
        vst1_s16(out, y);
        out += 4;
    }
}

// Whole-number factor N: four segments of one channel or two of two channels per step,
// their four points four overlapping loads; vst2/vst3/vst4 interleave output k of every
// segment into the output order.
template <int32_t C>
int32_t multi(const int16_t *x, int32_t frames, int32_t factor, const CubicPhase *phases,
              int32_t g, int16_t *out) {
    constexpr int32_t kSegments = C == 1 ? 4 : 2;
    for (; g + kSegments <= frames; g += kSegments) {
        const int32x4_t p0 = vmovl_s16(vld1_s16(x + C * (g - 3)));
        const int32x4_t p1 = vmovl_s16(vld1_s16(x + C * (g - 2)));
        const int32x4_t p2 = vmovl_s16(vld1_s16(x + C * (g - 1)));
        const int32x4_t p3 = vmovl_s16(vld1_s16(x + C * g));
        const CubicCoeffs<V> seg = cubic_coeffs<V>(p0, p1, p2, p3);
        int16x4_t r[ZU_PHASE_TABLE_SIZE];
        r[0] = vld1_s16(x + C * (g - 2));  // phase 0: the segment's first point itself
        for (int32_t k = 1; k < factor; ++k) {
            r[k] = vqmovn_s32(cubic_at<V>(seg, vdupq_n_s32(phases[k].t_q10),
                                          vdupq_n_s32(phases[k].t2_q10)));
        }
        if (C == 1 && factor == 2) {
            vst2_s16(out, (int16x4x2_t{{r[0], r[1]}}));
        } else if (C == 1 && factor == 4) {
            vst4_s16(out, (int16x4x4_t{{r[0], r[1], r[2], r[3]}}));
        } else if (C == 2 && factor == 2) {
            // Frames interleave as 32-bit units, stored as int16 (the output is only 2-aligned).
            const int32x2x2_t z = vzip_s32(vreinterpret_s32_s16(r[0]), vreinterpret_s32_s16(r[1]));
            vst1_s16(out, vreinterpret_s16_s32(z.val[0]));
            vst1_s16(out + 4, vreinterpret_s16_s32(z.val[1]));
        } else {
            int16_t v[ZU_PHASE_TABLE_SIZE][4];
            for (int32_t k = 0; k < factor; ++k) vst1_s16(v[k], r[k]);
            for (int32_t i = 0; i < kSegments; ++i) {
                for (int32_t k = 0; k < factor; ++k) {
                    for (int32_t c = 0; c < C; ++c) out[(i * factor + k) * C + c] = v[k][i * C + c];
                }
            }
        }
        out += kSegments * factor * C;
    }
    return g;
}

}  // namespace

int32_t cubic_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                    const CubicPhase *phases, int32_t first, int16_t *out) {
    if (channels == 1) return multi<1>(x, frames, factor, phases, first, out);
    if (channels == 2) return multi<2>(x, frames, factor, phases, first, out);
    return first;
}

void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out) {
    if (channels == 2) {
        fractional_c2(x, frames, grid, out);
    } else if (channels == 1) {
        fractional_c1(x, frames, grid, out);
    }
}

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
