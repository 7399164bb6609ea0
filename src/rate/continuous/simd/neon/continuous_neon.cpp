// NEON main loops of the continuous converter: the up-samplers in four 32-bit lanes (two
// output frames of two channels or four of one), the down-sampler's dot products with
// vmlal_s16 into 32-bit lanes (interp_lanes.h says why 32-bit lanes are exact for the
// interpolators, continuous.h why the dot products' 32-bit sums are; integer sums are the
// same in any order). vrshrq_n_s32(x, 10) is (x + 512) >> 10 exactly.
#include "rate/continuous/simd/continuous_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

#include <cstring>

namespace zu::cont::neon {
namespace {

#include "rate/interp/simd/neon/lanes_neon.h"

// ---- Down-sampling: 16-bit tap parts times samples with vmlal_s16 into 32-bit lanes
// (continuous.h bounds the sums and says how they combine).

inline int32x2_t pair_sum(int32x4_t a, int32x4_t b) {  // the lanes of a and of b, added
    const int32x2_t ha = vadd_s32(vget_low_s32(a), vget_high_s32(a));
    const int32x2_t hb = vadd_s32(vget_low_s32(b), vget_high_s32(b));
    return vpadd_s32(ha, hb);
}

// (sum_hi + (sum_lo >> 8) + 2^13) >> 14 in 32-bit lanes, saturated to 16 bits.
inline int16x4_t combine(int32x2_t sum_hi, int32x2_t sum_lo) {
    const int32x2_t q = vadd_s32(sum_hi, vshr_n_s32(sum_lo, kTapShift));
    const int32x2_t y = vshr_n_s32(vadd_s32(q, vdup_n_s32(kHalfUnit)), kTapFraction - kTapShift);
    return vqmovn_s32(vcombine_s32(y, y));
}

inline int32x4_t mla8(int32x4_t acc, int16x8_t s, int16x8_t t) {
    acc = vmlal_s16(acc, vget_low_s16(s), vget_low_s16(t));
    return vmlal_s16(acc, vget_high_s16(s), vget_high_s16(t));
}

// The lanes of the one-channel loop (down_lanes.h): vmlal_s16 products in four 32-bit
// sums.
struct D {
    using Sum = int32x4_t;
    using S8 = int16x8_t;
    using S4 = int16x4_t;
    static Sum zero() { return vdupq_n_s32(0); }
    static S8 load8(const int16_t *p) { return vld1q_s16(p); }
    static S4 load4(const int16_t *p) { return vld1_s16(p); }
    static Sum dot8(Sum acc, S8 s, S8 t) { return mla8(acc, s, t); }
    static Sum dot4(Sum acc, S4 s, S4 t) { return vmlal_s16(acc, s, t); }
    static int16_t finish(Sum hi, Sum lo) {
        const int32x2_t sums = pair_sum(hi, lo);  // hi lo
        return vget_lane_s16(combine(vdup_lane_s32(sums, 0), vdup_lane_s32(sums, 1)), 0);
    }
};

#include "rate/continuous/simd/down_lanes.h"

template <int32_t kTaps>
void down_c1(const PolyphaseRun &run, FramePhase &at, int16_t *&out) {
    down_c1_lanes<D, kTaps>(run, at, out);
}

// Eight (or a last four) frames of two channels per step, split by vld2 into left and
// right.
// kTaps: the row length when it is known at compile time (the loops then unroll), or 0.
template <int32_t kTaps>
void down_c2(const PolyphaseRun &ref, FramePhase &at_ref, int16_t *&out_ref) {
    // Local copies (see in_groups in interp/simd/interp_lanes.h); the taps are whole groups of four.
    const PolyphaseRun run = ref;
    FramePhase at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    for (; at.n < run.limit; at.advance(run), out += 2) {
        const int16_t *hi = down_row(run.rows, T, at.k), *lo = hi + T;
        const int16_t *x = run.x + 2 * (at.n - run.offset);
        int32x4_t left_hi = vdupq_n_s32(0), left_lo = vdupq_n_s32(0);
        int32x4_t right_hi = vdupq_n_s32(0), right_lo = vdupq_n_s32(0);
        int32_t j = 0;
        for (; j + 8 <= T; j += 8) {
            const int16x8x2_t s = vld2q_s16(x + 2 * j);
            const int16x8_t h = vld1q_s16(hi + j), l = vld1q_s16(lo + j);
            left_hi = mla8(left_hi, s.val[0], h);
            left_lo = mla8(left_lo, s.val[0], l);
            right_hi = mla8(right_hi, s.val[1], h);
            right_lo = mla8(right_lo, s.val[1], l);
        }
        if (j < T) {  // the last group of four frames
            const int16x4x2_t s = vld2_s16(x + 2 * j);
            const int16x4_t h = vld1_s16(hi + j), l = vld1_s16(lo + j);
            left_hi = vmlal_s16(left_hi, s.val[0], h);
            left_lo = vmlal_s16(left_lo, s.val[0], l);
            right_hi = vmlal_s16(right_hi, s.val[1], h);
            right_lo = vmlal_s16(right_lo, s.val[1], l);
        }
        const int16x4_t y = combine(pair_sum(left_hi, right_hi), pair_sum(left_lo, right_lo));
        const int32_t packed = vget_lane_s32(vreinterpret_s32_s16(y), 0);
        std::memcpy(out, &packed, sizeof packed);
    }
    at_ref = at;
    out_ref = out;
}

}  // namespace

#include "rate/continuous/simd/up_entries.inc"
#include "rate/continuous/simd/down_entries.inc"

}  // namespace zu::cont::neon

#endif  // ZU_SIMD_NEON
