// NEON main loops of the cubic and linear up-samplers: four 32-bit lanes, two output
// frames of two channels or four of one per step (interp_kernels.h and interp_lanes.h say
// why 32-bit lanes are exact), from the lane operations of lanes_neon.h; and the doubler.
#include "rate/interp/simd/interp_kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

#include "rate/interp/simd/neon/lanes_neon.h"

}  // namespace

#include "rate/interp/simd/cubic_entries.inc"
#include "rate/interp/simd/linear_entries.inc"

// By 2: the midpoint floor((a + b) / 2) is vhadd_s16 exactly; vzip interleaves the
// midpoints with the samples (by samples for one channel, by frames for two).
namespace {

struct Doubler {
    static constexpr int32_t kSamples = 8;
    static void step(const int16_t *a_at, const int16_t *b_at, int32_t channels, int16_t *out) {
        const int16x8_t a = vld1q_s16(a_at);
        const int16x8_t b = vld1q_s16(b_at);
        const int16x8_t mid = vhaddq_s16(a, b);
        if (channels == 1) {
            vst2q_s16(out, (int16x8x2_t{{mid, b}}));
        } else {
            const int32x4x2_t z = vzipq_s32(vreinterpretq_s32_s16(mid), vreinterpretq_s32_s16(b));
            vst1q_s16(out, vreinterpretq_s16_s32(z.val[0]));
            vst1q_s16(out + 8, vreinterpretq_s16_s32(z.val[1]));
        }
    }
};

#include "rate/interp/simd/up2x_lanes.inc"

}  // namespace

int32_t up2x(const int16_t *x, int32_t channels, int32_t frames, int32_t m, int16_t *out) {
    return up2x_lanes<Doubler>(x, channels, frames, m, out);
}

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
