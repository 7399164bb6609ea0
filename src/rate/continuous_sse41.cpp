// SSE4.1 main loops of the continuous converter: the up-samplers in four 32-bit lanes (two
// output frames of two channels or four of one), the down-sampler's dot products with
// pmuldq, two exact 64-bit products per instruction (continuous_lanes.h says why 32-bit
// lanes are exact for the interpolators; the dot products add exact 64-bit products, in
// any order the same sum).
#include "rate/continuous_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstring>

#pragma GCC push_options
#pragma GCC target("sse4.1")

namespace zu::cont::sse41 {
namespace {

struct V {
    using T = __m128i;
    static T add(T a, T b) { return _mm_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi32(a, b); }
    static T mul(T a, T b) { return _mm_mullo_epi32(a, b); }
    static T sra1(T a) { return _mm_srai_epi32(a, 1); }
    static T round10(T a) { return _mm_srai_epi32(_mm_add_epi32(a, _mm_set1_epi32(512)), 10); }
};

#include "rate/continuous_lanes.h"

inline __m128i load2(const int16_t *p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}
inline __m128i load4(const int16_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

inline void store4(__m128i y, int16_t *out) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(y, y));
}

// Four 16-bit samples of each of four points, frame-major in lo (points 0, 1) and hi
// (points 2, 3), widened to lanes.
inline __m128i cubic_of(__m128i lo, __m128i hi, __m128i t) {
    const __m128i p0 = _mm_cvtepi16_epi32(lo), p1 = _mm_cvtepi16_epi32(_mm_srli_si128(lo, 8));
    const __m128i p2 = _mm_cvtepi16_epi32(hi), p3 = _mm_cvtepi16_epi32(_mm_srli_si128(hi, 8));
    return segment_lanes<V>(p0, p1, p2, p3, t);
}

void cubic_c2(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[2], ph[2];
    while (next_outputs(grid, frames, idx, ph)) {
        const __m128i a = load8(x + 2 * (idx[0] - 3)), b = load8(x + 2 * (idx[1] - 3));
        store4(cubic_of(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b),
                        _mm_setr_epi32(ph[0], ph[0], ph[1], ph[1])), out);
        out += 4;
    }
    grid_ref = grid;
    out_ref = out;
}

void cubic_c1(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[4], ph[4];
    while (next_outputs(grid, frames, idx, ph)) {
        const __m128i ab = _mm_unpacklo_epi16(load4(x + idx[0] - 3), load4(x + idx[1] - 3));
        const __m128i cd = _mm_unpacklo_epi16(load4(x + idx[2] - 3), load4(x + idx[3] - 3));
        store4(cubic_of(_mm_unpacklo_epi32(ab, cd), _mm_unpackhi_epi32(ab, cd),
                        _mm_setr_epi32(ph[0], ph[1], ph[2], ph[3])), out);
        out += 4;
    }
    grid_ref = grid;
    out_ref = out;
}

