// The interpolators on a vector of lanes, one point set and one phase per lane, and the
// scalar pieces of their vector loops (the grid's groups of outputs, the interleave of
// whole-number factors). V supplies the lane type T and add, sub, mul (low 32 bits), sra1
// (arithmetic shift by 1) and round10 ((x + 512) >> 10, arithmetic); a plain int32_t V
// gives the scalar form.
//
// Scaling: for 16-bit points (|p| <= 32768) the cube coefficient stays below 2^17, the
// square one below 2^18 and the slope below 2^15; with phases t_q10 in 0 .. 1024 and
// t2_q10 = t^2 in Q10 (at most 1024) every product stays below 2^28 and every rounded term
// below 2^18. So no product, rounding or sum leaves 32 bits, and 32-bit lanes give the
// 64-bit products of the plain kernel bit for bit. Callers pass only such points and
// phases; anything else stays with the plain kernel. Unsaturated.
//
// Included by each vector kernel file after its target options, inside an unnamed
// namespace, so every instruction set gets its own copy.
#ifndef ZU_RATE_SIMD_INTERP_LANES_H
#define ZU_RATE_SIMD_INTERP_LANES_H

// The segment's coefficients: y(t) = base + slope t + square t^2 + cube t^3.
template <class V>
struct CubicCoeffs {
    typename V::T base, cube, square, slope;
};

template <class V>
inline CubicCoeffs<V> cubic_coeffs(typename V::T p0, typename V::T p1, typename V::T p2,
                                   typename V::T p3) {
    using T = typename V::T;
    const T p13 = V::add(p1, p3);
    const T d12 = V::sub(p1, p2);
    // cube = (p1 - p2) + ((p1 + p3 - p2 - p0) >> 1); square = p0 + 2 (p2 - p1) - ((p1 + p3) >> 1)
    return CubicCoeffs<V>{p1, V::add(d12, V::sra1(V::sub(V::sub(p13, p2), p0))),
                          V::sub(V::sub(p0, V::add(d12, d12)), V::sra1(p13)),
                          V::sra1(V::sub(p2, p0))};
}

template <class V>
inline typename V::T cubic_at(const CubicCoeffs<V> &s, typename V::T t_q10,
                              typename V::T t2_q10) {
    using T = typename V::T;
    const T cube_t = V::round10(V::mul(s.cube, t_q10));
    const T cube_term = V::round10(V::mul(t2_q10, cube_t));
    const T square_term = V::round10(V::mul(s.square, t2_q10));
    const T slope_term = V::round10(V::mul(s.slope, t_q10));
    return V::add(V::add(s.base, cube_term), V::add(square_term, slope_term));
}

template <class V>
inline typename V::T cubic_lanes(typename V::T p0, typename V::T p1, typename V::T p2,
                                 typename V::T p3, typename V::T t_q10,
                                 typename V::T t2_q10) {
    return cubic_at<V>(cubic_coeffs<V>(p0, p1, p2, p3), t_q10, t2_q10);
}

// The same with the phase's square rounded here: t2_q10 = (t_q10^2 + 512) >> 10.
template <class V>
inline typename V::T cubic_lanes(typename V::T p0, typename V::T p1, typename V::T p2,
                                 typename V::T p3, typename V::T t_q10) {
    return cubic_lanes<V>(p0, p1, p2, p3, t_q10, V::round10(V::mul(t_q10, t_q10)));
}

// a + phase x (b - a), rounded (ties up): for 16-bit samples and phases 0 .. 1024 the
// product stays below 2^27, so 32-bit lanes give the 64-bit form's value.
template <class V>
inline typename V::T lerp_lanes(typename V::T a, typename V::T b, typename V::T t_q10) {
    return V::add(a, V::round10(V::mul(t_q10, V::sub(b, a))));
}

// The same on lanes of 16-bit samples (V::H), for lane types that widen and pack them:
// kLanes interpolations, saturated.
template <class V>
inline typename V::H lerp_half(typename V::H a, typename V::H b, typename V::T t_q10) {
    return V::pack(lerp_lanes<V>(V::widen(a), V::widen(b), t_q10));
}

// A fractional ratio's outputs, N at a time while all N lie in the block (index below
// frames): group(x, index, phase, out) writes N frames of C channels. The grid
// (interp::FracGrid or cont::GridCursor) and out move past them. Local copies: the library
// is built without type-based alias analysis, so stores to the output would otherwise
// make the loop reload them.
template <int32_t C, std::size_t N,
          void (&group)(const int16_t *, const int32_t (&)[N], const int32_t (&)[N], int16_t *),
          class Grid>
