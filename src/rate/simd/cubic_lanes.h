// The Catmull-Rom segment of the cubic up-samplers on a vector of lanes, one point set
// and one phase per lane. V supplies the lane type T and add, sub, mul (low 32 bits),
// sra1 (arithmetic shift by 1) and round10 ((x + 512) >> 10, arithmetic); a plain int32_t
// V gives the scalar form.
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
#ifndef ZU_RATE_SIMD_CUBIC_LANES_H
#define ZU_RATE_SIMD_CUBIC_LANES_H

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

#endif
