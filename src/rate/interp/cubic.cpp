// Cubic up-samplers of qualities 1 and 2: a Catmull-Rom cubic through the middle two of
// four consecutive samples, by a whole number N (phases from the table) or by a fractional
// ratio (a Q20 step, the Q10 phase carried between blocks). Every channel keeps three
// history samples, x[-3], x[-2], x[-1]; segment I runs from x[I-2] to x[I-1] and needs
// x[I-3] .. x[I], so the outputs run two input frames behind the input. Segments 0, 1 and
// 2 mix history and block samples and have loops of their own; in the main loop all four
// points come from the block.
#include "rate/interp/interp.h"
#include "rate/interp/simd/interp_kernels.h"
#include "rate/plan.h"

namespace {

using zu::add_wrap;
using zu::floor_shift;
using zu::mul64;
using zu::round_shift;
using zu::sat16;
using zu::store_sample;
using zu::sub_wrap;
using zu::wrap32;
using zu::interp::FracGrid;
using zu::interp::Segment;
using zu::interp::square_q10;

constexpr int32_t cubic_q10(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t t_q10) {
    return Segment(p0, p1, p2, p3).at(t_q10, square_q10(t_q10));
}

static_assert(cubic_q10(0, 1000, 2000, 3000, 512) == 1500);
static_assert(cubic_q10(0, 0, 1000, 1000, 256) == 203);
static_assert(cubic_q10(-32768, 32767, 32767, -32768, 512) == 40959);

using zu::interp::ScalarLanes;

#include "rate/interp/simd/interp_lanes.h"

// The outputs of the fractional ratio whose four points all lie in the block (segment
// index 3 .. frames - 1), every channel of an output frame at once: the vector form takes
// whole groups of outputs, the plain loop the rest. Grid phases lie in 0 .. 1023.
int16_t *fractional_main(const zu::kernel::InterpKernels &kern, const int16_t *x, int32_t channels,
                         int32_t frames, FracGrid &grid, int16_t *out) {
    kern.cubic_fractional(x, channels, frames, grid, out);
    for (; grid.index < frames; grid.advance()) {
        const int16_t *p = x + (grid.index - 3) * channels;
        const int32_t t = grid.phase_q10;
        const int32_t t2 = square_q10(t);
        for (int32_t c = 0; c < channels; ++c) {
            store_sample(out + c, sat16(cubic_lanes<ScalarLanes>(p[c], p[channels + c],
                                                                 p[2 * channels + c],
                                                                 p[3 * channels + c], t, t2)));
        }
        out += channels;
    }
    return out;
}

using Phase = zu::kernel::CubicPhase;  // a table phase with its square, both Q10

// N outputs of one segment: its start sample, then the table phases 1 .. N - 1.
// Returns the next output position of the channel.
inline int16_t *segment_multi(int16_t *out, int32_t channels, int32_t factor, const Phase *phases,
                              const Segment &seg) {
    store_sample(out, sat16(seg.base));
    for (int32_t k = 1; k < factor; ++k) {
        store_sample(out + k * channels, sat16(seg.at(phases[k].t_q10, phases[k].t2_q10)));
    }
    return out + factor * channels;
}

// Outputs of a fractional up-sampler while the grid stays in segment `index`.
inline int16_t *segment_fractional(int16_t *out, int32_t channels, FracGrid &grid, int32_t index,
                                   const Segment &seg) {
    for (; grid.index == index; grid.advance()) {
        store_sample(out, sat16(seg.at(grid.phase_q10, square_q10(grid.phase_q10))));
        out += channels;
    }
    return out;
}

// Keeps the block's last three samples of a channel as its history.
inline void keep_history(int32_t *history, const int16_t *x, int32_t frames, int32_t channels) {
    history[0] = x[(frames - 3) * channels];
    history[1] = x[(frames - 2) * channels];
    history[2] = x[(frames - 1) * channels];
}

}  // namespace

