// Vector forms of the block mix: frames of `in` int32 samples to frames of `out` int16
// samples, output k = sat16((sum_c floor(x[c] gain[k][c] / 2^23)) >> shift). Over the same
// memory they keep the mixer's frame order (first to last when out <= 2 in, else last to
// first) and read each frame whole before writing it. They return false, having done
// nothing, when there is no vector form for the counts or processor.
#pragma once

#include <cstdint>

namespace zu::kernel {

struct MixRun {
    int32_t *const *rows;  // gain rows, Q23: rows[k][c]
    int32_t in, out;       // channels, 1 .. 8 each
    const int32_t *input;
    int32_t frames;
    int shift;             // 0, 8 or 16
    int16_t *output;
};

bool mix_vector(const MixRun &run);

namespace avx2 {
bool mix(const MixRun &run);
}
namespace neon {
bool mix(const MixRun &run);
}

}  // namespace zu::kernel
