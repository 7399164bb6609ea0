// AVX2 main loops of continuous timing: the up-samplers in eight 32-bit lanes (four output
// frames of two channels or eight of one) from the groups of interp/simd/x86/lanes_avx2.h
// (interp_lanes.h says why 32-bit lanes are exact for the interpolators), and the
// down-sampler's dot products with vpmaddwd, sixteen 16-bit products per instruction, in
// 32-bit lane sums (continuous.h bounds them and says how they combine; integer sums are
// the same in any order), bit for bit the plain loops'.
#include "rate/continuous/simd/continuous_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstddef>
#include <cstring>

ZU_TARGET_BEGIN_AVX2

namespace zu::cont::avx2 {
namespace {

#include "rate/interp/simd/x86/lanes_avx2.h"

// Four outputs at a time, two by two, sharing the horizontal sums and the rounding. Each
// pair of outputs takes its rows' whole vectors output by output and the short groups at
// the end of both rows together, one output in each 128-bit half (the halves load from
// memory straight into place, so the two phases need no shuffles). Two channels read the
// rows' second copy, whose groups of four taps stand twice over (continuous.h).

// The run's outputs as sample and row offsets, moved on output by output: the window by
// the step's whole frames and the row by its remainder of phases, both by one more when
// the phase passes O. No multiplication per output, and the phase's carry a compare.
struct RunOffsets {
    std::ptrdiff_t x, row;  // samples from run.x, values from the row block (address-wide)
};

struct OffsetWalk {
    OffsetWalk(const PolyphaseRun &run, const FramePhase &at, int32_t values, int32_t channels)
        : spot{std::ptrdiff_t{channels} * (at.n - run.offset), std::ptrdiff_t{values} * at.k},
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
    bool next4(RunOffsets (&s)[4]) {
        const RunOffsets at = spot;
        for (RunOffsets &one : s) {
            one = spot;
            advance();
        }
        if (s[3].x >= x_end) {
            spot = at;
            return false;
        }
        return true;
    }

    // The last one to three outputs before the end, the missing ones repeating the last
    // (their values go unused); how many there are.
    int32_t rest(RunOffsets (&s)[4]) {
        int32_t count = 0;
        for (RunOffsets &one : s) {
            if (spot.x < x_end) {
                one = spot;
                advance();
                ++count;
            } else {
                one = count > 0 ? s[count - 1] : spot;
            }
        }
        return count;
    }

    // The place of the next output; `kChannels` and `kValues` (the row's values, or 0 when
    // not known at compile time) make the divisions multiplications.
    template <int32_t kChannels, int32_t kValues>
    FramePhase place(const PolyphaseRun &run) const {
        const std::ptrdiff_t values = kValues != 0 ? kValues : row_values;
        return FramePhase{static_cast<int32_t>(spot.x / kChannels) + run.offset,
                     static_cast<int32_t>(spot.row / values)};
    }

    RunOffsets spot;
    std::ptrdiff_t x_end, x_step, row_step, row_span, row_values, C;
};

inline __m256i load16(const int16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

// Eight 16-bit values from a (low half) and b (high half).
inline __m256i halves(const int16_t *a, const int16_t *b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load8(a)), load8(b), 1);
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
// and b's in the high one.
ZU_INLINE __m256i two_output_sums_c1(int32_t T, const int16_t *xa, const int16_t *ra, const int16_t *xb,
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
        // The last four taps as the upper half of the last eight (T is 12 or more here), the
        // four before them masked: every load stays inside the window and the row.
        const __m256i upper = _mm256_setr_epi32(0, 0, -1, -1, 0, 0, -1, -1);
        const __m256i s = _mm256_and_si256(halves(xa + j - 4, xb + j - 4), upper);
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(s, halves(ra + j - 4, rb + j - 4)));
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(s, halves(ra + T + j - 4, rb + T + j - 4)));
    }
    return _mm256_hadd_epi32(hi, lo);
}

// Four outputs of one channel.
ZU_INLINE void four_c1(int32_t T, const int16_t *x, const int16_t *rows, const RunOffsets (&p)[4], int16_t *out) {
    // Per half [hi, lo] of a and c (low), of b and d (high).
    const __m256i y =
        _mm256_hadd_epi32(two_output_sums_c1(T, x + p[0].x, rows + p[0].row, x + p[1].x, rows + p[1].row),
                          two_output_sums_c1(T, x + p[2].x, rows + p[2].row, x + p[3].x, rows + p[3].row));
    store4<1>(rounded(y, _mm256_srli_epi64(y, 32)), _mm256_setr_epi32(0, 4, 2, 6, 0, 4, 2, 6), out);
}

// A run's outputs four at a time, four(T, x, rows, p, out) writing four frames of C
// channels, then the last one to three through a scratch group (the missing outputs
// repeat the last; their values, from another row, go unused). `values`: the values of a
// row per phase; kValues the same when known at compile time, or 0.
template <int32_t C, int32_t kValues,
          void (&four)(int32_t, const int16_t *, const int16_t *, const RunOffsets (&)[4], int16_t *)>
