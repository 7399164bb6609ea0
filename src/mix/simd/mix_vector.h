// Vector forms of the block mix: frames of `in` int32 samples to frames of `out` int16
// samples, output k = sat16((sum_c floor(x[c] gain[k][c] / 2^23)) >> shift). Over the same
// memory they keep the mixer's frame order (first to last when out <= 2 in, else last to
// first) and read each frame whole before writing it. They return false, having done
// nothing, when there is no vector form for the counts or processor.
#pragma once

#include <cstdint>

#include "fixed_point.h"
#include "simd/cpu.h"

namespace zu::kernel {

struct MixRun {
    int32_t *const *rows;  // gain rows, Q23: rows[k][c]
    int32_t in, out;       // channels, 1 .. 8 each
    const int32_t *input;
    int32_t frames;
    int shift;             // 0, 8 or 16
    int16_t *output;
};

// The vector kernels of one instruction-set level.
struct MixKernels {
    bool (*mix)(const MixRun &run);
};

// The table of a level, and of the level this processor has (and simd::limit_features
// allows), which simd::level() keeps worked out.
const MixKernels &mix_kernels_at(simd::Level level);
inline const MixKernels &mix_kernels() { return mix_kernels_at(simd::level()); }

// One frame of the two-to-one mix the plain way, for the vector forms' tails:
// sat16((floor(x0 g0 / 2^23) + floor(x1 g1 / 2^23)) >> shift), each term the low 32 bits
// of the floored 64-bit product, the two added in 32 bits with wrap-around.
inline int16_t two_to_one_frame(int32_t x0, int32_t x1, int32_t g0_q23, int32_t g1_q23,
                                int shift) {
    const int32_t sum = add_wrap(wrap32(floor_shift64(mul64(x0, g0_q23), 23)),
                                 wrap32(floor_shift64(mul64(x1, g1_q23), 23)));
    return sat16(floor_shift(sum, shift));
}

namespace avx2 {
bool mix(const MixRun &run);
}
namespace neon {
bool mix(const MixRun &run);
}

}  // namespace zu::kernel
