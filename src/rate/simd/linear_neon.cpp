// NEON main loops of the linear up-samplers: four 32-bit lanes, two output frames of two
// channels or four of one per step (see linear_vector.h for why 32-bit lanes are exact).
#include "rate/simd/linear_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

// a + ((t (b - a) + 512) >> 10) in four lanes, saturated to four int16.
inline int16x4_t lerp(int16x4_t a, int16x4_t b, int32x4_t t) {
    const int32x4_t d = vmulq_s32(vsubl_s16(b, a), t);
    return vqmovn_s32(vaddq_s32(vmovl_s16(a), vrshrq_n_s32(d, 10)));
}

inline int32x4_t lanes(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t v[4] = {a, b, c, d};
    return vld1q_s32(v);
}

void fractional_c2(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    for (;;) {
        interp::FracGrid g = grid;
        const int32_t i0 = g.index, t0 = g.phase_q10;
        g.advance();
        const int32_t i1 = g.index, t1 = g.phase_q10;
        if (i1 >= frames) break;
        g.advance();
        grid = g;
        // Each output's two frames are one 8-byte load; zipping two loads by frames puts
        // the left ends of both outputs side by side, and the right ends.
        const int32x2x2_t z = vzip_s32(vreinterpret_s32_s16(vld1_s16(x + 2 * (i0 - 1))),
                                       vreinterpret_s32_s16(vld1_s16(x + 2 * (i1 - 1))));
        vst1_s16(out, lerp(vreinterpret_s16_s32(z.val[0]), vreinterpret_s16_s32(z.val[1]),
                           lanes(t0, t0, t1, t1)));
        out += 4;
    }
}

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
        int16x4x2_t s = {};
        s = vld2_lane_s16(x + idx[0] - 1, s, 0);
        s = vld2_lane_s16(x + idx[1] - 1, s, 1);
        s = vld2_lane_s16(x + idx[2] - 1, s, 2);
        s = vld2_lane_s16(x + idx[3] - 1, s, 3);
        vst1_s16(out, lerp(s.val[0], s.val[1], lanes(ph[0], ph[1], ph[2], ph[3])));
        out += 4;
    }
}

template <int32_t C>
int32_t multi(const int16_t *x, int32_t frames, int32_t factor, const int32_t *phases,
              int32_t j, int16_t *out) {
    constexpr int32_t kIntervals = C == 1 ? 4 : 2;
    for (; j + kIntervals <= frames; j += kIntervals) {
        const int16x4_t a = vld1_s16(x + C * (j - 1)), b = vld1_s16(x + C * j);
        int16x4_t r[ZU_PHASE_TABLE_SIZE];
        r[0] = a;
        for (int32_t k = 1; k < factor; ++k) r[k] = lerp(a, b, vdupq_n_s32(phases[k]));
        if (C == 1 && factor == 2) {
            vst2_s16(out, (int16x4x2_t{{r[0], r[1]}}));
        } else if (C == 2 && factor == 2) {
            // Frames interleave as 32-bit units, stored as int16 (the output is only 2-aligned).
            const int32x2x2_t z = vzip_s32(vreinterpret_s32_s16(r[0]), vreinterpret_s32_s16(r[1]));
            vst1_s16(out, vreinterpret_s16_s32(z.val[0]));
            vst1_s16(out + 4, vreinterpret_s16_s32(z.val[1]));
        } else {
            int16_t v[ZU_PHASE_TABLE_SIZE][4];
            for (int32_t k = 0; k < factor; ++k) vst1_s16(v[k], r[k]);
            for (int32_t i = 0; i < kIntervals; ++i) {
                for (int32_t k = 0; k < factor; ++k) {
                    for (int32_t c = 0; c < C; ++c) out[(i * factor + k) * C + c] = v[k][i * C + c];
                }
            }
        }
        out += kIntervals * factor * C;
    }
    return j;
}

}  // namespace

void linear_fractional(const int16_t *x, int32_t channels, int32_t frames,
                       interp::FracGrid &grid, int16_t *&out) {
    if (channels == 2) {
        fractional_c2(x, frames, grid, out);
    } else if (channels == 1) {
        fractional_c1(x, frames, grid, out);
    }
}

int32_t linear_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                     const int32_t *phases_q10, int32_t first, int16_t *out) {
    if (channels == 1) return multi<1>(x, frames, factor, phases_q10, first, out);
    if (channels == 2) return multi<2>(x, frames, factor, phases_q10, first, out);
    return first;
}

// By 2: the midpoint floor((a + b) / 2) is vhadd_s16 exactly; vzip interleaves the
// midpoints with the samples (by samples for one channel, by frames for two).
int32_t up2x(const int16_t *x, int32_t channels, int32_t frames, int32_t m, int16_t *out) {
    if (channels != 1 && channels != 2) return m;
    const int32_t per_step = 8 / channels;
    for (; m + per_step <= frames; m += per_step) {
        const int16x8_t a = vld1q_s16(x + channels * (m - 1));
        const int16x8_t b = vld1q_s16(x + channels * m);
        const int16x8_t mid = vhaddq_s16(a, b);
        if (channels == 1) {
            vst2q_s16(out, (int16x8x2_t{{mid, b}}));
        } else {
            const int32x4x2_t z = vzipq_s32(vreinterpretq_s32_s16(mid), vreinterpretq_s32_s16(b));
            vst1q_s16(out, vreinterpretq_s16_s32(z.val[0]));
            vst1q_s16(out + 8, vreinterpretq_s16_s32(z.val[1]));
        }
        out += 16;
    }
    return m;
}

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
