// Linear up-samplers of quality 0: by 2 (midpoints), by a whole number N (phases from the
// table) and by a fractional ratio (a Q20 step, the Q10 phase carried between blocks).
// Every channel keeps one history sample (word 0): the last input sample of the block
// before, so the outputs run one input interval behind the input.
#include <type_traits>

#include "rate/interp/interp.h"
#include "rate/interp/simd/interp_kernels.h"
#include "rate/plan.h"

namespace {

using zu::sat16;
using zu::store_sample;
using zu::interp::FracGrid;
using zu::interp::InlineLerp;
using zu::interp::lerp_q10;
using zu::interp::with_interpolation;

// N outputs of one interval from a to b: a itself, then the table phases 1 .. N - 1.
// Returns the next output position of the channel.
template <typename Lerp>
int16_t *interval_multi(const Lerp &lerp, int16_t *out, int32_t channels, int32_t factor,
                        const int32_t *phases_q10, int32_t a, int32_t b) {
    store_sample(out, sat16(a));
    for (int32_t k = 1; k < factor; ++k) {
        store_sample(out + k * channels, sat16(lerp(a, b, phases_q10[k])));
    }
    return out + factor * channels;
}

// The library's own interpolation on phases 0 .. 1024, where the vector forms are exact.
template <typename Lerp>
bool vector_lerp_fits(const int32_t *phases_q10, int32_t count) {
    if constexpr (!std::is_same_v<Lerp, InlineLerp>) {
        return false;
    }
    for (int32_t k = 1; k < count; ++k) {
        if (phases_q10[k] < 0 || phases_q10[k] > 1024) return false;
    }
    return true;
}

template <typename Lerp>
int32_t up_multi(const Lerp &lerp, const zu::kernel::InterpKernels &kern, ResampleInstance *inst,
                 const int16_t *input, int32_t frames, int32_t channels, int16_t *output) {
    const int32_t factor = inst->upFactor;
    const int32_t *phases_q10 = inst->phaseTable;
    // Intervals 1 on lie in the block: whole vector groups for all channels, then the rest.
    const int32_t row = factor * channels;
    const int32_t rest = vector_lerp_fits<Lerp>(phases_q10, factor)
                             ? kern.linear_multi(input, channels, frames, factor, phases_q10, 1,
                                              output + row)
                             : 1;
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t *x = input + c;
        int32_t *history = zu::interp::channel_history(inst, c);
        // Interval 0 runs from the history sample to x[0]; interval j from x[j-1] to x[j].
        interval_multi(lerp, output + c, channels, factor, phases_q10, history[0], x[0]);
        int16_t *out = output + c + rest * row;
        for (int32_t j = rest; j < frames; ++j) {
            out = interval_multi(lerp, out, channels, factor, phases_q10, x[(j - 1) * channels],
                                 x[j * channels]);
        }
        history[0] = x[(frames - 1) * channels];
    }
    return factor * frames;
}

template <typename Lerp>
int32_t up_fractional(const Lerp &lerp, const zu::kernel::InterpKernels &kern, ResampleInstance *inst,
                      const int16_t *input, int32_t frames, int32_t channels, int16_t *output) {
    const int32_t start_phase_q10 = inst->phase;
    const FracGrid first(inst->inPerOut);
    FracGrid grid = first;
    // Output 0 and interval 0 read the history: channel by channel, each from the same grid.
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t *x = input + c;
        const int32_t h = zu::interp::channel_history(inst, c)[0];
        int16_t *out = output + c;
        // Output 0 continues the previous block's grid between h and x[0].
        store_sample(out, sat16(lerp(h, x[0], start_phase_q10)));
        out += channels;
        for (grid = first; grid.index == 0; grid.advance()) {  // interval 0: from h to x[0]
            store_sample(out, sat16(lerp(h, x[0], grid.phase_q10)));
            out += channels;
        }
    }
    // Intervals 1 on, every channel of an output frame at once.
    int16_t *out = output + grid.output * channels;
    if constexpr (std::is_same_v<Lerp, InlineLerp>) {
        kern.linear_fractional(input, channels, frames, grid, out);
    }
    for (; grid.index < frames; grid.advance()) {
        const int16_t *left = input + (grid.index - 1) * channels;
        for (int32_t c = 0; c < channels; ++c) {
            store_sample(out + c, sat16(lerp(left[c], left[channels + c], grid.phase_q10)));
        }
        out += channels;
    }
    for (int32_t c = 0; c < channels; ++c) {
        zu::interp::channel_history(inst, c)[0] = input[(frames - 1) * channels + c];
    }
    // With a step below one interval the stopping output lies in the next block's interval 0:
    // it becomes that block's output 0. Every channel stops at the same output.
    inst->phase = grid.phase_q10;
    return grid.output;
}

}  // namespace

