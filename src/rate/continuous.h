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

// Blocks and grids the kernels accept: 2048 x (O - 1) + O, the up-samplers' scaled phase
// numerator, fits 32 bits with room to spare (the supported rates need O <= 2560).
constexpr int32_t kMaxFrames = 1 << 20;
constexpr int32_t kMaxStepOut = 1 << 12;

constexpr int32_t kPhaseOne_q10 = 1024;

// The grid of an up-sampler (I < O). For u = u0 + o I it gives index = floor(u / O) and
// phase_q10 = round(1024 (u mod O) / O), ties up, in 0 .. 1024, without a division per
// output: 2048 frac + O = phase_q10 2O + rem is carried along.
struct ExactGrid {
    ExactGrid(int32_t u0, int32_t step_in, int32_t step_out)
        : index(u0 / step_out), frac(u0 % step_out), step_in_(step_in), step_out_(step_out),
          twice_out_(2 * step_out) {
        const int32_t num = 2048 * frac + step_out;
        phase_q10 = num / twice_out_;
        rem_ = num % twice_out_;
        phase_step_ = (2048 * step_in) / twice_out_;
        rem_step_ = (2048 * step_in) % twice_out_;
    }

    void advance() {
        frac += step_in_;
        phase_q10 += phase_step_;
        rem_ += rem_step_;
        if (rem_ >= twice_out_) {
            rem_ -= twice_out_;
            ++phase_q10;
        }
        if (frac >= step_out_) {  // I < O: at most one whole frame per output
            frac -= step_out_;
            ++index;
            phase_q10 -= kPhaseOne_q10;
        }
    }

    // The position in units, from the same reference as u0.
    int64_t position() const { return int64_t{index} * step_out_ + frac; }

    int32_t index;
    int32_t frac;
    int32_t phase_q10 = 0;

private:
    int32_t step_in_, step_out_, twice_out_;
    int32_t rem_ = 0, phase_step_ = 0, rem_step_ = 0;
};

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
