// AVX2's eight 32-bit lanes for the up-samplers' vector loops, the block-relative ones
// (cubic_avx2.cpp, linear_avx2.cpp) and those of continuous timing
// (continuous/simd/x86/up_avx2.cpp): the lane operations V, the short loads, and a fractional ratio's
// group of outputs (four frames of two channels or eight of one) gathered, interpolated
// and stored saturated. interp_lanes.h says why 32-bit lanes are exact.
//
// Included by such a file after <immintrin.h> and ZU_TARGET_BEGIN_AVX2, inside an unnamed
// namespace, so that every file gets its own copy.
#ifndef ZU_RATE_SIMD_LANES_AVX2_H
#define ZU_RATE_SIMD_LANES_AVX2_H

struct V {
    using T = __m256i;
    static T add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T mul(T a, T b) { return _mm256_mullo_epi32(a, b); }
    static T sra1(T a) { return _mm256_srai_epi32(a, 1); }
    static T round10(T a) { return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(512)), 10); }
};

#include "rate/interp/simd/interp_lanes.h"

// Outputs a fractional ratio's group has: two channels, one channel.
constexpr int32_t kOutputsC2 = 4, kOutputsC1 = 8;

#include "rate/interp/simd/x86/loads_x86.h"

// Eight lanes -> eight saturated samples.
inline __m128i pack8(__m256i y) {
    return _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
}
inline void store8(__m256i y, int16_t *out) { _mm_storeu_si128(reinterpret_cast<__m128i *>(out), pack8(y)); }

// The phases of four outputs of two channels (each twice) or eight of one, in lanes.
inline __m256i phases_c2(const int32_t (&ph)[4]) {
    return _mm256_setr_epi32(ph[0], ph[0], ph[1], ph[1], ph[2], ph[2], ph[3], ph[3]);
}
inline __m256i phases_c1(const int32_t (&ph)[8]) {
    return _mm256_setr_epi32(ph[0], ph[1], ph[2], ph[3], ph[4], ph[5], ph[6], ph[7]);
}

// ---- Cubic: output k's segment idx[k] has its four points from frame idx[k] - 3 on.

// Two channels, four outputs: each output's four frames are one 16-byte load; the loads
// are transposed so that lane pair k holds frame k of the four outputs.
inline void cubic_group_c2(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                           int16_t *out) {
    const __m128i a = load8(x + 2 * (idx[0] - 3)), b = load8(x + 2 * (idx[1] - 3));
    const __m128i c = load8(x + 2 * (idx[2] - 3)), d = load8(x + 2 * (idx[3] - 3));
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
    const __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
    const __m256i p0 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(ab_lo, cd_lo));
    const __m256i p1 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(ab_lo, cd_lo));
    const __m256i p2 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(ab_hi, cd_hi));
    const __m256i p3 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(ab_hi, cd_hi));
    store8(cubic_lanes<V>(p0, p1, p2, p3, phases_c2(ph)), out);
}

// One channel, eight outputs: eight 8-byte loads of four samples, transposed.
inline void cubic_group_c1(const int16_t *x, const int32_t (&idx)[8], const int32_t (&ph)[8],
                           int16_t *out) {
    __m128i s[8];
    for (int k = 0; k < 8; ++k) s[k] = load4(x + idx[k] - 3);
    const __m128i ab = _mm_unpacklo_epi16(s[0], s[1]), cd = _mm_unpacklo_epi16(s[2], s[3]);
    const __m128i ef = _mm_unpacklo_epi16(s[4], s[5]), gh = _mm_unpacklo_epi16(s[6], s[7]);
    const __m128i lo0 = _mm_unpacklo_epi32(ab, cd), hi0 = _mm_unpackhi_epi32(ab, cd);
    const __m128i lo1 = _mm_unpacklo_epi32(ef, gh), hi1 = _mm_unpackhi_epi32(ef, gh);
    const __m256i p0 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(lo0, lo1));
    const __m256i p1 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(lo0, lo1));
    const __m256i p2 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(hi0, hi1));
    const __m256i p3 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(hi0, hi1));
    store8(cubic_lanes<V>(p0, p1, p2, p3, phases_c1(ph)), out);
}

// ---- Linear: output k's interval idx[k] runs from frame idx[k] - 1 to frame idx[k].

// a + ((t (b - a) + 512) >> 10) in eight lanes of eight int16 a and b, saturated.
inline __m128i lerp8(__m128i a16, __m128i b16, __m256i t) {
    return pack8(lerp_lanes<V>(_mm256_cvtepi16_epi32(a16), _mm256_cvtepi16_epi32(b16), t));
}

// Two channels, four outputs: each output's two frames (left then right end) are one
// 8-byte load.
inline void linear_group_c2(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                            int16_t *out) {
    // Frames a0 a1 b0 b1 and a2 a3 b2 b3 as 32-bit units (a: left point, b: right).
    const __m128i q01 = _mm_unpacklo_epi32(load4(x + 2 * (idx[0] - 1)), load4(x + 2 * (idx[1] - 1)));
    const __m128i q23 = _mm_unpacklo_epi32(load4(x + 2 * (idx[2] - 1)), load4(x + 2 * (idx[3] - 1)));
    const __m128i a = _mm_unpacklo_epi64(q01, q23), b = _mm_unpackhi_epi64(q01, q23);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lerp8(a, b, phases_c2(ph)));
}

// One channel, eight outputs: each output's two samples are one 4-byte load; the shuffle
// separates left and right.
inline void linear_group_c1(const int16_t *x, const int32_t (&idx)[8], const int32_t (&ph)[8],
                            int16_t *out) {
    const __m128i split = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    __m128i q[4];
    for (int k = 0; k < 4; ++k) {
        q[k] = _mm_unpacklo_epi32(load2(x + idx[2 * k] - 1), load2(x + idx[2 * k + 1] - 1));
    }
    // a b pairs of outputs 0 .. 3, then 4 .. 7; split into a0 .. a3 b0 .. b3.
    const __m128i lo = _mm_shuffle_epi8(_mm_unpacklo_epi64(q[0], q[1]), split);
    const __m128i hi = _mm_shuffle_epi8(_mm_unpacklo_epi64(q[2], q[3]), split);
    const __m128i a = _mm_unpacklo_epi64(lo, hi), b = _mm_unpackhi_epi64(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lerp8(a, b, phases_c1(ph)));
}

#endif
