// NEON block mix. vmull_s32 forms the exact 64-bit product of a sample and a Q23 gain, an
// arithmetic shift right by the term's shift (23, or 23 - shift for 16-bit samples, which
// are widened as they are loaded) the floor division, and the low halves of the 64-bit
// sums are the plain kernel's 32-bit sums; vqmovn_s32 saturates to 16 bits exactly.
#include "mix/simd/mix_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_NEON
#include <arm_neon.h>

#include <cstddef>
#include <cstring>

namespace zu::kernel::neon {
namespace {

// The floor division of a term's product: k negative, the shift to the right.
inline int64x2_t floored(int64x2_t product, int64x2_t k) { return vshlq_s64(product, k); }

inline int32x2_t terms(int32x2_t x, int32_t gain, int64x2_t k) {
    return vmovn_s64(floored(vmull_n_s32(x, gain), k));
}

// Four frames of two samples, as the two channels' int32 lanes.
inline int32x4x2_t load_pairs(const int32_t *x) { return vld2q_s32(x); }
inline int32x4x2_t load_pairs(const int16_t *x) {
    const int16x4x2_t v = vld2_s16(x);
    return int32x4x2_t{{vmovl_s16(v.val[0]), vmovl_s16(v.val[1])}};
}

template <typename T>
int64x2_t term_shift_lanes(int shift) {
    return vdupq_n_s64(-term_shift<T>(shift));
}

// Two channels to one, four frames per step; in place the output lies below the input.
template <typename T>
void two_to_one(const MixRunOf<T> &r) {
    const int32_t g0 = r.rows[0][0], g1 = r.rows[0][1];
    const int32x4_t shift = vdupq_n_s32(-r.shift);
    const int64x2_t k = term_shift_lanes<T>(r.shift);
    int32_t f = 0;
    for (; f + 4 <= r.frames; f += 4) {
        const int32x4x2_t v = load_pairs(r.input + 2 * f);
        const int32x4_t left = vcombine_s32(terms(vget_low_s32(v.val[0]), g0, k),
                                            terms(vget_high_s32(v.val[0]), g0, k));
        const int32x4_t right = vcombine_s32(terms(vget_low_s32(v.val[1]), g1, k),
                                             terms(vget_high_s32(v.val[1]), g1, k));
        vst1_s16(r.output + f, vqmovn_s32(vshlq_s32(vaddq_s32(left, right), shift)));
    }
    for (; f < r.frames; ++f) {
        r.output[f] = two_to_one_frame(r.input[2 * f], r.input[2 * f + 1], g0, g1, r.shift);
    }
}

// Any counts: accumulator lane pair j holds outputs 2j and 2j + 1.
template <int32_t Out, typename T>
void any_counts(const MixRunOf<T> &r) {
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
    const int64x2_t k = term_shift_lanes<T>(r.shift);
    const bool forward = output_goes_forward<T>(r.in, Out);
    for (int32_t i = 0; i < r.frames; ++i) {
        const int32_t f = forward ? i : r.frames - 1 - i;
        const T *x = r.input + static_cast<std::ptrdiff_t>(f) * r.in;
        int64x2_t acc[kPairs];
        for (std::size_t j = 0; j < kPairs; ++j) acc[j] = vdupq_n_s64(0);
        for (int32_t c = 0; c < r.in; ++c) {
            const int32x2_t xc = vdup_n_s32(x[c]);
            for (std::size_t j = 0; j < kPairs; ++j) {
                acc[j] = vaddq_s64(acc[j], floored(vmull_s32(xc, columns[c][j]), k));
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
template <typename T>
void six_to_two(const MixRunOf<T> &r) {
    any_counts<2>(r);
}

}  // namespace

#include "mix/simd/mix_entries.inc"

}  // namespace zu::kernel::neon

#endif  // ZU_SIMD_NEON
