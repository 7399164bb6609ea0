// The half-band kernels with NEON (4 outputs a step): the de-interleaving load gives the
// samples of consecutive decimated outputs (2 frames apart), widening multiply-accumulates
// sum them in 64-bit lanes.
#include <cstddef>

#include "rate/hifi/halfband.h"
#include "rate/hifi/halfband_one.h"

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>

namespace zu::hifi::halfband_neon_lanes {

// Supplies the four-lane NEON operations for the loops of halfband_lanes.inc, included after it in
// the same namespace. Samples are loaded as int32, accumulated with the taps in 64-bit lanes, then
// rounded, narrowed and clamped only when stored.
struct LanesType {
    static constexpr int32_t kWidth = 4;
    using Data = int32x4_t;
    struct Acc {
        int64x2_t lo, hi;
    };
    // Reads eight consecutive samples and keeps p[0], p[2], p[4], p[6]; p[7] must be readable too,
    // though it is dropped.
    static Data load_even(const int32_t *p) { return vld2q_s32(p).val[0]; }
    static Data load(const int32_t *p) { return vld1q_s32(p); }
    static Data add(Data a, Data b) { return vaddq_s32(a, b); }
    static Acc zero() { return {vdupq_n_s64(0), vdupq_n_s64(0)}; }
    static Acc madd(Acc acc, Data x, int32_t c) {
        return {vmlal_n_s32(acc.lo, vget_low_s32(x), c), vmlal_n_s32(acc.hi, vget_high_s32(x), c)};
    }
    struct Round {
        int64x2_t half, down;
        int32x4_t low, high;
    };
    // Needs n and bits of at least 1. The 64-bit shift lets bits reach 32; 16 gives -32768 to
    // 32767.
    static Round rounding(int32_t n, int32_t bits) {
        const int32_t top = static_cast<int32_t>((int64_t{1} << (bits - 1)) - 1);
        return {vdupq_n_s64(int64_t{1} << (n - 1)), vdupq_n_s64(-n), vdupq_n_s32(-top - 1), vdupq_n_s32(top)};
    }
    // A negative count makes vshlq shift right arithmetically, so ties go upwards: with n = 2, 6
    // gives 2 and -6 gives -1. Narrowing keeps the low 32 bits and precedes the clamp, so the
    // shifted sum must already fit int32.
    static int32x4_t rounded(const Acc &v, const Round &r) {
        const int32x4_t y = vcombine_s32(vmovn_s64(vshlq_s64(vaddq_s64(v.lo, r.half), r.down)),
                                         vmovn_s64(vshlq_s64(vaddq_s64(v.hi, r.half), r.down)));
        return vminq_s32(vmaxq_s32(y, r.low), r.high);
    }
    static void store(const Acc &v, const Round &r, int32_t *out) { vst1q_s32(out, rounded(v, r)); }
    // Writes eight outputs interleaved, a0 b0 a1 b1 and so on.
    static void store_pairs(const Acc &a, const Acc &b, const Round &r, int32_t *out) {
        int32x4x2_t both;
        both.val[0] = rounded(a, r);
        both.val[1] = rounded(b, r);
        vst2q_s32(out, both);
    }
};
#include "rate/hifi/halfband_lanes.inc"

}  // namespace zu::hifi::halfband_neon_lanes

namespace zu::hifi {

HalfbandKernels halfband_neon() { return {halfband_neon_lanes::decimate, halfband_neon_lanes::interpolate}; }

}  // namespace zu::hifi
#endif