namespace zu::rate {

int32_t up_cubic_whole(ResampleInstance *inst, const Kernels &kern, const int16_t *input,
                       int32_t frames, int32_t channels, int16_t *output) {
    const int32_t factor = inst->upFactor;
    if (!zu::interp::block_ok(frames, channels, 3) || !zu::interp::factor_ok(factor)) {
        return 0;
    }
    Phase phases[ZU_PHASE_TABLE_SIZE] = {};
    bool phases_in_range = true;  // 0 .. 1024, as the vector lanes need
    for (int32_t k = 1; k < factor; ++k) {
        const int32_t t = inst->phaseTable[k];
        phases[k] = Phase{t, square_q10(t)};
        phases_in_range = phases_in_range && t >= 0 && t <= 1024;
    }
    // Segments 3 on take all four points from the block: whole vector groups of them for
    // all channels at once, then the rest channel by channel.
    const int32_t row = factor * channels;  // output samples per segment
    const int32_t rest = phases_in_range
                             ? kern.interp->cubic_multi(input, channels, frames, factor, phases, 3,
                                                     output + 3 * row)
                             : 3;
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t *x = input + c;
        int32_t *history = zu::interp::channel_history(inst, c);
        const int32_t h0 = history[0], h1 = history[1], h2 = history[2];
        const int32_t x0 = x[0], x1 = x[channels], x2 = x[2 * channels];
        int16_t *out = output + c;
        out = segment_multi(out, channels, factor, phases, Segment(h0, h1, h2, x0));
        out = segment_multi(out, channels, factor, phases, Segment(h1, h2, x0, x1));
        segment_multi(out, channels, factor, phases, Segment(h2, x0, x1, x2));
        out = output + c + rest * row;
        for (int32_t g = rest; g < frames; ++g) {
            const int16_t *p = x + (g - 3) * channels;
            out = segment_multi(out, channels, factor, phases,
                                Segment(p[0], p[channels], p[2 * channels], p[3 * channels]));
        }
        keep_history(history, x, frames, channels);
    }
    return factor * frames;
}

// A non-positive step would never leave the block and is refused. A step of a whole frame
// or more only skips segments; the loops stay in bounds.
int32_t up_cubic_fractional(ResampleInstance *inst, const Kernels &kern, const int16_t *input,
                            int32_t frames, int32_t channels, int16_t *output) {
    if (!zu::interp::block_ok(frames, channels, 3) || inst->inPerOut <= 0) {
        return 0;
    }
    const int32_t start_phase_q10 = inst->phase;
    const FracGrid first(inst->inPerOut);
    FracGrid grid = first;
    // Output 0 and segments 0, 1 and 2 read the history: channel by channel, each from the
    // same grid.
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t *x = input + c;
        const int32_t *history = zu::interp::channel_history(inst, c);
        const int32_t h0 = history[0], h1 = history[1], h2 = history[2];
        const int32_t x0 = x[0], x1 = x[channels], x2 = x[2 * channels];
        int16_t *out = output + c;
        // Output 0 continues the previous block's grid in segment 0.
        const Segment seg0(h0, h1, h2, x0);
        store_sample(out, sat16(seg0.at(start_phase_q10, square_q10(start_phase_q10))));
        out += channels;
        grid = first;
        out = segment_fractional(out, channels, grid, 0, seg0);
        out = segment_fractional(out, channels, grid, 1, Segment(h1, h2, x0, x1));
        out = segment_fractional(out, channels, grid, 2, Segment(h2, x0, x1, x2));
    }
    fractional_main(*kern.interp, input, channels, frames, grid, output + grid.output * channels);
    for (int32_t c = 0; c < channels; ++c) {
        keep_history(zu::interp::channel_history(inst, c), input + c, frames, channels);
    }
    // With a step below one frame the stopping output lies in the next block's segment 0:
    // it becomes that block's output 0. Every channel stops at the same output.
    inst->phase = grid.phase_q10;
    return grid.output;
}

}  // namespace zu::rate

extern "C" {

int32_t CubicInterpolation(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t t_q10) {
    return cubic_q10(p0, p1, p2, p3, t_q10);
}

int32_t RateUpNormHighMulti(ResampleInstance *inst, const int16_t *input, int32_t frames,
                            int32_t channels, int16_t *output) {
    return zu::rate::up_cubic_whole(inst, zu::rate::kernels_at(zu::simd::level()), input, frames,
                                    channels, output);
}

int32_t RateUpNormHigh(ResampleInstance *inst, const int16_t *input, int32_t frames,
                       int32_t channels, int16_t *output) {
    return zu::rate::up_cubic_fractional(inst, zu::rate::kernels_at(zu::simd::level()), input,
                                         frames, channels, output);
}

}  // extern "C"
