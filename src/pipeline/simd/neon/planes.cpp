// Plane split and merge for one and two channels with NEON. Narrowing uses the
// saturating narrow (vqmovn), which is sat16 exactly; the structure stores interleave.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::planes::neon {

namespace {

// Eight int32 samples from w, each shifted by count (negative: right) and saturated to int16.
inline int16x8_t narrow8(const int32_t *w, int32x4_t count) {
    const int32x4_t a = vshlq_s32(vld1q_s32(w), count);
    const int32x4_t b = vshlq_s32(vld1q_s32(w + 4), count);
    return vcombine_s16(vqmovn_s32(a), vqmovn_s32(b));
}

}  // namespace

int32_t separate1(const int32_t *work, int16_t *p0, int32_t n, int shift) {
    const int32x4_t count = vdupq_n_s32(-shift);  // a negative count shifts right
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        vst1q_s16(p0 + i, narrow8(work + i, count));
    }
    return i;
}

int32_t separate1_twice(const int32_t *work, int16_t *pairs, int32_t n, int shift) {
    const int32x4_t count = vdupq_n_s32(-shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t v = narrow8(work + i, count);
        const int16x8x2_t twice = {{v, v}};
        vst2q_s16(pairs + 2 * i, twice);
    }
    return i;
}

int32_t double8_down(int16_t *work, int32_t n) {
    for (int32_t b = n - 8; b >= 0; b -= 8) {
        const int16x8_t v = vld1q_s16(work + b);
        const int16x8x2_t twice = {{v, v}};
        vst2q_s16(work + 2 * b, twice);
    }
    return 0;
}

int32_t separate2(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift) {
    const int32x4_t count = vdupq_n_s32(-shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int32x4x2_t a = vld2q_s32(work + 2 * i);
        const int32x4x2_t b = vld2q_s32(work + 2 * i + 8);
        vst1q_s16(p0 + i, vcombine_s16(vqmovn_s32(vshlq_s32(a.val[0], count)),
                                       vqmovn_s32(vshlq_s32(b.val[0], count))));
        vst1q_s16(p1 + i, vcombine_s16(vqmovn_s32(vshlq_s32(a.val[1], count)),
                                       vqmovn_s32(vshlq_s32(b.val[1], count))));
    }
    return i;
}

int32_t merge2_wide(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                           int shift) {
    const int32x4_t count = vdupq_n_s32(shift);
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        int32x4x2_t w;
        w.val[0] = vshlq_s32(vmovl_s16(vld1_s16(p0 + j)), count);
        w.val[1] = vshlq_s32(vmovl_s16(vld1_s16(p1 + j)), count);
        vst2q_s32(work + 2 * j, w);
    }
    return j;
}

}  // namespace zu::planes::neon

#endif  // ZU_SIMD_NEON
