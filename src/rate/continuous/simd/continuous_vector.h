// Vector forms of the continuous converter's main loops, for one and two channels (the
// counts the pipeline runs most). Each goes over as many outputs as it can in whole
// groups and leaves the rest to the plain loop; with no usable vector unit, or another
// channel count, it does nothing. Every vector form gives the plain loop's results bit for
// bit.
#pragma once

#include <cstdint>

#include "rate/continuous/continuous.h"
#include "simd/cpu.h"
#include "simd/unaligned.h"

namespace zu::cont {

// Down-sampling: an output at frame n, phase k is phase k's taps against the frames from
// x + (n - offset) channels on. Outputs go on while n < limit.
struct PolyphaseRun {
    const int16_t *rows;    // phases x taps, split Q22, as they are, or null (see continuous.h)
    const int16_t *stereo;  // the rows twice over, or null (see continuous.h)
    const int16_t *output_pairs;  // the output-pair rows, or null (see continuous.h)
    int32_t taps;
    int32_t phases;        // O
    int32_t whole, part;   // the step I as whole frames and a remainder of O
    const int16_t *x;
    int32_t offset;
    int32_t channels;
    int32_t limit;
};

// The place of the next output: frame n, phase k in 0 .. O - 1.
struct FramePhase {
    int32_t n, k;

    void advance(const PolyphaseRun &run) {
        n += run.whole;
        k += run.part;
        if (k >= run.phases) {
            k -= run.phases;
            ++n;
        }
    }
};

// The vector entries of continuous timing, one table per instruction-set level (a plain
// entry does nothing). Up-sampling: outputs whose segment (cubic, index 3 or more) or
// interval (linear, index 1 or more) lies in the block, advancing the grid and the output
// pointer. Down-sampling: outputs while at.n < run.limit, for rows of whole groups of
// four taps, advancing the place and the output pointer.
using UpLoop = void(const int16_t *x, int32_t channels, int32_t frames, GridCursor &grid,
                        int16_t *&out);
using DownLoop = void(const PolyphaseRun &run, FramePhase &at, int16_t *&out);

struct ContinuousKernels {
    UpLoop *cubic;
    UpLoop *linear;
    DownLoop *down;
};

// Outputs while at.n < run.limit: the vector form where there is one, the rest plain.
void down_outputs(const ContinuousKernels &k, const PolyphaseRun &run, FramePhase &at,
                  int16_t *&out);

// The same for the outputs whose window starts before run.x (n < run.offset), read from
// `joined`: the `keep` frames before run.x, then the head of run.x.
void down_outputs_joined(const ContinuousKernels &k, const PolyphaseRun &run,
                         const int16_t *joined, int32_t keep, FramePhase &at, int16_t *&out);

// The loops each instruction set's files define.
namespace avx2 {
UpLoop cubic, linear;
DownLoop down;
}  // namespace avx2
namespace sse41 {
UpLoop cubic, linear;
DownLoop down;
}  // namespace sse41
namespace neon {
UpLoop cubic, linear;
DownLoop down;
}  // namespace neon

}  // namespace zu::cont