namespace zu::rate {

// Scaling: the midpoint is the 17-bit sum of two 16-bit samples halved toward minus
// infinity; the odd outputs are the input samples. No multiplication.
int32_t up_linear_twice(ResampleInstance *inst, const Kernels &kern, const int16_t *input,
                        int32_t frames, int32_t channels, int16_t *output) {
    if (!zu::interp::block_ok(frames, channels, 1)) {
        return 0;
    }
    // Output frame 2m is the midpoint of input frames m - 1 and m (the history sample for
    // m = 0), frame 2m + 1 is input frame m. Pairs 1 on in vector groups for all channels.
    const int32_t rest =
        frames > 1 ? kern.interp->up2x(input, channels, frames, 1, output + 2 * channels) : 1;
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t *x = input + c;
        int16_t *out = output + c;
        int32_t *history = zu::interp::channel_history(inst, c);
        store_sample(out, sat16(zu::floor_shift(zu::add_wrap(history[0], x[0]), 1)));
        store_sample(out + channels, x[0]);
        for (int32_t m = rest; m < frames; ++m) {
            const int32_t a = x[(m - 1) * channels];
            const int32_t b = x[m * channels];
            store_sample(out + 2 * m * channels, sat16(zu::floor_shift(a + b, 1)));
            store_sample(out + (2 * m + 1) * channels, static_cast<int16_t>(b));
        }
        history[0] = x[(frames - 1) * channels];
    }
    return 2 * frames;
}

// Scaling: Q10 phases from the table, one rounded 64-bit product per output (lerp_q10).
int32_t up_linear_whole(ResampleInstance *inst, const Kernels &kern, const int16_t *input,
                        int32_t frames, int32_t channels, int16_t *output) {
    if (!zu::interp::block_ok(frames, channels, 1) || !zu::interp::factor_ok(inst->upFactor)) {
        return 0;
    }
    return with_interpolation(inst, [&](const auto &lerp) {
        return up_multi(lerp, *kern.interp, inst, input, frames, channels, output);
    });
}

// Scaling: Q20 step, output positions rounded to Q10 once each; one rounded 64-bit product
// per output (lerp_q10). A non-positive step would never leave the block and is refused.
int32_t up_linear_fractional(ResampleInstance *inst, const Kernels &kern, const int16_t *input,
                             int32_t frames, int32_t channels, int16_t *output) {
    if (!zu::interp::block_ok(frames, channels, 1) || inst->inPerOut <= 0) {
        return 0;
    }
    return with_interpolation(inst, [&](const auto &lerp) {
        return up_fractional(lerp, *kern.interp, inst, input, frames, channels, output);
    });
}

}  // namespace zu::rate

extern "C" {

int32_t LinerInterpolation(int32_t a, int32_t b, int32_t phase_q10) {
    return lerp_q10(a, b, phase_q10);
}

int32_t RateUp2x(ResampleInstance *inst, const int16_t *input, int32_t frames, int32_t channels,
                 int16_t *output) {
    return zu::rate::up_linear_twice(inst, zu::rate::kernels_at(zu::simd::level()), input, frames,
                                     channels, output);
}

int32_t RateUpLowMulti(ResampleInstance *inst, const int16_t *input, int32_t frames,
                       int32_t channels, int16_t *output) {
    return zu::rate::up_linear_whole(inst, zu::rate::kernels_at(zu::simd::level()), input, frames,
                                     channels, output);
}

int32_t RateUpLow(ResampleInstance *inst, const int16_t *input, int32_t frames, int32_t channels,
                  int16_t *output) {
    return zu::rate::up_linear_fractional(inst, zu::rate::kernels_at(zu::simd::level()), input,
                                          frames, channels, output);
}

}  // extern "C"