void linear_c2(const int16_t *x, int32_t frames, GridCursor &grid_ref, int16_t *&out_ref) {
    // Local copies: the library is built without type-based alias analysis, so stores
    // to the output would otherwise make the loop reload them.
    GridCursor grid = grid_ref;
    int16_t *out = out_ref;
    int32_t idx[2], ph[2];
    while (next_outputs(grid, frames, idx, ph)) {
        // Frames a0 a1 b0 b1 as 32-bit units (a: left point, b: right).
        const __m128i q = _mm_unpacklo_epi32(load4(x + 2 * (idx[0] - 1)), load4(x + 2 * (idx[1] - 1)));
        const __m128i a = _mm_cvtepi16_epi32(q), b = _mm_cvtepi16_epi32(_mm_srli_si128(q, 8));
        store4(lerp_lanes<V>(a, b, _mm_setr_epi32(ph[0], ph[0], ph[1], ph[1])), out);
        out += 4;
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
    int32_t idx[4], ph[4];
    while (next_outputs(grid, frames, idx, ph)) {
        const __m128i q01 = _mm_unpacklo_epi32(load2(x + idx[0] - 1), load2(x + idx[1] - 1));
        const __m128i q23 = _mm_unpacklo_epi32(load2(x + idx[2] - 1), load2(x + idx[3] - 1));
        const __m128i ab = _mm_shuffle_epi8(_mm_unpacklo_epi64(q01, q23), split);
        const __m128i a = _mm_cvtepi16_epi32(ab), b = _mm_cvtepi16_epi32(_mm_srli_si128(ab, 8));
        store4(lerp_lanes<V>(a, b, _mm_setr_epi32(ph[0], ph[1], ph[2], ph[3])), out);
        out += 4;
    }
    grid_ref = grid;
    out_ref = out;
}

inline int64_t lane_sum(__m128i acc) { return _mm_cvtsi128_si64(_mm_add_epi64(acc, _mm_unpackhi_epi64(acc, acc))); }

inline int16_t finish(int64_t sum) { return sat16(wrap32(round_shift(sum, 30))); }

void down_c1(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = run.taps;
    for (; at.n < run.limit; at.advance(run), ++out) {
        const int32_t *c = run.table + at.k * T;
        const int16_t *x = run.x + (at.n - run.offset);
        __m128i acc = _mm_setzero_si128();
        int32_t j = 0;
        for (; j + 4 <= T; j += 4) {
            const __m128i s = _mm_cvtepi16_epi32(load4(x + j));
            const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + j));
            acc = _mm_add_epi64(acc, _mm_mul_epi32(s, cv));
            acc = _mm_add_epi64(acc, _mm_mul_epi32(_mm_srli_epi64(s, 32), _mm_srli_epi64(cv, 32)));
        }
        const int64_t sum = lane_sum(acc);
        *out = finish(sum);
    }
    at_ref = at;
    out_ref = out;
}

// Two frames of two channels per step: left samples in the even lanes, right in the odd.
void down_c2(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = run.taps;
    for (; at.n < run.limit; at.advance(run), out += 2) {
        const int32_t *c = run.table + at.k * T;
        const int16_t *x = run.x + 2 * (at.n - run.offset);
        __m128i left = _mm_setzero_si128(), right = _mm_setzero_si128();
        int32_t j = 0;
        for (; j + 2 <= T; j += 2) {
            const __m128i s = _mm_cvtepi16_epi32(load4(x + 2 * j));
            const __m128i cv = _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(c + j)));
            left = _mm_add_epi64(left, _mm_mul_epi32(s, cv));
            right = _mm_add_epi64(right, _mm_mul_epi32(_mm_srli_epi64(s, 32), cv));
        }
        // [l0 r0] + [l1 r1]: both sums side by side, rounded by 2^30 (a logical shift leaves
        // the same low 32 bits as an arithmetic one).
        const __m128i sums = _mm_add_epi64(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right));
        const __m128i q0 = _mm_srli_epi64(_mm_add_epi64(sums, _mm_set1_epi64x(int64_t{1} << 29)), 30);
        const __m128i pair = _mm_shuffle_epi32(q0, 0x08);
        const int32_t packed = _mm_cvtsi128_si32(_mm_packs_epi32(pair, pair));
        std::memcpy(out, &packed, sizeof packed);
    }
    at_ref = at;
    out_ref = out;
}

}  // namespace

void cubic(const int16_t *x, int32_t channels, int32_t frames, GridCursor &grid, int16_t *&out) {
    if (channels == 2) {
        cubic_c2(x, frames, grid, out);
    } else if (channels == 1) {
        cubic_c1(x, frames, grid, out);
    }
}

void linear(const int16_t *x, int32_t channels, int32_t frames, GridCursor &grid, int16_t *&out) {
    if (channels == 2) {
        linear_c2(x, frames, grid, out);
    } else if (channels == 1) {
        linear_c1(x, frames, grid, out);
    }
}

void down(const DownRun &run, Place &at, int16_t *&out) {
    if (run.channels == 2) {
        down_c2(run, at, out);
    } else if (run.channels == 1) {
        down_c1(run, at, out);
    }
}

}  // namespace zu::cont::sse41

#pragma GCC pop_options

#endif  // ZU_SIMD_X86
