// Mono mix with NEON: the lanes for the loops of mono_mix_loops.inc. vmull_s32 forms the
// exact 64-bit product of v and a gain; an arithmetic shift right by 23 - s is
// floor(x gain / 2^23) with x = v << s, and vmovn_s64 keeps its low 32 bits. The terms add
// in 32 bits, then the arithmetic shift by s and vqmovn_s32, which is sat16 exactly. Gains
// that are powers of two take 32-bit shifts for the terms instead of the products.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

struct Lanes {
    static constexpr int32_t kStep = 8;
    int32x2_t g0, g1;
    int64x2_t down;   // -(23 - s): a negative count shifts right
    int32x4_t shift;  // -s
    int32x4_t up, down0, down1;  // the shift form: s, -down0, -down1
    int16x8_t down0_16, down1_16;  // the 16-bit lanes' shift form: -down0, -down1

    explicit Lanes(const MonoGains &m)
        : g0(vdup_n_s32(m.g0_q23)), g1(vdup_n_s32(m.g1_q23)),
          down(vdupq_n_s64(-(23 - m.shift))), shift(vdupq_n_s32(-m.shift)),
          up(vdupq_n_s32(m.shift)), down0(vdupq_n_s32(-m.down0)), down1(vdupq_n_s32(-m.down1)),
          down0_16(vdupq_n_s16(static_cast<int16_t>(-m.down0))),
          down1_16(vdupq_n_s16(static_cast<int16_t>(-m.down1))) {}

    static int16x8_t load16(const int16_t *v) { return vld1q_s16(v); }
    static int32x4_t load32(const int32_t *x) { return vld1q_s32(x); }
    static void store16(int16_t *out, int16x8_t y) { vst1q_s16(out, y); }
    static int32x4_t low32(int16x8_t s) { return vmovl_s16(vget_low_s16(s)); }
    static int32x4_t high32(int16x8_t s) { return vmovl_s16(vget_high_s16(s)); }
    static int16x8_t pack(int32x4_t a, int32x4_t b) { return vcombine_s16(vqmovn_s32(a), vqmovn_s32(b)); }
    int32x4_t narrowed(int32x4_t x) const { return vmovl_s16(vqmovn_s32(vshlq_s32(x, shift))); }

    int32x2_t terms(int32x2_t v) const {
        const int32x2_t t0 = vmovn_s64(vshlq_s64(vmull_s32(v, g0), down));
        const int32x2_t t1 = vmovn_s64(vshlq_s64(vmull_s32(v, g1), down));
        return vadd_s32(t0, t1);
    }
    int32x4_t mix(int32x4_t v) const {
        const int32x4_t sum = vcombine_s32(terms(vget_low_s32(v)), terms(vget_high_s32(v)));
        return vshlq_s32(sum, shift);
    }
    int32x4_t mix_shifts(int32x4_t v) const {
        const int32x4_t x = vshlq_s32(v, up);
        return vshlq_s32(vaddq_s32(vshlq_s32(x, down0), vshlq_s32(x, down1)), shift);
    }
    int16x8_t mix_halves(int16x8_t s) const {
        return vaddq_s16(vshlq_s16(s, down0_16), vshlq_s16(s, down1_16));
    }
};

}  // namespace

#include "pipeline/simd/mono_mix_loops.inc"

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
