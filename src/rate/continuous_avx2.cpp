// AVX2 main loops of the continuous up-samplers in eight 32-bit lanes (four output frames
// of two channels or eight of one); continuous_lanes.h says why 32-bit lanes are exact for
// the interpolators. The down-sampler's are in continuous_down_avx2.cpp.
#include "rate/continuous_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstring>

ZU_TARGET_BEGIN_AVX2

namespace zu::cont::avx2 {
namespace {

struct V {
    using T = __m256i;
    static T add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T mul(T a, T b) { return _mm256_mullo_epi32(a, b); }
    static T sra1(T a) { return _mm256_srai_epi32(a, 1); }
    static T round10(T a) { return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(512)), 10); }
};

#include "rate/continuous_lanes.h"

inline __m128i load2(const int16_t *p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}
inline __m128i load4(const int16_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// Eight lanes -> eight saturated samples.
inline void store8(__m256i y, int16_t *out) {
    const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), packed);
}

inline __m256i phases_c2(const int32_t (&ph)[4]) {
    return _mm256_setr_epi32(ph[0], ph[0], ph[1], ph[1], ph[2], ph[2], ph[3], ph[3]);
}
inline __m256i phases_c1(const int32_t (&ph)[8]) {
    return _mm256_setr_epi32(ph[0], ph[1], ph[2], ph[3], ph[4], ph[5], ph[6], ph[7]);
}

// ---- Cubic: each output's four frames in one load, transposed to frames across lanes.

void cubic_c2(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[4], ph[4];
    while (next_outputs(grid, frames, idx, ph)) {
        const __m128i a = load8(x + 2 * (idx[0] - 3)), b = load8(x + 2 * (idx[1] - 3));
        const __m128i c = load8(x + 2 * (idx[2] - 3)), d = load8(x + 2 * (idx[3] - 3));
        const __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
        const __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
        const __m256i p0 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(ab_lo, cd_lo));
        const __m256i p1 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(ab_lo, cd_lo));
        const __m256i p2 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(ab_hi, cd_hi));
        const __m256i p3 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(ab_hi, cd_hi));
        store8(segment_lanes<V>(p0, p1, p2, p3, phases_c2(ph)), out);
        out += 8;
    }
    grid_ref = grid;
    out_ref = out;
}

void cubic_c1(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[8], ph[8];
    while (next_outputs(grid, frames, idx, ph)) {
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
        store8(segment_lanes<V>(p0, p1, p2, p3, phases_c1(ph)), out);
        out += 8;
    }
    grid_ref = grid;
    out_ref = out;
}

// ---- Linear: each output's two frames in one load.

void linear_c2(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[4], ph[4];
    while (next_outputs(grid, frames, idx, ph)) {
        // Frames a0 a1 b0 b1 and a2 a3 b2 b3 as 32-bit units (a: left point, b: right).
        const __m128i q01 = _mm_unpacklo_epi32(load4(x + 2 * (idx[0] - 1)), load4(x + 2 * (idx[1] - 1)));
        const __m128i q23 = _mm_unpacklo_epi32(load4(x + 2 * (idx[2] - 1)), load4(x + 2 * (idx[3] - 1)));
        const __m128i a = _mm_unpacklo_epi64(q01, q23), b = _mm_unpackhi_epi64(q01, q23);
        store8(lerp_lanes<V>(_mm256_cvtepi16_epi32(a), _mm256_cvtepi16_epi32(b), phases_c2(ph)), out);
        out += 8;
    }
    grid_ref = grid;
    out_ref = out;
}

void linear_c1(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    const __m128i split = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    int32_t idx[8], ph[8];
    while (next_outputs(grid, frames, idx, ph)) {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = _mm_unpacklo_epi32(load2(x + idx[2 * k] - 1), load2(x + idx[2 * k + 1] - 1));
        }
        // a b pairs of outputs 0 .. 3, then 4 .. 7; split into a0 .. a3 b0 .. b3.
        const __m128i lo = _mm_shuffle_epi8(_mm_unpacklo_epi64(q[0], q[1]), split);
        const __m128i hi = _mm_shuffle_epi8(_mm_unpacklo_epi64(q[2], q[3]), split);
        const __m256i a = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(lo, hi));
        const __m256i b = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(lo, hi));
        store8(lerp_lanes<V>(a, b, phases_c1(ph)), out);
        out += 8;
    }
    grid_ref = grid;
    out_ref = out;
}


}  // namespace

#include "rate/continuous_entries.inc"

}  // namespace zu::cont::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
