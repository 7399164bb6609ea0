// SSE4.1's four 32-bit lanes for the up-samplers' vector loops, the block-relative cubic
// (interp_sse41.cpp) and those of continuous timing (continuous/simd/x86/
// continuous_sse41.cpp): the lane operations V, the short loads, and a fractional ratio's group of outputs (two frames of
// two channels or four of one) gathered, interpolated and stored saturated.
// interp_lanes.h says why 32-bit lanes are exact.
//
// Included by such a file after <immintrin.h> and ZU_TARGET_BEGIN_SSE41, inside an
// unnamed namespace, so that every file gets its own copy.
#ifndef ZU_RATE_SIMD_LANES_SSE41_H
#define ZU_RATE_SIMD_LANES_SSE41_H

struct V {
    using T = __m128i;
    static T add(T a, T b) { return _mm_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi32(a, b); }
    static T mul(T a, T b) { return _mm_mullo_epi32(a, b); }
    static T sra1(T a) { return _mm_srai_epi32(a, 1); }
    static T round10(T a) { return _mm_srai_epi32(_mm_add_epi32(a, _mm_set1_epi32(512)), 10); }
};

#include "rate/interp/simd/interp_lanes.h"

// Outputs a fractional ratio's group has: two channels, one channel.
constexpr int32_t kOutputsC2 = 2, kOutputsC1 = 4;

#include "rate/interp/simd/x86/loads_x86.h"

// Four lanes -> four saturated samples.
inline void store4(__m128i y, int16_t *out) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(y, y));
}

// ---- Cubic: output k's segment idx[k] has its four points from frame idx[k] - 3 on.

// Four 16-bit samples of each of four points, frame-major in lo (points 0, 1) and hi
// (points 2, 3), widened to lanes.
inline __m128i cubic_of(__m128i lo, __m128i hi, __m128i t) {
    const __m128i p0 = _mm_cvtepi16_epi32(lo), p1 = _mm_cvtepi16_epi32(_mm_srli_si128(lo, 8));
    const __m128i p2 = _mm_cvtepi16_epi32(hi), p3 = _mm_cvtepi16_epi32(_mm_srli_si128(hi, 8));
    return cubic_lanes<V>(p0, p1, p2, p3, t);
}

// Two channels, two outputs: each output's four frames are one 16-byte load.
inline void cubic_group_c2(const int16_t *x, const int32_t (&idx)[2], const int32_t (&ph)[2],
                           int16_t *out) {
    const __m128i a = load8(x + 2 * (idx[0] - 3)), b = load8(x + 2 * (idx[1] - 3));
    store4(cubic_of(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b),
                    _mm_setr_epi32(ph[0], ph[0], ph[1], ph[1])), out);
}

// One channel, four outputs: four 8-byte loads of four samples, transposed.
inline void cubic_group_c1(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                           int16_t *out) {
    const __m128i ab = _mm_unpacklo_epi16(load4(x + idx[0] - 3), load4(x + idx[1] - 3));
    const __m128i cd = _mm_unpacklo_epi16(load4(x + idx[2] - 3), load4(x + idx[3] - 3));
    store4(cubic_of(_mm_unpacklo_epi32(ab, cd), _mm_unpackhi_epi32(ab, cd),
                    _mm_setr_epi32(ph[0], ph[1], ph[2], ph[3])), out);
}

// ---- Linear: output k's interval idx[k] runs from frame idx[k] - 1 to frame idx[k].

// Two channels, two outputs: each output's two frames are one 8-byte load.
inline void linear_group_c2(const int16_t *x, const int32_t (&idx)[2], const int32_t (&ph)[2],
                            int16_t *out) {
    // Frames a0 a1 b0 b1 as 32-bit units (a: left point, b: right).
    const __m128i q = _mm_unpacklo_epi32(load4(x + 2 * (idx[0] - 1)), load4(x + 2 * (idx[1] - 1)));
    const __m128i a = _mm_cvtepi16_epi32(q), b = _mm_cvtepi16_epi32(_mm_srli_si128(q, 8));
    store4(lerp_lanes<V>(a, b, _mm_setr_epi32(ph[0], ph[0], ph[1], ph[1])), out);
}

// One channel, four outputs: four 4-byte loads of two samples; the shuffle separates left
// and right.
inline void linear_group_c1(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                            int16_t *out) {
    const __m128i split = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m128i q01 = _mm_unpacklo_epi32(load2(x + idx[0] - 1), load2(x + idx[1] - 1));
    const __m128i q23 = _mm_unpacklo_epi32(load2(x + idx[2] - 1), load2(x + idx[3] - 1));
    const __m128i ab = _mm_shuffle_epi8(_mm_unpacklo_epi64(q01, q23), split);
    const __m128i a = _mm_cvtepi16_epi32(ab), b = _mm_cvtepi16_epi32(_mm_srli_si128(ab, 8));
    store4(lerp_lanes<V>(a, b, _mm_setr_epi32(ph[0], ph[1], ph[2], ph[3])), out);
}

#endif
