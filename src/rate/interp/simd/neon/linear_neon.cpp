// NEON main loops of the linear up-samplers: four 32-bit lanes, two output frames of two
// channels or four of one per step (see interp_kernels.h for why 32-bit lanes are exact).
#include "rate/interp/simd/interp_kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

#include "rate/interp/simd/neon/lanes_neon.h"

template <int32_t C>
int32_t multi(const int16_t *x, int32_t frames, int32_t factor, const int32_t *phases,
              int32_t j, int16_t *out) {
    constexpr int32_t kIntervals = C == 1 ? 4 : 2;
    for (; j + kIntervals <= frames; j += kIntervals) {
        const int16x4_t a = vld1_s16(x + C * (j - 1)), b = vld1_s16(x + C * j);
        int16x4_t r[ZU_PHASE_TABLE_SIZE];
        r[0] = a;
        for (int32_t k = 1; k < factor; ++k) r[k] = lerp4(a, b, vdupq_n_s32(phases[k]));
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
            interleave_phases<C, kIntervals>(v, factor, out);
        }
        out += kIntervals * factor * C;
    }
    return j;
}

}  // namespace

#include "rate/interp/simd/linear_entries.inc"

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
