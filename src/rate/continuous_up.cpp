// Fractional up-sampling on the exact grid: the linear and the cubic interpolator, the same
// arithmetic as the block-relative up-samplers, evaluated at the Q10 phase of each output's
// exact position. The loops run output by output; the grid and the phase are worked out
// once for all channels of an output.
#include "rate/continuous.h"
#include "rate/continuous_vector.h"

namespace zu::cont {
namespace {

constexpr int32_t kHistoryWords = 3;  // history words per channel

// a + phase x (b - a), phase Q10 (1024 = b): the 32-bit difference times the phase in 64
// bits, rounded to Q0 with ties up, added to a. Between 16-bit samples it stays between
// them.
constexpr int32_t lerp_q10(int32_t a, int32_t b, int32_t phase_q10) {
    return add_wrap(a, wrap32(round_shift(mul64(phase_q10, sub_wrap(b, a)), 10)));
}

struct InlineLerp {
    int32_t operator()(int32_t a, int32_t b, int32_t phase_q10) const {
        return lerp_q10(a, b, phase_q10);
    }
};

// An interpolation the instance names other than the library's own, called through it.
struct CalledLerp {
    ZuInterpolateFn fn;
    int32_t operator()(int32_t a, int32_t b, int32_t phase_q10) const {
        return fn(a, b, phase_q10);
    }
};

// Only the library's own interpolation has vector forms.
template <typename Lerp>
constexpr bool kInline = false;
template <>
constexpr bool kInline<InlineLerp> = true;

constexpr int32_t round_q10(int64_t x) { return wrap32(round_shift(x, 10)); }

// Catmull-Rom through p1 (t = 0) and p2 (t = 1024) in the same 32-bit steps as the
// block-relative cubic: cube = (p1 - p2) + (p1 + p3 - p2 - p0) / 2, square = p0 +
// 2 (p2 - p1) - (p1 + p3) / 2, slope = (p2 - p0) / 2, halvings toward minus infinity.
// Scaling: t_q10 in 0..1024, t2_q10 its rounded square; each product is 64-bit and rounded
// to Q0 once, the cube as t2 x round(cube x t). Unsaturated.
inline int32_t cubic_at(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t t_q10,
                        int32_t t2_q10) {
    const int32_t cube =
        add_wrap(sub_wrap(p1, p2), floor_shift(sub_wrap(sub_wrap(add_wrap(p1, p3), p2), p0), 1));
    const int32_t square =
        sub_wrap(add_wrap(p0, shl32(sub_wrap(p2, p1), 1)), floor_shift(add_wrap(p1, p3), 1));
    const int32_t slope = floor_shift(sub_wrap(p2, p0), 1);
    const int32_t cube_term = round_q10(mul64(t2_q10, round_q10(mul64(cube, t_q10))));
    const int32_t square_term = round_q10(mul64(square, t2_q10));
    const int32_t slope_term = round_q10(mul64(slope, t_q10));
    return add_wrap(add_wrap(p1, cube_term), add_wrap(square_term, slope_term));
}

// Interval n runs from x[n - 1] to x[n]; x[-1] is history word 0.
template <typename Lerp>
int32_t linear_block(const Lerp &lerp, ResampleInstance *inst, const int16_t *x, int32_t frames,
                     int32_t C, int16_t *out) {
    int32_t *history = inst->history;
    GridCursor grid = start_grid(inst);
    int16_t *o = out;
    for (; grid.index == 0; grid.advance()) {
        for (int32_t c = 0; c < C; ++c) {
            o[c] = sat16(lerp(history[kHistoryWords * c], x[c], grid.phase_q10()));
        }
        o += C;
    }
    if constexpr (kInline<Lerp>) {
        linear_vector(x, C, frames, grid, o);  // whole groups of outputs, where it can
    }
    for (; grid.index < frames; grid.advance()) {
        const int16_t *a = x + (grid.index - 1) * C;
        for (int32_t c = 0; c < C; ++c) {
            o[c] = sat16(lerp(a[c], a[C + c], grid.phase_q10()));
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

int32_t up_linear(ResampleInstance *inst, const int16_t *input, int32_t frames, int32_t channels,
                  int16_t *output) {
    const ZuInterpolateFn fn = inst->interpolate;
    if (fn == nullptr || fn == &LinerInterpolation) {
        return linear_block(InlineLerp{}, inst, input, frames, channels, output);
    }
    return linear_block(CalledLerp{fn}, inst, input, frames, channels, output);
}

// Segment n runs from x[n - 2] to x[n - 1] through x[n - 3] .. x[n]; x[-3], x[-2], x[-1]
// are the history words. Segments 0 to 2 read a joined copy of history and block head.
int32_t up_cubic(ResampleInstance *inst, const int16_t *input, int32_t frames, int32_t channels,
                 int16_t *output) {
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
        const int32_t t2 = round_q10(mul64(t, t));
        const int32_t *p = head + grid.index * C;
        for (int32_t c = 0; c < C; ++c) {
            o[c] = sat16(cubic_at(p[c], p[C + c], p[2 * C + c], p[3 * C + c], t, t2));
        }
        o += C;
    }
    cubic_vector(input, C, frames, grid, o);  // whole groups of outputs, where it can
    for (; grid.index < frames; grid.advance()) {
        const int32_t t = grid.phase_q10();
        const int32_t t2 = round_q10(mul64(t, t));
        const int16_t *p = input + (grid.index - kHistoryWords) * C;
        for (int32_t c = 0; c < C; ++c) {
            o[c] = sat16(cubic_at(p[c], p[C + c], p[2 * C + c], p[3 * C + c], t, t2));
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
