// AVX2 main loops of the continuous converter: the up-samplers in eight 32-bit lanes (four
// output frames of two channels or eight of one), the down-sampler's dot products with
// vpmaddwd, sixteen 16-bit products per instruction (continuous_lanes.h says why 32-bit
// lanes are exact for the interpolators, continuous.h why the dot products' 32-bit sums
// are; integer sums are the same in any order).
#include "rate/continuous_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstddef>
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

// ---- Down-sampling: 16-bit tap parts times samples with vpmaddwd, 32-bit lane sums
// (continuous.h bounds them and says how they combine).

inline __m128i fold(__m256i v) {
    return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// (sum_hi + (sum_lo >> 8) + 2^13) >> 14 in 32-bit lanes, saturated to 16 bits.
inline __m128i combine(__m128i sum_hi, __m128i sum_lo) {
    const __m128i q = _mm_add_epi32(sum_hi, _mm_srai_epi32(sum_lo, kTapShift));
    const __m128i y = _mm_srai_epi32(_mm_add_epi32(q, _mm_set1_epi32(kHalfUnit)), kTapFraction - kTapShift);
    return _mm_packs_epi32(y, y);
}

// One output at a time (the few a group leaves). kTaps: the row length when it is known at
// compile time (the loops then unroll), or 0.
template <int32_t kTaps>
void down_one_c1(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    for (; at.n < run.limit; at.advance(run), ++out) {
        const int16_t *hi = down_row(run.table, T, at.k), *lo = hi + T;
        const int16_t *x = run.x + (at.n - run.offset);
        __m256i sum_hi = _mm256_setzero_si256(), sum_lo = _mm256_setzero_si256();
        int32_t j = 0;
        for (; j + 16 <= T; j += 16) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + j));
            sum_hi = _mm256_add_epi32(sum_hi, _mm256_madd_epi16(s, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(hi + j))));
            sum_lo = _mm256_add_epi32(sum_lo, _mm256_madd_epi16(s, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lo + j))));
        }
        __m128i hi4 = fold(sum_hi), lo4 = fold(sum_lo);
        for (; j + 8 <= T; j += 8) {
            const __m128i s = load8(x + j);
            hi4 = _mm_add_epi32(hi4, _mm_madd_epi16(s, load8(hi + j)));
            lo4 = _mm_add_epi32(lo4, _mm_madd_epi16(s, load8(lo + j)));
        }
        if (j < T) {  // the last group of four
            const __m128i s = load4(x + j);
            hi4 = _mm_add_epi32(hi4, _mm_madd_epi16(s, load4(hi + j)));
            lo4 = _mm_add_epi32(lo4, _mm_madd_epi16(s, load4(lo + j)));
        }
        const __m128i sums = _mm_hadd_epi32(_mm_hadd_epi32(hi4, lo4), _mm_setzero_si128());  // hi lo
        *out = static_cast<int16_t>(_mm_extract_epi16(combine(sums, _mm_srli_si128(sums, 4)), 0));
    }
    at_ref = at;
    out_ref = out;
}

// One output at a time, eight frames of two channels per step. Within each 128-bit half the
// samples are put in the order L0 L1 R0 R1 L2 L3 R2 R3 and the taps as pairs t0 t1 t0 t1
// t2 t3 t2 t3, so that vpmaddwd leaves left sums in the even lanes and right sums in the
// odd ones. kTaps: the row length when it is known at compile time (the loops then
// unroll), or 0.
template <int32_t kTaps>
void down_one_c2(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    Place at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    const __m128i order4 = _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
    const __m256i order = _mm256_broadcastsi128_si256(order4);
    const __m256i pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    for (; at.n < run.limit; at.advance(run), out += 2) {
        const int16_t *hi = down_row(run.table, T, at.k), *lo = hi + T;
        const int16_t *x = run.x + 2 * (at.n - run.offset);
        __m256i sum_hi = _mm256_setzero_si256(), sum_lo = _mm256_setzero_si256();
        int32_t j = 0;
        for (; j + 8 <= T; j += 8) {
            const __m256i s = _mm256_shuffle_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 2 * j)), order);
            const __m256i h = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(load8(hi + j)), pairs);
            const __m256i l = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(load8(lo + j)), pairs);
            sum_hi = _mm256_add_epi32(sum_hi, _mm256_madd_epi16(s, h));
            sum_lo = _mm256_add_epi32(sum_lo, _mm256_madd_epi16(s, l));
        }
        __m128i h4 = fold(sum_hi), l4 = fold(sum_lo);
        if (j < T) {  // the last group of four frames
            const __m128i s = _mm_shuffle_epi8(load8(x + 2 * j), order4);
            const __m128i h = load4(hi + j), l = load4(lo + j);
            h4 = _mm_add_epi32(h4, _mm_madd_epi16(s, _mm_unpacklo_epi32(h, h)));
            l4 = _mm_add_epi32(l4, _mm_madd_epi16(s, _mm_unpacklo_epi32(l, l)));
        }
        // Lanes L R L R of each part: left and right side by side, then both outputs.
        const __m128i h2 = _mm_add_epi32(h4, _mm_unpackhi_epi64(h4, h4));
        const __m128i l2 = _mm_add_epi32(l4, _mm_unpackhi_epi64(l4, l4));
        const int32_t packed = _mm_cvtsi128_si32(combine(h2, l2));
        std::memcpy(out, &packed, sizeof packed);
    }
    at_ref = at;
    out_ref = out;
}

