// Pieces shared by the linear and cubic up-samplers: the block checks, the per-channel
// history words and the output grid of the fractional ratios.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fixed_point.h"
#include "simd/unaligned.h"
#include "zuResample/zuResample.h"

namespace zu::interp {

constexpr int32_t kHistoryWords = 3;      // history words per channel
constexpr int32_t kPhaseMask_q10 = 1023;  // fraction of an interval
// Output positions are held in Q10 as int32: with at most 2^20 frames and any positive Q20
// step the last position stays below 2^30 + 2^21.
constexpr int32_t kMaxFrames = 1 << 20;

// The calls the up-samplers accept: 1 to 8 channels and min_frames .. kMaxFrames frames.
// Anything else returns 0 without writing or changing state.
constexpr bool block_ok(int32_t frames, int32_t channels, int32_t min_frames) {
    return frames >= min_frames && frames <= kMaxFrames && channels >= 1 &&
           channels <= ZU_MAX_CHANNELS;
}

// Whole-number factors whose phases fit the table (entries 1 .. factor - 1 are read).
constexpr bool factor_ok(int32_t factor) { return factor >= 1 && factor <= ZU_PHASE_TABLE_SIZE; }

// Rounds a 64-bit Q10 product to Q0 (ties up) and keeps its low 32 bits.
constexpr int32_t round_q10(int64_t x) { return wrap32(round_shift(x, 10)); }

// The coefficients of one Catmull-Rom segment of the cubic up-samplers (through p1 at
// t = 0 and p2 at t = 1024), in 32-bit arithmetic (sums wrap, halvings round toward
// minus infinity): y(t) = p1 + slope t + square t^2 + cube t^3. For 16-bit points they
// stay below 2^19 in magnitude.
struct Segment {
    constexpr Segment(int32_t p0, int32_t p1, int32_t p2, int32_t p3)
        : base(p1),
          cube(add_wrap(sub_wrap(p1, p2),
                        floor_shift(sub_wrap(sub_wrap(add_wrap(p1, p3), p2), p0), 1))),
          square(sub_wrap(add_wrap(p0, shl32(sub_wrap(p2, p1), 1)),
                          floor_shift(add_wrap(p1, p3), 1))),
          slope(floor_shift(sub_wrap(p2, p0), 1)) {}

    // Scaling: t_q10 in 0..1024 and t2_q10 = t^2 in Q10; every product is 64-bit and
    // rounded to Q0 once: the cube as t2 x round(cube x t), then the square and slope
    // terms. Unsaturated.
    constexpr int32_t at(int32_t t_q10, int32_t t2_q10) const {
        const int32_t cube_t = round_q10(mul64(cube, t_q10));
        const int32_t cube_term = round_q10(mul64(t2_q10, cube_t));
        const int32_t square_term = round_q10(mul64(square, t2_q10));
        const int32_t slope_term = round_q10(mul64(slope, t_q10));
        return add_wrap(add_wrap(base, cube_term), add_wrap(square_term, slope_term));
    }

    int32_t base, cube, square, slope;
};

// The lanes of interp/simd/interp_lanes.h as one int32_t: the segment and the linear
// interpolation in 32-bit arithmetic, for 16-bit points and phases 0 .. 1024 only, where
// they give Segment's and lerp_q10's 64-bit values exactly (interp_lanes.h says why).
struct ScalarLanes {
    using T = int32_t;
    static T add(T a, T b) { return add_wrap(a, b); }
    static T sub(T a, T b) { return sub_wrap(a, b); }
    static T mul(T a, T b) { return wrap32(mul64(a, b)); }
    static T sra1(T a) { return floor_shift(a, 1); }
    static T round10(T a) { return floor_shift(add_wrap(a, 512), 10); }
};

constexpr int32_t square_q10(int32_t t_q10) { return round_q10(mul64(t_q10, t_q10)); }

// a + phase x (b - a), phase Q10 (1024 = b). The difference is taken in 32 bits, its
// product with the phase in 64 bits, rounded to Q0 with ties up; the low 32 bits of that
// are added to a. Between two 16-bit samples the result always lies between them.
constexpr int32_t lerp_q10(int32_t a, int32_t b, int32_t phase_q10) {
    return add_wrap(a, round_q10(mul64(phase_q10, sub_wrap(b, a))));
}

static_assert(lerp_q10(100, 200, 512) == 150 && lerp_q10(0, 1, 512) == 1);
static_assert(lerp_q10(0, -1, 512) == 0 && lerp_q10(5, -5, 512) == 0);
static_assert(lerp_q10(-32768, 32767, 1023) == 32703 && lerp_q10(-32768, 32767, 1024) == 32767);

// The library's own interpolation, inlined into the loops.
struct InlineLerp {
    int32_t operator()(int32_t a, int32_t b, int32_t phase_q10) const {
        return lerp_q10(a, b, phase_q10);
    }
};

// Any other interpolation the instance names, called through its pointer.
struct CalledLerp {
    ZuInterpolateFn fn;
    int32_t operator()(int32_t a, int32_t b, int32_t phase_q10) const {
        return fn(a, b, phase_q10);
    }
};

// Runs body with the instance's interpolation; a null pointer means the library's own.
// Inlined, so that the body's captures stay in registers.
template <typename Body>
[[gnu::always_inline]] inline int32_t with_interpolation(const ResampleInstance *inst, Body body) {
    const ZuInterpolateFn fn = inst->interpolate;
    if (fn == nullptr || fn == &LinerInterpolation) {
        return body(InlineLerp{});
    }
    return body(CalledLerp{fn});
}

inline int32_t *channel_history(ResampleInstance *inst, int32_t channel) {
    return inst->history + kHistoryWords * channel;
}

// The output grid of a fractional up-sampler. Output o (o >= 1) lies o x step_q20 after
// the block's reference sample; the exact Q20 position (a 64-bit running sum, so no error
// accumulates) is rounded to Q10 once, ties up. index counts the whole intervals and
// phase_q10 is the fraction left. Output 0 is placed by the carried phase instead.
struct FracGrid {
    explicit constexpr FracGrid(int32_t step) : step_q20(step) { advance(); }

    constexpr void advance() {
        ++output;
        pos_q20 += step_q20;
        const int32_t pos_q10 = wrap32(round_shift(pos_q20, 10));
        index = floor_shift(pos_q10, 10);
        phase_q10 = pos_q10 & kPhaseMask_q10;
    }

    // The next N outputs: their interval (or segment) indices and phases, and the grid
    // moved past them. False, with the grid left as it was, when the last of them lies at
    // or beyond `frames`.
    template <std::size_t N>
    constexpr bool next(int32_t frames, int32_t (&out_index)[N], int32_t (&phase)[N]) {
        FracGrid g = *this;
        for (std::size_t k = 0; k < N; ++k) {
            out_index[k] = g.index;
            phase[k] = g.phase_q10;
            g.advance();
        }
        if (out_index[N - 1] >= frames) {
            return false;
        }
        *this = g;
        return true;
    }

    int64_t pos_q20 = 0;
    int32_t step_q20;
    int32_t output = 0;  // the output whose position index and phase_q10 hold
    int32_t index = 0;
    int32_t phase_q10 = 0;
};

}  // namespace zu::interp
