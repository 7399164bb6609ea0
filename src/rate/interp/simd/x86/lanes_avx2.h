// AVX2's eight 32-bit lanes for the up-samplers' vector loops, the block-relative ones
// (interp_avx2.cpp) and those of continuous timing (continuous/simd/x86/
// continuous_avx2.cpp): the lane operations V (with the widening load, the saturating pack and the interleaved
// stores of the whole-number loops), the short loads, and a fractional ratio's group of
// outputs (four frames of two channels or eight of one) gathered, interpolated and stored
// saturated. interp_lanes.h says why 32-bit lanes are exact.
//
// Included by such a file after <immintrin.h> and ZU_TARGET_BEGIN_AVX2, inside an unnamed
// namespace, so that every file gets its own copy.
#ifndef ZU_RATE_SIMD_LANES_AVX2_H
#define ZU_RATE_SIMD_LANES_AVX2_H

struct V {
    using T = __m256i;
    using H = __m128i;  // the eight lanes as 16-bit samples
    static constexpr int32_t kLanes = 8;
    static T add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T mul(T a, T b) { return _mm256_mullo_epi32(a, b); }
    static T sra1(T a) { return _mm256_srai_epi32(a, 1); }
    static T round10(T a) { return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(512)), 10); }

    static T dup(int32_t v) { return _mm256_set1_epi32(v); }
    static T widen(H h) { return _mm256_cvtepi16_epi32(h); }
    static H pack(T y) { return _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1)); }
    static H load_half(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static void store_half(int16_t *p, H h) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), h); }

    // Two phases of four frames of two channels or eight samples of one, interleaved by
    // frames into sixteen samples; four phases alike into 32 (by frames, then by pairs of
    // frames).
    template <int32_t C>
    static void interleave2(int16_t *out, H a, H b) {
        H lo, hi;
        zip<16 * C>(a, b, lo, hi);
        store_half(out, lo);
        store_half(out + 8, hi);
    }
    static constexpr bool interleaves4(int32_t) { return true; }
    template <int32_t C>
    static void interleave4(int16_t *out, const H (&r)[ZU_PHASE_TABLE_SIZE]) {
        H a, b, c, d;
        zip<16 * C>(r[0], r[1], a, b);
        zip<16 * C>(r[2], r[3], c, d);
        interleave2<2 * C>(out, a, c);
        interleave2<2 * C>(out + 16, b, d);
    }
    // The units of `bits` bits of a and b taken in turn: the low halves' into lo, the
    // high halves' into hi.
    template <int32_t kBits>
    static void zip(H a, H b, H &lo, H &hi) {
        if constexpr (kBits == 16) {
            lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);
        } else if constexpr (kBits == 32) {
            lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
        } else {
            lo = _mm_unpacklo_epi64(a, b), hi = _mm_unpackhi_epi64(a, b);
        }
    }
};

#include "rate/interp/simd/interp_lanes.h"

// Outputs a fractional ratio's group has: two channels, one channel.
constexpr int32_t kOutputsC2 = 4, kOutputsC1 = 8;

#include "rate/interp/simd/x86/loads_x86.h"

// Eight lanes -> eight saturated samples.
inline void store8(__m256i y, int16_t *out) { V::store_half(out, V::pack(y)); }

// The phases of four outputs of two channels (each twice) or eight of one, in lanes.
inline __m256i phases_c2(const int32_t (&ph)[4]) {
    return _mm256_setr_epi32(ph[0], ph[0], ph[1], ph[1], ph[2], ph[2], ph[3], ph[3]);
}
inline __m256i phases_c1(const int32_t (&ph)[8]) {
    return _mm256_setr_epi32(ph[0], ph[1], ph[2], ph[3], ph[4], ph[5], ph[6], ph[7]);
}

// ---- Cubic: output k's segment idx[k] has its four points from frame idx[k] - 3 on.

// Points 0 and 1 of the eight lanes in lo_a (lanes 0-3) and lo_b (4-7), each point in a
// 64-bit half, points 2 and 3 in hi_a and hi_b: widened, interpolated, stored saturated.
inline void cubic_of_halves(__m128i lo_a, __m128i lo_b, __m128i hi_a, __m128i hi_b, __m256i t,
                            int16_t *out) {
    const __m256i p0 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(lo_a, lo_b));
    const __m256i p1 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(lo_a, lo_b));
    const __m256i p2 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(hi_a, hi_b));
    const __m256i p3 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(hi_a, hi_b));
    store8(cubic_lanes<V>(p0, p1, p2, p3, t), out);
}

// Two channels, four outputs: each output's four frames are one 16-byte load; the loads
// are transposed so that lane pair k holds frame k of the four outputs.
inline void cubic_group_c2(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                           int16_t *out) {
    const __m128i a = load8(x + 2 * (idx[0] - 3)), b = load8(x + 2 * (idx[1] - 3));
    const __m128i c = load8(x + 2 * (idx[2] - 3)), d = load8(x + 2 * (idx[3] - 3));
    cubic_of_halves(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(a, b),
                    _mm_unpackhi_epi32(c, d), phases_c2(ph), out);
}

// One channel, eight outputs: eight 8-byte loads of four samples, transposed.
inline void cubic_group_c1(const int16_t *x, const int32_t (&idx)[8], const int32_t (&ph)[8],
                           int16_t *out) {
    __m128i s[8];
    for (int k = 0; k < 8; ++k) s[k] = load4(x + idx[k] - 3);
    const __m128i ab = _mm_unpacklo_epi16(s[0], s[1]), cd = _mm_unpacklo_epi16(s[2], s[3]);
    const __m128i ef = _mm_unpacklo_epi16(s[4], s[5]), gh = _mm_unpacklo_epi16(s[6], s[7]);
    cubic_of_halves(_mm_unpacklo_epi32(ab, cd), _mm_unpacklo_epi32(ef, gh),
                    _mm_unpackhi_epi32(ab, cd), _mm_unpackhi_epi32(ef, gh), phases_c1(ph), out);
}

// ---- Linear: output k's interval idx[k] runs from frame idx[k] - 1 to frame idx[k].

// Two channels, four outputs: each output's two frames (left then right end) are one
// 8-byte load.
inline void linear_group_c2(const int16_t *x, const int32_t (&idx)[4], const int32_t (&ph)[4],
                            int16_t *out) {
    // Frames a0 a1 b0 b1 and a2 a3 b2 b3 as 32-bit units (a: left point, b: right).
    const __m128i q01 = _mm_unpacklo_epi32(load4(x + 2 * (idx[0] - 1)), load4(x + 2 * (idx[1] - 1)));
    const __m128i q23 = _mm_unpacklo_epi32(load4(x + 2 * (idx[2] - 1)), load4(x + 2 * (idx[3] - 1)));
    const __m128i a = _mm_unpacklo_epi64(q01, q23), b = _mm_unpackhi_epi64(q01, q23);
    V::store_half(out, lerp_half<V>(a, b, phases_c2(ph)));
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
    V::store_half(out, lerp_half<V>(a, b, phases_c1(ph)));
}

#endif
