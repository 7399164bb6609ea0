// Vector forms of the cubic up-samplers' main loops, for one and two channels (the counts
// the pipeline runs most). Each advances the grid (or segment) and the output pointer over
// as many whole vector groups as the block allows and leaves the rest to the plain loop;
// with no usable vector unit, or another channel count, it does nothing.
#pragma once

#include <cstdint>

#include "rate/interp_common.h"

namespace zu::kernel {

// Fractional ratio: outputs from grid.output on while their segment index lies in the
// block (index 3 .. frames - 1: all four points from the block); out is the output frame
// of grid.output.
void cubic_fractional_vector(const int16_t *x, int32_t channels, int32_t frames,
                             interp::FracGrid &grid, int16_t *&out);

namespace avx2 {
void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out);
}
namespace sse41 {
void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out);
}
namespace neon {
void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out);
}

}  // namespace zu::kernel
