// NEON half-band filters: branch A in lane 0, branch B in lane 1. vmull_s32 forms the
// exact 64-bit product of the 32-bit difference and the Q16 coefficient, vshrn_n_s64 keeps
// the low 32 bits of its floor division by 2^16; differences and sums wrap in 32 bits as
// in the plain kernel, and vqmovn_s32 is sat16 exactly.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

namespace zu::kernel::neon {
namespace {

inline int32x2_t section(int32x2_t x, int32x2_t x_prev, int32x2_t y_prev, int32x2_t c_q16) {
    return vadd_s32(x_prev, vshrn_n_s64(vmull_s32(vsub_s32(x, y_prev), c_q16), 16));
}

struct Lanes {
    int32x2_t w0, w1, w2, w3;
};

inline int32x2_t pair(int32_t a, int32_t b) {
    const int32_t v[2] = {a, b};
    return vld1_s32(v);
}

inline Lanes load(const HalfbandState *s) {
    return Lanes{pair(s->w[0], s->w[4]), pair(s->w[1], s->w[5]), pair(s->w[2], s->w[6]),
                 pair(s->w[3], s->w[7])};
}

inline void store(HalfbandState *s, const Lanes &l) {
    const int32x2_t v[4] = {l.w0, l.w1, l.w2, l.w3};
    for (int k = 0; k < 4; ++k) {
        s->w[k] = vget_lane_s32(v[k], 0);
        s->w[k + 4] = vget_lane_s32(v[k], 1);
    }
}

inline int32x2_t step(Lanes &l, int32x2_t u, int32x2_t c1, int32x2_t c2, int32x2_t c3) {
    const int32x2_t y1 = section(u, l.w0, l.w1, c1);
    const int32x2_t y2 = section(y1, l.w1, l.w2, c2);
    const int32x2_t y3 = section(y2, l.w2, l.w3, c3);
    l = Lanes{u, y1, y2, y3};
    return y3;
}

}  // namespace

void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state) {
    const int32x2_t c1 = pair(3284, 12199), c2 = pair(24441, 37471), c3 = pair(49528, 60255);
    const int32x2_t round = vdup_n_s32(512);
    Lanes l = load(state);
    for (int32_t n = 0; n < count; ++n) {
        const int32x2_t u = vdup_n_s32(static_cast<int32_t>(static_cast<uint32_t>(input[n]) << 10));
        const int32x2_t y = vshr_n_s32(vadd_s32(step(l, u, c1, c2, c3), round), 10);
        const int16x4_t s = vqmovn_s32(vcombine_s32(y, y));
        vst1_lane_s16(output + 2 * n, s, 0);
        vst1_lane_s16(output + 2 * n + 1, s, 1);
    }
    store(state, l);
}

void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state) {
    const int32x2_t c1 = pair(12199, 3284), c2 = pair(37471, 24441), c3 = pair(60255, 49528);
    Lanes l = load(state);
    for (int32_t m = 0; m < pairs; ++m) {
        const int32x2_t u = pair(static_cast<int32_t>(static_cast<uint32_t>(input[2 * m]) << 10),
                                 static_cast<int32_t>(static_cast<uint32_t>(input[2 * m + 1]) << 10));
        const int32x2_t y = step(l, u, c1, c2, c3);
        const int32x2_t sum = vadd_s32(vadd_s32(y, vrev64_s32(y)), vdup_n_s32(1024));
        const int16x4_t s = vqmovn_s32(vcombine_s32(vshr_n_s32(sum, 11), vdup_n_s32(0)));
        output[m] = vget_lane_s16(s, 0);
    }
    store(state, l);
}

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
