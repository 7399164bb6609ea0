// The kernel with NEON (8 taps a step): widening multiply-accumulate of the samples with
// the hi and the lo halves into 32-bit lanes (see kernel.h for the bound).
#include "fixed_point.h"
#include "rate/hifi/coefficients.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>

namespace zu::hifi::neon {

struct LanesType {
    static constexpr int32_t kWidth = 8;
    using Vec = int16x8_t;
    using Acc = int32x4_t;
    static Vec load(const int16_t *p) { return vld1q_s16(p); }
    static Acc zero() { return vdupq_n_s32(0); }
    static Acc madd(Acc acc, Vec x, Vec c) {
        acc = vmlal_s16(acc, vget_low_s16(x), vget_low_s16(c));
        return vmlal_s16(acc, vget_high_s16(x), vget_high_s16(c));
    }
    static Acc add(Acc a, Acc b) { return vaddq_s32(a, b); }
    static int64_t total(Acc h, Acc l, int lo_bits) {
        const int32x2_t hl = vpadd_s32(vadd_s32(vget_low_s32(h), vget_high_s32(h)),
                                       vadd_s32(vget_low_s32(l), vget_high_s32(l)));
        return int64_t{vget_lane_s32(hl, 0)} * (int64_t{1} << lo_bits) + vget_lane_s32(hl, 1);
    }
    using Wide = int64x2_t;
    static Wide wide_zero() { return vdupq_n_s64(0); }
    static Wide widen_add(Wide w, Acc a) { return vpadalq_s32(w, a); }
    static int64_t wide_total(Wide h, Wide l, int lo_bits) {
        return (vgetq_lane_s64(h, 0) + vgetq_lane_s64(h, 1)) * (int64_t{1} << lo_bits) +
               vgetq_lane_s64(l, 0) + vgetq_lane_s64(l, 1);
    }
};
#include "rate/hifi/kernel_lanes.inc"

}  // namespace zu::hifi::neon

namespace zu::hifi {

void run_neon(const Run &run) { neon::run_with(run); }

}  // namespace zu::hifi
#endif
