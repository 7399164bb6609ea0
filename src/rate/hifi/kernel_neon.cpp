// The inner product with NEON (8 taps a step): widening multiply-accumulate of the
// samples with the hi and the lo halves into 32-bit lanes (see kernel.h for the bound).
#include "rate/hifi/coefficients.h"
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
    static int32_t sum(Acc acc) {
        const int32x2_t s = vadd_s32(vget_low_s32(acc), vget_high_s32(acc));
        return vget_lane_s32(vpadd_s32(s, s), 0);
    }
};
#include "rate/hifi/kernel_lanes.inc"

}  // namespace zu::hifi::neon

namespace zu::hifi {

void frame_neon(const int16_t *x, int32_t chanStride, int32_t channels, const int16_t *row,
                int32_t stride, int64_t *acc) {
    neon::frame_with(x, chanStride, channels, row, stride, acc);
}

}  // namespace zu::hifi
#endif
