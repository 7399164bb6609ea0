// Mono mix with NEON. vmull_s32 forms the exact 64-bit product of v and a gain; an
// arithmetic shift right by 23 - s is floor(x gain / 2^23) with x = v << s, and vmovn_s64
// keeps its low 32 bits. The terms add in 32 bits, then the arithmetic shift by s and
// vqmovn_s32, which is sat16 exactly. Gains that are powers of two take 32-bit shifts for
// the terms instead of the products.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

struct Lanes {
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
    int16x8_t mix_halves(int16x8_t s) const {
        return vaddq_s16(vshlq_s16(s, down0_16), vshlq_s16(s, down1_16));
    }

    int32x2_t terms(int32x2_t v) const {
        const int32x2_t t0 = vmovn_s64(vshlq_s64(vmull_s32(v, g0), down));
        const int32x2_t t1 = vmovn_s64(vshlq_s64(vmull_s32(v, g1), down));
        return vadd_s32(t0, t1);
    }
    // Four samples (int32 lanes holding 16-bit values) -> four results.
    int16x4_t mix(int32x4_t v) const {
        const int32x4_t sum = vcombine_s32(terms(vget_low_s32(v)), terms(vget_high_s32(v)));
        return vqmovn_s32(vshlq_s32(sum, shift));
    }
    // Gains that are powers of two: x = v << s, terms x >> down0 and x >> down1.
    int16x4_t mix_shifts(int32x4_t v) const {
        const int32x4_t x = vshlq_s32(v, up);
        return vqmovn_s32(vshlq_s32(vaddq_s32(vshlq_s32(x, down0), vshlq_s32(x, down1)), shift));
    }
};

template <bool Shifts>
int32_t plane_run(const Lanes &lanes, const int16_t *v, int32_t n, int16_t *out) {
    const auto mix = [&](int32x4_t s) { return Shifts ? lanes.mix_shifts(s) : lanes.mix(s); };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t s = vld1q_s16(v + i);
        const int16x4_t a = mix(vmovl_s16(vget_low_s16(s)));
        const int16x4_t b = mix(vmovl_s16(vget_high_s16(s)));
        vst1q_s16(out + i, vcombine_s16(a, b));
    }
    return i;
}

// Over the same memory, each step reads its 32 bytes before writing 16 bytes at half the
// offset, which never reaches samples still to be read.
template <bool Shifts>
int32_t wide_run(const Lanes &lanes, const int32_t *x, int32_t n, int16_t *out) {
    const auto mix = [&](int32x4_t s) { return Shifts ? lanes.mix_shifts(s) : lanes.mix(s); };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x4_t va = vqmovn_s32(vshlq_s32(vld1q_s32(x + i), lanes.shift));
        const int16x4_t vb = vqmovn_s32(vshlq_s32(vld1q_s32(x + i + 4), lanes.shift));
        const int16x4_t a = mix(vmovl_s16(va));
        const int16x4_t b = mix(vmovl_s16(vb));
        vst1q_s16(out + i, vcombine_s16(a, b));
    }
    return i;
}

// 16-bit input with both term shifts at least 1: eight samples in 16-bit lanes.
int32_t plane_halves(const Lanes &lanes, const int16_t *v, int32_t n, int16_t *out) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) vst1q_s16(out + i, lanes.mix_halves(vld1q_s16(v + i)));
    return i;
}

// The same from int32 samples: the saturating narrow is the narrowing (s = 0).
int32_t wide_halves(const Lanes &lanes, const int32_t *x, int32_t n, int16_t *out) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t s = vcombine_s16(vqmovn_s32(vld1q_s32(x + i)), vqmovn_s32(vld1q_s32(x + i + 4)));
        vst1q_s16(out + i, lanes.mix_halves(s));
    }
    return i;
}

}  // namespace

#include "pipeline/simd/mono_mix_entries.inc"

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
