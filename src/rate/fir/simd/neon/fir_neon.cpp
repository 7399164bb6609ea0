// NEON FIR runs. One channel: four pair sums per step (vaddl_s16 widens while it adds),
// vmull_s32 for the exact 64-bit products. Two channels: two taps per step, the left and
// right sums of a tap side by side times the tap's coefficient (vmull_n_s32), so that
// each 64-bit accumulator lane is one channel. vrsraq_n_s64(acc, x, 30) adds
// (x + 2^29) >> 30, the plain kernel's rounded term, and the low halves of the 64-bit sums
// are the plain kernel's 32-bit sums. The centre is pair 0 with its left sample set to 0;
// taps beyond the last whole group take the plain terms.
#include "rate/fir/simd/fir_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

#include "rate/fir/kernel.h"

namespace zu::kernel::neon {
namespace {

#include "rate/fir/simd/fir_lanes.h"

inline int32_t low32(int64_t v) { return wrap32(v); }

struct Mono : PlainTaps<1> {
    static constexpr int32_t kTaps = 4;
    static constexpr int32_t kChannels = 1;
    int64x2_t acc = vdupq_n_s64(0);

    void group(const int32_t *c, const int16_t *x, int32_t p, int32_t k, bool centre) {
        const int16x4_t r = vld1_s16(x + p + k);
        int16x4_t l = vrev64_s16(vld1_s16(x + p - k - 3));
        if (centre) l = vset_lane_s16(0, l, 0);
        const int32x4_t s = vaddl_s16(r, l);
        const int32x4_t cv = vld1q_s32(c + k);
        acc = vrsraq_n_s64(acc, vmull_s32(vget_low_s32(s), vget_low_s32(cv)), 30);
        acc = vrsraq_n_s64(acc, vmull_s32(vget_high_s32(s), vget_high_s32(cv)), 30);
    }
    void store(int16_t *out) {
        store_sample(out, sat16(add_wrap(y[0], low32(vgetq_lane_s64(acc, 0) + vgetq_lane_s64(acc, 1)))));
    }
};

struct Stereo : PlainTaps<2> {
    static constexpr int32_t kTaps = 2;
    static constexpr int32_t kChannels = 2;
    int64x2_t acc = vdupq_n_s64(0);  // lane 0 left channel, lane 1 right channel

    void group(const int32_t *c, const int16_t *x, int32_t p, int32_t k, bool centre) {
        const int16x4_t r = vld1_s16(x + 2 * (p + k));  // frames p + k, p + k + 1
        // frames p - k - 1, p - k, turned round by whole frames
        int16x4_t l = vreinterpret_s16_s32(vrev64_s32(vreinterpret_s32_s16(vld1_s16(x + 2 * (p - k - 1)))));
        if (centre) l = vreinterpret_s16_s32(vset_lane_s32(0, vreinterpret_s32_s16(l), 0));
        const int32x4_t s = vaddl_s16(r, l);
        acc = vrsraq_n_s64(acc, vmull_n_s32(vget_low_s32(s), c[k]), 30);
        acc = vrsraq_n_s64(acc, vmull_n_s32(vget_high_s32(s), c[k + 1]), 30);
    }
    void store(int16_t *out) {
        store_sample(out, sat16(add_wrap(y[0], low32(vgetq_lane_s64(acc, 0)))));
        store_sample(out + 1, sat16(add_wrap(y[1], low32(vgetq_lane_s64(acc, 1)))));
    }
};

template <class Lanes>
int32_t run_lanes(const FirRun &run, int32_t j) {
    const int32_t pairs = run.half + 1;
    switch (pairs % Lanes::kTaps == 0 ? pairs / Lanes::kTaps : 0) {
    case 1: return run_with<Wide<Lanes, 1>>(run, j);
    case 2: return run_with<Wide<Lanes, 2>>(run, j);
    case 4: return run_with<Wide<Lanes, 4>>(run, j);
    case 8: return run_with<Wide<Lanes, 8>>(run, j);
    case 16: return run_with<Wide<Lanes, 16>>(run, j);
    case 32: return run_with<Wide<Lanes, 32>>(run, j);
    default: return run_with<Wide<Lanes, 0>>(run, j);
    }
}

}  // namespace

int32_t fir_run(const FirRun &run, int32_t j) {
    if (run.channels == 1) return run_lanes<Mono>(run, j);
    if (run.channels == 2) return run_lanes<Stereo>(run, j);
    return j;
}

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
