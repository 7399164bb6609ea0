// Vector forms of the block mix: frames of `in` samples to frames of `out` int16 samples,
// output k = sat16((sum_c floor(x[c] gain[k][c] / 2^23)) >> shift), for int32 samples x at
// the input's width or int16 samples n standing for x = n << shift (whose terms are
// floor(n gain / 2^(23 - shift))). Over the same memory they keep the mixer's frame order
// (output_goes_forward) and read each frame whole before writing it. They return false,
// having done nothing, when there is no vector form for the counts or processor.
#pragma once

#include <cstdint>

#include "fixed_point.h"
#include "simd/cpu.h"

namespace zu::kernel {

template <typename T>
struct MixRunOf {
    int32_t *const *rows;  // gain rows, Q23: rows[k][c]
    int32_t in, out;       // channels, 1 .. 8 each
    const T *input;
    int32_t frames;
    int shift;             // 0, 8 or 16
    int16_t *output;
};
using MixRun = MixRunOf<int32_t>;
using MixRun16 = MixRunOf<int16_t>;

// Frames go first to last where an output frame takes no more bytes than an input frame,
// else last to first.
template <typename T>
constexpr bool output_goes_forward(int32_t in, int32_t out) {
    return out * static_cast<int32_t>(sizeof(int16_t)) <= in * static_cast<int32_t>(sizeof(T));
}

// The vector kernels of one instruction-set level.
struct MixKernels {
    bool (*mix)(const MixRun &run);
    bool (*mix16)(const MixRun16 &run);
};
inline bool mix(const MixKernels &k, const MixRun &run) { return k.mix(run); }
inline bool mix(const MixKernels &k, const MixRun16 &run) { return k.mix16(run); }

// The table of a level, and of the level this processor has (and simd::limit_features
// allows), which simd::level() keeps worked out.
const MixKernels &mix_kernels_at(simd::Level level);
inline const MixKernels &mix_kernels() { return mix_kernels_at(simd::level()); }

// The shift of a term's 64-bit product for samples of type T.
template <typename T>
constexpr int term_shift(int shift) {
    return sizeof(T) == sizeof(int16_t) ? 23 - shift : 23;
}

// One frame of the two-to-one mix the plain way, for the vector forms' tails:
// sat16((floor(x0 g0 / 2^k) + floor(x1 g1 / 2^k)) >> shift), k = term_shift, each term the
// low 32 bits of the floored 64-bit product, the two added in 32 bits with wrap-around.
template <typename T>
inline int16_t two_to_one_frame(T x0, T x1, int32_t g0_q23, int32_t g1_q23, int shift) {
    const int k = term_shift<T>(shift);
    const int32_t sum = add_wrap(wrap32(floor_shift64(mul64(x0, g0_q23), k)),
                                 wrap32(floor_shift64(mul64(x1, g1_q23), k)));
    return sat16(floor_shift(sum, shift));
}

namespace avx2 {
bool mix(const MixRun &run);
bool mix16(const MixRun16 &run);
}  // namespace avx2
namespace neon {
bool mix(const MixRun &run);
bool mix16(const MixRun16 &run);
}  // namespace neon

}  // namespace zu::kernel
