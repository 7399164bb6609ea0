// The sample fetch with NEON: the structure loads take the byte planes of 24-bit
// samples apart.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::fetch::neon {

int32_t widen16(const uint8_t *b, int32_t *dst, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t x = vreinterpretq_s16_u8(vld1q_u8(b + 2 * i));
        vst1q_s32(dst + i, vmovl_s16(vget_low_s16(x)));
        vst1q_s32(dst + i + 4, vmovl_s16(vget_high_s16(x)));
    }
    return i;
}

// 16 samples of 3 bytes: the three byte planes come apart in one load.
int32_t widen24(const uint8_t *b, int32_t *dst, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8x16x3_t x = vld3q_u8(b + 3 * i);
        // low 16 bits: byte 0 and byte 1; high 16 bits: byte 2 sign-extended.
        const uint8x16x2_t lo = vzipq_u8(x.val[0], x.val[1]);
        const int16x8_t hi0 = vmovl_s8(vget_low_s8(vreinterpretq_s8_u8(x.val[2])));
        const int16x8_t hi1 = vmovl_s8(vget_high_s8(vreinterpretq_s8_u8(x.val[2])));
        const int16x8x2_t w0 = vzipq_s16(vreinterpretq_s16_u8(lo.val[0]), hi0);
        const int16x8x2_t w1 = vzipq_s16(vreinterpretq_s16_u8(lo.val[1]), hi1);
        vst1q_s32(dst + i, vreinterpretq_s32_s16(w0.val[0]));
        vst1q_s32(dst + i + 4, vreinterpretq_s32_s16(w0.val[1]));
        vst1q_s32(dst + i + 8, vreinterpretq_s32_s16(w1.val[0]));
        vst1q_s32(dst + i + 12, vreinterpretq_s32_s16(w1.val[1]));
    }
    return i;
}

int32_t narrow24(const uint8_t *b, int16_t *dst, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8x16x3_t x = vld3q_u8(b + 3 * i);
        const uint8x16x2_t top = {{x.val[1], x.val[2]}};
        vst2q_u8(reinterpret_cast<uint8_t *>(dst + i), top);
    }
    return i;
}

int32_t narrow32(const uint8_t *b, int16_t *dst, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int32x4_t x = vreinterpretq_s32_u8(vld1q_u8(b + 4 * i));
        const int32x4_t y = vreinterpretq_s32_u8(vld1q_u8(b + 4 * i + 16));
        vst1q_s16(dst + i, vcombine_s16(vshrn_n_s32(x, 16), vshrn_n_s32(y, 16)));
    }
    return i;
}

}  // namespace zu::fetch::neon

#endif  // ZU_SIMD_NEON
