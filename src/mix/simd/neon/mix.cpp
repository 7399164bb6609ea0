// NEON block mix. vmull_s32 forms the exact 64-bit product of a sample and a Q23 gain,
// vshrq_n_s64(.., 23) the floor division, and the low halves of the 64-bit sums are the
// plain kernel's 32-bit sums; vqmovn_s32 saturates to 16 bits exactly.
#include "mix/simd/mix_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

#include <cstddef>
#include <cstring>

namespace zu::kernel::neon {
namespace {

inline int32x2_t terms(int32x2_t x, int32_t gain) {
    return vmovn_s64(vshrq_n_s64(vmull_n_s32(x, gain), 23));
}

// Two channels to one, four frames per step; in place the output lies below the input.
void two_to_one(const MixRun &r) {
    const int32_t g0 = r.rows[0][0], g1 = r.rows[0][1];
    const int32x4_t shift = vdupq_n_s32(-r.shift);
    int32_t f = 0;
    for (; f + 4 <= r.frames; f += 4) {
        const int32x4x2_t v = vld2q_s32(r.input + 2 * f);
        const int32x4_t left = vcombine_s32(terms(vget_low_s32(v.val[0]), g0),
                                            terms(vget_high_s32(v.val[0]), g0));
        const int32x4_t right = vcombine_s32(terms(vget_low_s32(v.val[1]), g1),
                                             terms(vget_high_s32(v.val[1]), g1));
        vst1_s16(r.output + f, vqmovn_s32(vshlq_s32(vaddq_s32(left, right), shift)));
    }
    for (; f < r.frames; ++f) {
        r.output[f] = two_to_one_frame(r.input[2 * f], r.input[2 * f + 1], g0, g1, r.shift);
    }
}

// Any counts: accumulator lane pair j holds outputs 2j and 2j + 1.
template <int32_t Out>
void any_counts(const MixRun &r) {
    constexpr std::size_t kPairs = (Out + 1) / 2;
    int32x2_t columns[8][kPairs];
    for (int32_t c = 0; c < r.in; ++c) {
        for (std::size_t j = 0; j < kPairs; ++j) {
            const int32_t k = 2 * static_cast<int32_t>(j);
            const int32_t g[2] = {r.rows[k][c], k + 1 < Out ? r.rows[k + 1][c] : 0};
            columns[c][j] = vld1_s32(g);
        }
    }
    const int32x4_t shift = vdupq_n_s32(-r.shift);
    const bool forward = Out <= 2 * r.in;
    for (int32_t i = 0; i < r.frames; ++i) {
        const int32_t f = forward ? i : r.frames - 1 - i;
        const int32_t *x = r.input + static_cast<std::ptrdiff_t>(f) * r.in;
        int64x2_t acc[kPairs];
        for (std::size_t j = 0; j < kPairs; ++j) acc[j] = vdupq_n_s64(0);
        for (int32_t c = 0; c < r.in; ++c) {
            const int32x2_t xc = vdup_n_s32(x[c]);
            for (std::size_t j = 0; j < kPairs; ++j) {
                acc[j] = vaddq_s64(acc[j], vshrq_n_s64(vmull_s32(xc, columns[c][j]), 23));
            }
        }
        int16_t samples[8];
        for (std::size_t j = 0; j < kPairs; j += 2) {
            const int32x2_t a = vmovn_s64(acc[j]);
            const int32x2_t b = j + 1 < kPairs ? vmovn_s64(acc[j + 1]) : vdup_n_s32(0);
            vst1_s16(samples + 2 * j, vqmovn_s32(vshlq_s32(vcombine_s32(a, b), shift)));
        }
        std::memcpy(r.output + static_cast<std::ptrdiff_t>(f) * Out, samples, Out * sizeof(int16_t));
    }
}

// 5.1 to stereo: the general two-output kernel serves it.
void six_to_two(const MixRun &r) { any_counts<2>(r); }

}  // namespace

#include "mix/simd/mix_entries.inc"

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