ZU_INLINE void in_fours(const PolyphaseRun &run, FramePhase &at_ref, int16_t *&out_ref, int32_t T,
                        const int16_t *rows, int32_t values) {
    // Local copies: the library is built without type-based alias analysis, so stores to
    // the output would otherwise make the loop reload them.
    int16_t *out = out_ref;
    const int16_t *x = run.x;
    OffsetWalk walk(run, at_ref, values, C);
    RunOffsets p[4];
    while (walk.next4(p)) {
        four(T, x, rows, p, out);
        out += 4 * C;
    }
    if (const int32_t left = walk.rest(p); left > 0) {
        int16_t last[4 * static_cast<std::size_t>(C)];
        four(T, x, rows, p, last);
        std::memcpy(out, last, static_cast<std::size_t>(C * left) * sizeof(int16_t));
        out += C * left;
    }
    at_ref = walk.place<C, kValues>(run);
    out_ref = out;
}

template <int32_t kTaps>
void down_c1(const PolyphaseRun &ref, FramePhase &at_ref, int16_t *&out_ref) {
    // A local copy of the run (see in_fours); the taps are whole groups of four.
    const PolyphaseRun run = ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    in_fours<1, 2 * kTaps, four_c1>(run, at_ref, out_ref, T, run.rows, 2 * T);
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
ZU_INLINE __m256i two_output_sums_c2(int32_t T, const int16_t *xa, const int16_t *ra, const int16_t *xb,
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

// Four outputs of two channels: 32-bit lanes a c a c | b d b d after packing the left and
// right values of a and c (low half) and of b and d (high half).
ZU_INLINE void four_c2(int32_t T, const int16_t *x, const int16_t *rows, const RunOffsets (&p)[4],
                       int16_t *out) {
    const __m256i ab =
        two_output_sums_c2(T, x + p[0].x, rows + p[0].row, x + p[1].x, rows + p[1].row);
    const __m256i cd =
        two_output_sums_c2(T, x + p[2].x, rows + p[2].row, x + p[3].x, rows + p[3].row);
    store4<2>(rounded(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd)),
              _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5), out);
}

// Outputs a and b from the output-pair rows' entry of a: every group of four frames of both
// outputs in one vector, a's in the low half and b's in the high one, against one load of
// both rows' taps; per half [hi left, hi right, lo left, lo right] as two_output_sums_c2 gives.
ZU_INLINE __m256i output_pair_sums_c2(int32_t T, const int16_t *xa, const int16_t *xb,
                                      const int16_t *pair_rows) {
    const __m256i order = frame_order();
    __m256i hi = _mm256_setzero_si256(), lo = hi;
    for (int32_t j = 0; j < 2 * T; j += 8) {
        const __m256i s = _mm256_shuffle_epi8(halves(xa + j, xb + j), order);
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(s, load16(pair_rows + 4 * j)));
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(s, load16(pair_rows + 4 * j + 16)));
    }
    return _mm256_hadd_epi32(hi, lo);
}

// Four outputs of two channels from the output-pair rows: a and b from a's entry, c and d from
// c's (the spots' rows count whole entries).
ZU_INLINE void four_from_output_pairs_c2(int32_t T, const int16_t *x, const int16_t *output_pairs,
                                         const RunOffsets (&p)[4], int16_t *out) {
    const __m256i ab = output_pair_sums_c2(T, x + p[0].x, x + p[1].x, output_pairs + p[0].row);
    const __m256i cd = output_pair_sums_c2(T, x + p[2].x, x + p[3].x, output_pairs + p[2].row);
    store4<2>(rounded(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd)),
              _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5), out);
}

template <int32_t kTaps>
void down_output_pairs_c2(const PolyphaseRun &ref, FramePhase &at_ref, int16_t *&out_ref) {
    const PolyphaseRun run = ref;
    in_fours<2, 8 * kTaps, four_from_output_pairs_c2>(run, at_ref, out_ref, kTaps, run.output_pairs,
                                                      8 * kTaps);
}

template <int32_t kTaps>
void down_c2(const PolyphaseRun &ref, FramePhase &at_ref, int16_t *&out_ref) {
    if (ref.stereo == nullptr) {
        return;  // the plain loop does them
    }
    if constexpr (has_output_pair_rows(kTaps)) {
        if (ref.output_pairs != nullptr) {
            down_output_pairs_c2<kTaps>(ref, at_ref, out_ref);
            return;
        }
    }
    // A local copy of the run (see in_fours); the taps are whole groups of four.
    const PolyphaseRun run = ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    in_fours<2, 4 * kTaps, four_c2>(run, at_ref, out_ref, T, run.stereo, 4 * T);
}

#undef ZU_INLINE

}  // namespace

#include "rate/continuous/simd/up_entries.inc"
#include "rate/continuous/simd/down_entries.inc"

}  // namespace zu::cont::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
