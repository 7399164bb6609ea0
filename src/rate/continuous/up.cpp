// Fractional up-sampling on the exact grid: the linear and the cubic interpolator, the same
// arithmetic as the block-relative up-samplers, evaluated at the Q10 phase of each output's
// exact position. The loops run output by output; the grid and the phase are worked out
// once for all channels of an output.
#include "rate/continuous/continuous.h"
#include "rate/continuous/simd/continuous_vector.h"
#include "rate/interp/interp.h"

namespace zu::cont {
namespace {

#include "rate/interp/simd/interp_lanes.h"

using interp::InlineLerp;
using interp::kHistoryWords;
using interp::Segment;
using interp::square_q10;

// Only the library's own interpolation has vector forms.
template <typename Lerp>
constexpr bool kInline = false;
template <>
constexpr bool kInline<InlineLerp> = true;

// Interval n runs from x[n - 1] to x[n]; x[-1] is history word 0.
template <typename Lerp>
int32_t linear_block(const Lerp &lerp, const ContinuousKernels &k, ResampleInstance *inst,
                     const int16_t *x, int32_t frames, int32_t C, int16_t *out) {
    int32_t *history = inst->history;
    GridCursor grid = start_grid(inst);
    int16_t *o = out;
    for (; grid.index == 0; grid.advance()) {
        for (int32_t c = 0; c < C; ++c) {
            store_sample(o + c, sat16(lerp(history[kHistoryWords * c], x[c], grid.phase_q10())));
        }
        o += C;
    }
    if constexpr (kInline<Lerp>) {
        k.linear(x, C, frames, grid, o);  // whole groups of outputs, where it can
    }
    for (; grid.index < frames; grid.advance()) {
        const int16_t *a = x + (grid.index - 1) * C;
        for (int32_t c = 0; c < C; ++c) {
            store_sample(o + c, sat16(lerp(a[c], a[C + c], grid.phase_q10())));
        }
        o += C;
    }
    for (int32_t c = 0; c < C; ++c) {
        history[kHistoryWords * c] = x[(frames - 1) * C + c];
    }
    keep_grid(inst, grid, frames);
    return static_cast<int32_t>((o - out) / C);
}

}  // namespace

int32_t up_linear(ResampleInstance *inst, const rate::Kernels &k, const int16_t *input,
                  int32_t frames, int32_t channels, int16_t *output) {
    return interp::with_interpolation(inst, [&](const auto &lerp) {
        return linear_block(lerp, *k.cont, inst, input, frames, channels, output);
    });
}

// Segment n runs from x[n - 2] to x[n - 1] through x[n - 3] .. x[n]; x[-3], x[-2], x[-1]
// are the history words. Segments 0 to 2 read a joined copy of history and block head.
int32_t up_cubic(ResampleInstance *inst, const rate::Kernels &k, const int16_t *input,
                 int32_t frames, int32_t channels, int16_t *output) {
    const int32_t C = channels;
    int32_t head[6 * ZU_MAX_CHANNELS];
    int32_t *history = inst->history;
    for (int32_t c = 0; c < C; ++c) {
        for (int32_t w = 0; w < kHistoryWords; ++w) {
            head[w * C + c] = history[kHistoryWords * c + w];
            head[(w + kHistoryWords) * C + c] = input[w * C + c];
        }
    }
    GridCursor grid = start_grid(inst);
    int16_t *o = output;
    for (; grid.index < kHistoryWords; grid.advance()) {
        const int32_t t = grid.phase_q10();
        const int32_t t2 = square_q10(t);
        const int32_t *p = head + grid.index * C;
        for (int32_t c = 0; c < C; ++c) {
            const Segment seg(p[c], p[C + c], p[2 * C + c], p[3 * C + c]);
            store_sample(o + c, sat16(seg.at(t, t2)));
        }
        o += C;
    }
    k.cont->cubic(input, C, frames, grid, o);  // whole groups of outputs, where it can
    for (; grid.index < frames; grid.advance()) {
        const int32_t t = grid.phase_q10();
        const int32_t t2 = square_q10(t);
        const int16_t *p = input + (grid.index - kHistoryWords) * C;  // 16-bit points
        for (int32_t c = 0; c < C; ++c) {
            const int32_t y = cubic_lanes<interp::ScalarLanes>(p[c], p[C + c], p[2 * C + c],
                                                               p[3 * C + c], t, t2);
            store_sample(o + c, sat16(y));
        }
        o += C;
    }
    for (int32_t c = 0; c < C; ++c) {
        for (int32_t w = 0; w < kHistoryWords; ++w) {
            history[kHistoryWords * c + w] = input[(frames - kHistoryWords + w) * C + c];
        }
    }
    keep_grid(inst, grid, frames);
    return static_cast<int32_t>((o - output) / C);
}

}  // namespace zu::cont
