// The interpolators of the continuous up-samplers on vectors of 32-bit lanes, one point
// set and one phase per lane, and the grid's groups of outputs. V supplies the lane type T and add, sub, mul (low 32
// bits), sra1 (arithmetic shift by 1) and round10 ((x + 512) >> 10, arithmetic).
//
// Scaling: for 16-bit points the cube coefficient stays below 2^17 in magnitude, the
// square one below 2^18 and the slope below 2^15; with t_q10 in 0 .. 1024 and t2_q10 its
// rounded square (at most 1024) every product stays below 2^28 and every rounded term
// below 2^18, so 32-bit lanes give the 64-bit products of the plain form bit for bit.
// Unsaturated.
//
// Included by each vector kernel file after its target options, inside an unnamed
// namespace, so that every instruction set gets its own copy.
#ifndef ZU_RATE_CONTINUOUS_LANES_H
#define ZU_RATE_CONTINUOUS_LANES_H

template <class V>
inline typename V::T segment_lanes(typename V::T p0, typename V::T p1, typename V::T p2,
                                   typename V::T p3, typename V::T t_q10) {
    using T = typename V::T;
    const T t2_q10 = V::round10(V::mul(t_q10, t_q10));
    const T p13 = V::add(p1, p3);
    const T d12 = V::sub(p1, p2);
    const T cube = V::add(d12, V::sra1(V::sub(V::sub(p13, p2), p0)));
    const T square = V::sub(V::sub(p0, V::add(d12, d12)), V::sra1(p13));
    const T slope = V::sra1(V::sub(p2, p0));
    const T cube_term = V::round10(V::mul(t2_q10, V::round10(V::mul(cube, t_q10))));
    const T square_term = V::round10(V::mul(square, t2_q10));
    const T slope_term = V::round10(V::mul(slope, t_q10));
    return V::add(V::add(p1, cube_term), V::add(square_term, slope_term));
}

// a + phase x (b - a), rounded (ties up): for 16-bit samples and phases 0 .. 1024 the
// product stays below 2^27, so 32-bit lanes give the 64-bit form's value.
template <class V>
inline typename V::T lerp_lanes(typename V::T a, typename V::T b, typename V::T t_q10) {
    return V::add(a, V::round10(V::mul(t_q10, V::sub(b, a))));
}

// The next `count` outputs of the grid: their segment indices and phases. False, with
// the grid left as it was, when the last of them lies beyond the block.
template <std::size_t count>
inline bool next_outputs(zu::cont::GridCursor &grid, int32_t frames, int32_t (&index)[count],
                         int32_t (&phase)[count]) {
    static_assert(count <= zu::cont::kGridSlack);
    int32_t at = grid.index;
    for (std::size_t k = 0; k < count; ++k) {
        const int32_t entry = grid.ahead(static_cast<int32_t>(k));
        index[k] = at;
        phase[k] = entry & zu::cont::kPhaseMask;
        at += entry >> zu::cont::kStepShift;
    }
    if (index[count - 1] >= frames) {
        return false;
    }
    grid.skip(static_cast<int32_t>(count), at - grid.index);
    return true;
}

#endif