inline void in_groups(const int16_t *x, int32_t frames, Grid &grid_ref, int16_t *&out_ref) {
    Grid grid = grid_ref;
    int16_t *out = out_ref;
    int32_t index[N], phase[N];
    while (grid.next(frames, index, phase)) {
        group(x, index, phase, out);
        out += static_cast<int32_t>(N) * C;
    }
    grid_ref = grid;
    out_ref = out;
}

// A whole-number factor's outputs from kSegments consecutive segments (or intervals) of C
// channels: v[k] holds output k of every segment, segment i's channel c in lane i C + c;
// they go out segment by segment, phase by phase, channel by channel.
template <int32_t C, int32_t kSegments, std::size_t kLanes>
inline void interleave_phases(const int16_t (&v)[ZU_PHASE_TABLE_SIZE][kLanes], int32_t factor,
                              int16_t *out) {
    static_assert(kSegments * C <= static_cast<int32_t>(kLanes));
    for (int32_t i = 0; i < kSegments; ++i) {
        for (int32_t k = 0; k < factor; ++k) {
            for (int32_t c = 0; c < C; ++c) store_sample(out + (i * factor + k) * C + c, v[k][i * C + c]);
        }
    }
}

// ---- Whole-number factors, for lane types that also supply H (the lanes as 16-bit
// samples) and kLanes, widen (H -> T), pack (T -> H, saturated), dup (one value in every
// lane), load_half and store_half (kLanes samples at any address), interleave2<C> and,
// where interleaves4(C), interleave4<C> (output k of every segment of a step for two or
// four phases, stored in the output order).

// Output k of every segment of the step is r[k]; they go out in the output order.
template <class V, int32_t C, int32_t kSegments>
inline void store_phases(const typename V::H (&r)[ZU_PHASE_TABLE_SIZE], int32_t factor,
                         int16_t *out) {
    if (factor == 2) {
        V::template interleave2<C>(out, r[0], r[1]);
        return;
    }
    if constexpr (V::interleaves4(C)) {
        if (factor == 4) {
            V::template interleave4<C>(out, r);
            return;
        }
    }
    int16_t v[ZU_PHASE_TABLE_SIZE][V::kLanes];
    for (int32_t k = 0; k < factor; ++k) V::store_half(v[k], r[k]);
    interleave_phases<C, kSegments>(v, factor, out);
}

// The cubic by N for one or two channels: kLanes / C consecutive segments per step from
// segment g on, their four points four overlapping loads (no transposition); the phases
// with their squares from the table (t_q10 and t2_q10 of each). Returns the first segment
// not done.
template <class V, int32_t C, class Phase>
int32_t cubic_multi_lanes(const int16_t *x, int32_t frames, int32_t factor, const Phase *phases,
                          int32_t g, int16_t *out) {
    constexpr int32_t kSegments = V::kLanes / C;
    for (; g + kSegments <= frames; g += kSegments) {
        const CubicCoeffs<V> seg = cubic_coeffs<V>(
            V::widen(V::load_half(x + C * (g - 3))), V::widen(V::load_half(x + C * (g - 2))),
            V::widen(V::load_half(x + C * (g - 1))), V::widen(V::load_half(x + C * g)));
        typename V::H r[ZU_PHASE_TABLE_SIZE];
        r[0] = V::load_half(x + C * (g - 2));  // phase 0: the segment's first point itself
        for (int32_t k = 1; k < factor; ++k) {
            r[k] = V::pack(cubic_at<V>(seg, V::dup(phases[k].t_q10), V::dup(phases[k].t2_q10)));
        }
        store_phases<V, C, kSegments>(r, factor, out);
        out += kSegments * factor * C;
    }
    return g;
}

// The linear interpolation by N for one or two channels: kLanes / C consecutive intervals
// per step from interval j on, their ends two overlapping loads. Returns the first interval
// not done.
template <class V, int32_t C>
int32_t linear_multi_lanes(const int16_t *x, int32_t frames, int32_t factor,
                           const int32_t *phases_q10, int32_t j, int16_t *out) {
    constexpr int32_t kIntervals = V::kLanes / C;
    for (; j + kIntervals <= frames; j += kIntervals) {
        const typename V::H a = V::load_half(x + C * (j - 1)), b = V::load_half(x + C * j);
        typename V::H r[ZU_PHASE_TABLE_SIZE];
        r[0] = a;
        for (int32_t k = 1; k < factor; ++k) r[k] = lerp_half<V>(a, b, V::dup(phases_q10[k]));
        store_phases<V, C, kIntervals>(r, factor, out);
        out += kIntervals * factor * C;
    }
    return j;
}

#endif
