// NEON main loops of the cubic up-samplers: four 32-bit lanes, two output frames of two
// channels or four of one channel per step (see interp_lanes.h for why 32-bit lanes are
// exact).
#include "rate/interp/simd/interp_kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

#include "rate/interp/simd/neon/lanes_neon.h"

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
            interleave_phases<C, kSegments>(v, factor, out);
        }
        out += kSegments * factor * C;
    }
    return g;
}

}  // namespace

#include "rate/interp/simd/cubic_entries.inc"

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
