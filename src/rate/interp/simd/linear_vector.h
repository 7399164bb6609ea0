// Vector forms of the linear up-samplers' main loops for one and two channels, used when
// the instance interpolates with the library's own LinerInterpolation. Each does whole
// vector groups and leaves the rest to the plain loop; with no vector form for the
// processor or channel count it does nothing. For 16-bit samples and phases 0 .. 1024 the
// interpolation a + ((f (b - a) + 512) >> 10) needs at most 27 bits, so 32-bit lanes give
// the 64-bit product exactly.
#pragma once

#include <cstdint>

#include "rate/interp/interp.h"

namespace zu::kernel {

// Fractional ratio: outputs from grid.output on while their interval index lies in the
// block (index 1 .. frames - 1); out is the output frame of grid.output.
void linear_fractional_vector(const int16_t *x, int32_t channels, int32_t frames,
                              interp::FracGrid &grid, int16_t *&out);

// Whole-number factor N: intervals j from `first` on (first >= 1: from x[j - 1] to x[j]);
// out is the first output frame of interval `first`. Phases 1 .. N - 1 within 0 .. 1024.
// Returns the first interval not done.
int32_t linear_multi_vector(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                            const int32_t *phases_q10, int32_t first, int16_t *out);

// By 2: output frame pairs m from `first` on (first >= 1): the midpoint of x[m - 1] and x[m]
// rounded down, then x[m]; out is output frame 2 first. Returns the first pair not done.
int32_t up2x_vector(const int16_t *x, int32_t channels, int32_t frames, int32_t first,
                    int16_t *out);

namespace avx2 {
void linear_fractional(const int16_t *x, int32_t channels, int32_t frames,
                       interp::FracGrid &grid, int16_t *&out);
int32_t linear_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                     const int32_t *phases_q10, int32_t first, int16_t *out);
}
namespace sse2 {
int32_t up2x(const int16_t *x, int32_t channels, int32_t frames, int32_t first, int16_t *out);
}
namespace neon {
void linear_fractional(const int16_t *x, int32_t channels, int32_t frames,
                       interp::FracGrid &grid, int16_t *&out);
int32_t linear_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                     const int32_t *phases_q10, int32_t first, int16_t *out);
int32_t up2x(const int16_t *x, int32_t channels, int32_t frames, int32_t first, int16_t *out);
}

}  // namespace zu::kernel
