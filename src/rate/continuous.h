// Continuous timing, shared by its own files: the exact output grid and the kernels.
//
// Positions are integers in units of 1/O input frames, O = outRate / gcd(inRate, outRate);
// every output advances I = inRate / gcd units. No rounding enters a position, so blocks
// of any length join without a seam and the output count never drifts from the exact
// ratio. contPos holds the next output's position from the next block's reference frame:
// x[-1] (the history sample) for the linear interpolator, x[-2] for the cubic one, frame 0
// for the down-sampler.
#pragma once

#include <cstdint>

#include "fixed_point.h"
#include "zuResample/zuResample.h"

namespace zu::cont {

// Configuration and the flush put `phase` to this value; the continuous core takes it as
// the start of a stream (restarts its grid and tail) and then keeps `phase` at kRunning.
constexpr int32_t kRestartPhase = 1024;
constexpr int32_t kRunning = 0;

// Blocks and grids the kernels accept: the kernels count whole frames and phases in 32
// bits and form positions in units in 64 bits; an up-sampler's grid is at most 4096 + 16
// words (the supported rates need O <= 2560).
constexpr int32_t kMaxFrames = 1 << 20;
constexpr int32_t kMaxStepOut = 1 << 12;

constexpr int32_t kPhaseOne_q10 = 1024;

// Taps per phase of the down-sampler's table at most: 127 + 3, in whole groups of four.
constexpr int32_t kMaxTaps = 132;

// The grid of a fractional up-sampler (I < O), from a table built at configuration. Over
// O outputs the position advances by I whole frames and its fraction takes every value
// k / O once: entry j describes output j of that cycle (the one whose fraction is
// j I mod O), its Q10 phase round(1024 (j I mod O) / O), ties up, in 0 .. 1024, and in
// the bits from kStepShift up how many frames (0 or 1) the next output moves on. The
// table repeats its first kGridSlack entries after entry O - 1, so that a group of outputs
// reads on without wrapping.
constexpr int32_t kStepShift = 16;
constexpr int32_t kPhaseMask = (1 << kStepShift) - 1;
constexpr int32_t kGridSlack = 16;

struct GridCursor {
    int32_t phase_q10() const { return entry[cycle] & kPhaseMask; }

    void advance() {
        index += entry[cycle] >> kStepShift;
        if (++cycle == length) {
            cycle = 0;
        }
    }

    // Entry k (k < kGridSlack) after the current one.
    int32_t ahead(int32_t k) const { return entry[cycle + k]; }

    // Moves on by `count` (at most kGridSlack) outputs whose index steps add to `frames`.
    void skip(int32_t count, int32_t frames) {
        index += frames;
        cycle += count;
        if (cycle >= length) {
            cycle %= length;  // O may be shorter than the group
        }
    }

    const int32_t *entry;
    int32_t length;  // O
    int32_t cycle;   // j
    int32_t index;   // whole frames from the reference frame
};

// The cursor of the block's first output, whose position contPos lies in [0, O).
GridCursor start_grid(const ResampleInstance *inst);

// Keeps the position of the cursor's output for the block after this one of `frames`
// frames.
void keep_grid(ResampleInstance *inst, const GridCursor &grid, int32_t frames);

// Fills the cycle's O + kGridSlack entries for steps I and O.
void fill_grid(int32_t *entry, int32_t step_in, int32_t step_out);

// Fractional up-sampling at quality 0 (linear) and 1 or 2 (cubic, before any smoothing).
int32_t up_linear(ResampleInstance *inst, const int16_t *input, int32_t frames,
                  int32_t channels, int16_t *output);
int32_t up_cubic(ResampleInstance *inst, const int16_t *input, int32_t frames,
                 int32_t channels, int16_t *output);

// Down-sampling through the polyphase table.
int32_t downsample(ResampleInstance *inst, const int16_t *input, int32_t frames,
                   int32_t channels, int16_t *output);

// Zeroes the down-sampler's tail for `channels` channels.
void clear_tail(ResampleInstance *inst, int32_t channels);

}  // namespace zu::cont
