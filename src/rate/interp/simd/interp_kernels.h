// The interpolators' vector entries (their tables per instruction-set level are in
// rate/kernels.cpp): each entry the widest form of its loop at or below the level, or a
// plain one that does nothing. Every entry works in whole vector groups, for one and two
// channels (the counts the pipeline runs most), and leaves the rest to the plain loop; with
// another channel count it does nothing. Every vector form gives the plain loop's results
// bit for bit.
//
// For 16-bit samples and phases 0 .. 1024 the linear interpolation
// a + ((f (b - a) + 512) >> 10) needs at most 27 bits, and interp_lanes.h bounds the cubic
// alike, so 32-bit lanes give the 64-bit products exactly.
#pragma once

#include <cstdint>

#include "rate/interp/interp.h"
#include "simd/cpu.h"

namespace zu::kernel {

// A table phase with its square, both Q10, each within 0 .. 1024.
struct CubicPhase {
    int32_t t_q10, t2_q10;
};

// The loops by signature.
//
// Fractional ratio: outputs from grid.output on while their segment (cubic, index 3 ..
// frames - 1: all four points from the block) or interval (linear, index 1 .. frames - 1)
// lies in the block; out is the output frame of grid.output. Both move past the outputs.
using FractionalLoop = void(const int16_t *x, int32_t channels, int32_t frames,
                                interp::FracGrid &grid, int16_t *&out);
// Whole-number factor N: segments (first >= 3) or intervals (first >= 1, from x[j - 1] to
// x[j]) from `first` on; out is the first output frame of `first`. Returns the first not
// done.
using CubicMultiLoop = int32_t(const int16_t *x, int32_t channels, int32_t frames,
                                   int32_t factor, const CubicPhase *phases, int32_t first,
                                   int16_t *out);
using LinearMultiLoop = int32_t(const int16_t *x, int32_t channels, int32_t frames,
                                    int32_t factor, const int32_t *phases_q10, int32_t first,
                                    int16_t *out);
// By 2: output frame pairs m from `first` on (first >= 1): the midpoint of x[m - 1] and
// x[m] rounded down, then x[m]; out is output frame 2 first. Returns the first pair not
// done.
using Up2xLoop = int32_t(const int16_t *x, int32_t channels, int32_t frames, int32_t first,
                             int16_t *out);

struct InterpKernels {
    FractionalLoop *cubic_fractional;
    CubicMultiLoop *cubic_multi;
    FractionalLoop *linear_fractional;  // the library's own interpolation only
    LinearMultiLoop *linear_multi;      // likewise, phases 1 .. N - 1 within 0 .. 1024
    Up2xLoop *up2x;
};

// The loops each instruction set's files define.
namespace avx2 {
FractionalLoop cubic_fractional, linear_fractional;
CubicMultiLoop cubic_multi;
LinearMultiLoop linear_multi;
}  // namespace avx2
namespace sse41 {
FractionalLoop cubic_fractional;
}
namespace sse2 {
Up2xLoop up2x;
}
namespace neon {
FractionalLoop cubic_fractional, linear_fractional;
CubicMultiLoop cubic_multi;
LinearMultiLoop linear_multi;
Up2xLoop up2x;
}  // namespace neon

}  // namespace zu::kernel