// ---- Down-sampling four outputs at a time, two by two, sharing the horizontal sums and
// the rounding. Each pair of outputs takes its rows' whole vectors output by output and
// the short groups at the end of both rows together, one output in each 128-bit half (the
// halves load from memory straight into place, so the two phases need no shuffles). Two
// channels read the rows' second copy, whose groups of four taps stand twice over
// (continuous.h).

// The run's outputs as sample and row offsets, moved on output by output: the window by
// the step's whole frames and the row by its remainder of phases, both by one more when
// the phase passes O. No multiplication per output, and the phase's carry a compare.
struct Spot {
    int32_t x, row;  // samples from run.x, values from the row block
};

struct Walk {
    Walk(const DownRun &run, const Place &at, int32_t values, int32_t channels)
        : spot{channels * (at.n - run.offset), values * at.k},
          x_end(channels * (run.limit - run.offset)),
          x_step(channels * run.whole),
          row_step(values * run.part),
          row_span(values * run.phases),
          row_values(values),
          C(channels) {}

    void advance() {
        spot.x += x_step;
        spot.row += row_step;
        if (spot.row >= row_span) {
            spot.row -= row_span;
            spot.x += C;
        }
    }

    // The next four outputs' spots; false, with the walk left as it was, when the last of
    // them is not before the end.
    bool next4(Spot (&s)[4]) {
        const Spot at = spot;
        for (Spot &one : s) {
            one = spot;
            advance();
        }
        if (s[3].x >= x_end) {
            spot = at;
            return false;
        }
        return true;
    }

    Place place(const DownRun &run) const {
        return Place{spot.x / C + run.offset, spot.row / row_values};
    }

    Spot spot;
    int32_t x_end, x_step, row_step, row_span, row_values, C;
};

inline __m256i load16(const int16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

// Eight 16-bit values from a (low half) and b (high half).
inline __m256i halves(const int16_t *a, const int16_t *b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load8(a)), load8(b), 1);
}

// Four 16-bit values from a, twice, in the low half and four from b, twice, in the high
// half: broadcast loads and a blend, no shuffle.
inline __m256i quads(const int16_t *a, const int16_t *b) {
    int64_t va, vb;
    std::memcpy(&va, a, sizeof va);
    std::memcpy(&vb, b, sizeof vb);
    return _mm256_blend_epi32(_mm256_set1_epi64x(va), _mm256_set1_epi64x(vb), 0xF0);
}

// (hi + (lo >> 8) + 2^13) >> 14 in 32-bit lanes (continuous.h).
inline __m256i rounded(__m256i hi, __m256i lo) {
    const __m256i q = _mm256_add_epi32(hi, _mm256_srai_epi32(lo, kTapShift));
    return _mm256_srai_epi32(_mm256_add_epi32(q, _mm256_set1_epi32(kHalfUnit)), kTapFraction - kTapShift);
}

// The four outputs' values from v, lanes `pick`, saturated and stored as 16 bits: four
// samples (one channel) or four frames (two).
template <int32_t C>
inline void store4(__m256i v, __m256i pick, int16_t *out) {
    if constexpr (C == 1) {
        const __m128i w = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, pick));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(w, w));
    } else {
        const __m256i w = _mm256_permutevar8x32_epi32(_mm256_packs_epi32(v, v), pick);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(w));
    }
}

// Both halves of a and b added: a's in the low half, b's in the high one.
inline __m256i fold2(__m256i a, __m256i b) {
    return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

// Inlined into the loops below, so that a row length known at compile time unrolls them.
#define ZU_INLINE [[gnu::always_inline]] inline

// One channel, outputs a (low half) and b (high half): per half the partial sums
// [hi hi lo lo]. Every whole group of sixteen taps in vectors of its own output, then a
// group of eight and one of four of both outputs in one vector each, a's in the low half
// and b's in the high one (the latter with its second copy masked).
ZU_INLINE __m256i duo_sums_c1(int32_t T, const int16_t *xa, const int16_t *ra, const int16_t *xb,
                              const int16_t *rb) {
    __m256i hi_a = _mm256_setzero_si256(), lo_a = hi_a, hi_b = hi_a, lo_b = hi_a;
    int32_t j = 0;
    for (; j + 16 <= T; j += 16) {
        const __m256i sa = load16(xa + j), sb = load16(xb + j);
        hi_a = _mm256_add_epi32(hi_a, _mm256_madd_epi16(sa, load16(ra + j)));
        lo_a = _mm256_add_epi32(lo_a, _mm256_madd_epi16(sa, load16(ra + T + j)));
        hi_b = _mm256_add_epi32(hi_b, _mm256_madd_epi16(sb, load16(rb + j)));
        lo_b = _mm256_add_epi32(lo_b, _mm256_madd_epi16(sb, load16(rb + T + j)));
    }
    __m256i hi = fold2(hi_a, hi_b), lo = fold2(lo_a, lo_b);
    if (j + 8 <= T) {
        const __m256i s = halves(xa + j, xb + j);
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(s, halves(ra + j, rb + j)));
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(s, halves(ra + T + j, rb + T + j)));
        j += 8;
    }
    if (j < T) {
        const __m256i once = _mm256_setr_epi32(-1, -1, 0, 0, -1, -1, 0, 0);
        const __m256i s = _mm256_and_si256(quads(xa + j, xb + j), once);
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(s, quads(ra + j, rb + j)));
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(s, quads(ra + T + j, rb + T + j)));
    }
    return _mm256_hadd_epi32(hi, lo);
}

