// Vector forms of the cubic up-samplers' main loops, for one and two channels (the counts
// the pipeline runs most). Each advances the grid (or segment) and the output pointer over
// as many whole vector groups as the block allows and leaves the rest to the plain loop;
// with no usable vector unit, or another channel count, it does nothing.
#pragma once

#include <cstdint>

#include "rate/interp/interp.h"

namespace zu::kernel {

// A table phase with its square, both Q10, each within 0 .. 1024.
struct CubicPhase {
    int32_t t_q10, t2_q10;
};

// Fractional ratio: outputs from grid.output on while their segment index lies in the
// block (index 3 .. frames - 1: all four points from the block); out is the output frame
// of grid.output.
void cubic_fractional_vector(const int16_t *x, int32_t channels, int32_t frames,
                             interp::FracGrid &grid, int16_t *&out);

// Whole-number factor: segments from `first` on (first >= 3, so all four points lie in the
// block) in whole vector groups; out is the first output frame of segment `first`. Returns
// the first segment not done.
int32_t cubic_multi_vector(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                           const CubicPhase *phases, int32_t first, int16_t *out);

namespace avx2 {
void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out);
int32_t cubic_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                    const CubicPhase *phases, int32_t first, int16_t *out);
}
namespace sse41 {
void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out);
}
namespace neon {
void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out);
int32_t cubic_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                    const CubicPhase *phases, int32_t first, int16_t *out);
}

}  // namespace zu::kernel
