// The kernels with NEON (8 taps a step): widening multiply-accumulate of the samples (or of
// the halves of wider ones) with the hi and the lo halves into 32-bit lanes (see kernel.h
// for the bound).
#include "fixed_point.h"
#include "rate/hifi/coefficients.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"
#include "rate/hifi/sum128.h"

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>

namespace zu::hifi::neon {

struct LanesType {
    static constexpr int32_t kWidth = 8;
    using Vec = int16x8_t;
    using Acc = int32x4_t;
    static Vec load(const int16_t *p) { return vld1q_s16(p); }
    // A sum summed in a loop and read after it: without this, GCC copies it every step.
    static void settle(Acc &a) { asm("" : "+w"(a)); }
    static void settle(Vec &v) { asm("" : "+w"(v)); }
    static Acc zero() { return vdupq_n_s32(0); }
    static Acc madd(Acc acc, Vec x, Vec c) {
        acc = vmlal_s16(acc, vget_low_s16(x), vget_low_s16(c));
        return vmlal_s16(acc, vget_high_s16(x), vget_high_s16(c));
    }
    static int64_t total(Acc h, Acc l, int lo_bits) {
        const int32x2_t hl = vpadd_s32(vadd_s32(vget_low_s32(h), vget_high_s32(h)),
                                       vadd_s32(vget_low_s32(l), vget_high_s32(l)));
        return int64_t{vget_lane_s32(hl, 0)} * (int64_t{1} << lo_bits) + vget_lane_s32(hl, 1);
    }
    // Four sums of h[i] 2^lo_bits + l[i] in two vectors of 64-bit lanes: each h and l
    // summed pairwise into one vector first.
    struct Sums4 {
        int64x2_t a, b;
    };
    static int32x4_t pairs(const Acc *v) {
        return vcombine_s32(vpadd_s32(vadd_s32(vget_low_s32(v[0]), vget_high_s32(v[0])),
                                      vadd_s32(vget_low_s32(v[1]), vget_high_s32(v[1]))),
                            vpadd_s32(vadd_s32(vget_low_s32(v[2]), vget_high_s32(v[2])),
                                      vadd_s32(vget_low_s32(v[3]), vget_high_s32(v[3]))));
    }
    // The lanes of each of four sums added up, in 64-bit lanes.
    static Sums4 parts4(const Acc *v) {
        const int32x4_t s = pairs(v);
        return {vmovl_s32(vget_low_s32(s)), vmovl_s32(vget_high_s32(s))};
    }
    static Sums4 sums4(const Acc *h, const Acc *l, int lo_bits) {
        const Sums4 hs = parts4(h), ls = parts4(l);
        const int64x2_t shift = vdupq_n_s64(lo_bits);
        return {vaddq_s64(vshlq_s64(hs.a, shift), ls.a), vaddq_s64(vshlq_s64(hs.b, shift), ls.b)};
    }
    static Sums4 add4(Sums4 x, Sums4 y) { return {vaddq_s64(x.a, y.a), vaddq_s64(x.b, y.b)}; }
    static void store4(Sums4 s, int64_t *t) {
        vst1q_s64(t, s.a);
        vst1q_s64(t + 2, s.b);
    }
    static void round4(Sums4 s, int round_bits, int16_t *out) {
        // Rounded and shifted (the results fit 32 bits), then saturated to 16.
        const int64x2_t half = vdupq_n_s64(int64_t{1} << (round_bits - 1)), down = vdupq_n_s64(-round_bits);
        const int32x4_t y = vcombine_s32(vmovn_s64(vshlq_s64(vaddq_s64(s.a, half), down)),
                                         vmovn_s64(vshlq_s64(vaddq_s64(s.b, half), down)));
        vst1_s16(out, vqmovn_s32(y));
    }
    using Wide = int64x2_t;
    static Wide wide_zero() { return vdupq_n_s64(0); }
    static Wide widen_add(Wide w, Acc a) { return vpadalq_s32(w, a); }
    static int64_t wide_total(Wide h, Wide l, int lo_bits) {
        return (vgetq_lane_s64(h, 0) + vgetq_lane_s64(h, 1)) * (int64_t{1} << lo_bits) +
               vgetq_lane_s64(l, 0) + vgetq_lane_s64(l, 1);
    }
    static constexpr int32_t kWholeWidth = 4;
    using Whole = int32x4_t;
    struct WholeAcc {
        int64x2_t low, high;
    };
    static Whole whole(const int32_t *c) { return vld1q_s32(c); }
    static WholeAcc whole_zero() { return {vdupq_n_s64(0), vdupq_n_s64(0)}; }
    static WholeAcc whole_madd(WholeAcc a, const int32_t *x, Whole c) {
        const int32x4_t v = vld1q_s32(x);
        return {vmlal_s32(a.low, vget_low_s32(v), vget_low_s32(c)), vmlal_s32(a.high, vget_high_s32(v), vget_high_s32(c))};
    }
    static int64_t whole_total(WholeAcc a) {
        const int64x2_t s = vaddq_s64(a.low, a.high);
        return vgetq_lane_s64(s, 0) + vgetq_lane_s64(s, 1);
    }
};
#include "rate/hifi/kernel_lanes.inc"
#include "rate/hifi/kernel_wide_lanes.inc"
#include "rate/hifi/kernel_whole_lanes.inc"

}  // namespace zu::hifi::neon

namespace zu::hifi {

void run_neon(const Run &run) { neon::run_with(run); }
void run_wide_neon(const Run &run) { neon::run_wide_with(run); }
void run_whole_neon(const Run &run) { neon::run_whole_with(run); }

}  // namespace zu::hifi
#endif