template <int32_t kTaps>
void down_c1(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    const int16_t *x = run.x, *rows = down_row(run.table, T, 0);
    Walk walk(run, at_ref, 2 * T, 1);
    const __m256i pick = _mm256_setr_epi32(0, 4, 2, 6, 0, 4, 2, 6);
    Spot p[4];
    while (walk.next4(p)) {
        // Per half [hi, lo] of a and c (low), of b and d (high).
        const __m256i y =
            _mm256_hadd_epi32(duo_sums_c1(T, x + p[0].x, rows + p[0].row, x + p[1].x, rows + p[1].row),
                              duo_sums_c1(T, x + p[2].x, rows + p[2].row, x + p[3].x, rows + p[3].row));
        store4<1>(rounded(y, _mm256_srli_epi64(y, 32)), pick, out);
        out += 4;
    }
    at_ref = walk.place(run);
    out_ref = out;
    down_one_c1<kTaps>(ref, at_ref, out_ref);
}

// Two channels. Four frames take the order L0 L1 L2 L3 R0 R1 R2 R3 in each 128-bit half
// and meet the taps t0 t1 t2 t3 t0 t1 t2 t3 of the second copy, so vpmaddwd leaves the
// left sums in lanes 0 and 1, the right ones in 2 and 3.
inline __m256i frame_order() {
    return _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                            0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
}

// Outputs a (low half) and b (high half): per half [hi left, hi right, lo left, lo right].
// Every whole group of eight frames in vectors of its own output, then the two outputs'
// last group of four (the rows between frames have T = 4 mod 8) in one vector, a's in the
// low half and b's in the high one.
ZU_INLINE __m256i duo_sums_c2(int32_t T, const int16_t *xa, const int16_t *ra, const int16_t *xb,
                              const int16_t *rb) {
    const __m256i order = frame_order();
    __m256i hi_a = _mm256_setzero_si256(), lo_a = hi_a, hi_b = hi_a, lo_b = hi_a;
    int32_t j = 0;
    for (; j + 16 <= 2 * T; j += 16) {
        const __m256i sa = _mm256_shuffle_epi8(load16(xa + j), order);
        const __m256i sb = _mm256_shuffle_epi8(load16(xb + j), order);
        hi_a = _mm256_add_epi32(hi_a, _mm256_madd_epi16(sa, load16(ra + j)));
        lo_a = _mm256_add_epi32(lo_a, _mm256_madd_epi16(sa, load16(ra + 2 * T + j)));
        hi_b = _mm256_add_epi32(hi_b, _mm256_madd_epi16(sb, load16(rb + j)));
        lo_b = _mm256_add_epi32(lo_b, _mm256_madd_epi16(sb, load16(rb + 2 * T + j)));
    }
    __m256i hi = fold2(hi_a, hi_b), lo = fold2(lo_a, lo_b);
    if (j < 2 * T) {
        const __m256i s = _mm256_shuffle_epi8(halves(xa + j, xb + j), order);
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(s, halves(ra + j, rb + j)));
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(s, halves(ra + 2 * T + j, rb + 2 * T + j)));
    }
    return _mm256_hadd_epi32(hi, lo);
}

template <int32_t kTaps>
void down_c2(const DownRun &ref, Place &at_ref, int16_t *&out_ref) {
    if (ref.pairs == nullptr) {
        down_one_c2<kTaps>(ref, at_ref, out_ref);
        return;
    }
    // Local copies (see cubic_c2); the taps are whole groups of four.
    const DownRun run = ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    const int16_t *x = run.x, *rows = run.pairs;
    Walk walk(run, at_ref, 4 * T, 2);
    // 32-bit lanes a c a c | b d b d after packing the left and right values of a and c
    // (low half) and of b and d (high half).
    const __m256i pick = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    Spot p[4];
    while (walk.next4(p)) {
        const __m256i ab = duo_sums_c2(T, x + p[0].x, rows + p[0].row, x + p[1].x, rows + p[1].row);
        const __m256i cd = duo_sums_c2(T, x + p[2].x, rows + p[2].row, x + p[3].x, rows + p[3].row);
        store4<2>(rounded(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd)), pick, out);
        out += 8;
    }
    at_ref = walk.place(run);
    out_ref = out;
    down_one_c2<kTaps>(ref, at_ref, out_ref);
}

#undef ZU_INLINE

}  // namespace

#include "rate/continuous_entries.inc"

}  // namespace zu::cont::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
