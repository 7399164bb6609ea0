// AVX2 block mix. vpmuldq forms the exact 64-bit product of a sample and a Q23 gain in the
// even 32-bit lanes; a logical shift by the term's shift k (23, or 23 - shift for 16-bit
// samples) leaves in the low half of each 64-bit lane the same 32 bits as the plain
// kernel's floor division (only the bits from k + 32 up differ), and 64-bit lane sums keep
// the 32-bit sum of those terms in their low halves. 16-bit samples are sign-extended as
// they are loaded, so every kernel is the same for both.
#include "mix/simd/mix_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstring>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

inline __m256i term(__m256i x, __m256i gain, __m128i k) {
    return _mm256_srl_epi64(_mm256_mul_epi32(x, gain), k);
}

// Eight consecutive samples as int32 lanes; four as int64 lanes; two as int64 lanes.
inline __m256i load8(const int32_t *x) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x)); }
inline __m256i load8(const int16_t *x) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x)));
}
inline __m256i load4_wide(const int32_t *x) {
    return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x)));
}
inline __m256i load4_wide(const int16_t *x) {
    return _mm256_cvtepi16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(x)));
}
inline __m128i load2_wide(const int32_t *x) {
    return _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(x)));
}
inline __m128i load2_wide(const int16_t *x) {
    int32_t pair;
    std::memcpy(&pair, x, sizeof pair);
    return _mm_cvtepi16_epi64(_mm_cvtsi32_si128(pair));
}

// The low halves of the four 64-bit lanes, shifted and saturated to four int16.
inline __m128i finish4(__m256i sums, __m128i shift) {
    const __m256i low = _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    const __m128i y = _mm_sra_epi32(_mm256_castsi256_si128(low), shift);
    return _mm_packs_epi32(y, y);
}

// Two channels to one: eight frames per step (two loads of four interleaved pairs).
// In place the output of frames f .. f + 7 lies below their input, which is read first.
template <typename T>
void two_to_one(const MixRunOf<T> &r) {
    const __m256i g0 = _mm256_set1_epi64x(r.rows[0][0]);
    const __m256i g1 = _mm256_set1_epi64x(r.rows[0][1]);
    const __m128i shift = _mm_cvtsi32_si128(r.shift);
    const __m128i k = _mm_cvtsi32_si128(term_shift<T>(r.shift));
    int32_t f = 0;
    for (; f + 8 <= r.frames; f += 8) {
        const __m256i a = load8(r.input + 2 * f);
        const __m256i b = load8(r.input + 2 * f + 8);
        const __m256i sa = _mm256_add_epi64(term(a, g0, k), term(_mm256_srli_epi64(a, 32), g1, k));
        const __m256i sb = _mm256_add_epi64(term(b, g0, k), term(_mm256_srli_epi64(b, 32), g1, k));
        const __m128i ya = finish4(sa, shift), yb = finish4(sb, shift);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r.output + f), _mm_unpacklo_epi64(ya, yb));
    }
    const int32_t g0s = r.rows[0][0], g1s = r.rows[0][1];
    for (; f < r.frames; ++f) {
        r.output[f] = two_to_one_frame(r.input[2 * f], r.input[2 * f + 1], g0s, g1s, r.shift);
    }
}

// Six channels to two (5.1 to stereo), one frame per step: the products of samples 0-3
// with both rows' gains and of samples 4-5 with both rows' last two gains fill three
// vectors of four 64-bit lanes, which fold into the two sums. Frames go first to last;
// each output lies below its frame's input, which is read first.
template <typename T>
void six_to_two(const MixRunOf<T> &r) {
    const int32_t *a = r.rows[0], *b = r.rows[1];
    const __m256i ga = _mm256_setr_epi64x(a[0], a[1], a[2], a[3]);
    const __m256i gb = _mm256_setr_epi64x(b[0], b[1], b[2], b[3]);
    const __m256i gc = _mm256_setr_epi64x(a[4], a[5], b[4], b[5]);
    const __m128i shift = _mm_cvtsi32_si128(r.shift);
    const __m128i k = _mm_cvtsi32_si128(term_shift<T>(r.shift));
    for (int32_t f = 0; f < r.frames; ++f) {
        const T *x = r.input + static_cast<std::ptrdiff_t>(f) * 6;
        const __m256i x03 = load4_wide(x);
        const __m128i x45 = load2_wide(x + 4);
        const __m256i pa = term(x03, ga, k), pb = term(x03, gb, k);
        const __m256i pc = term(_mm256_broadcastsi128_si256(x45), gc, k);
        __m256i sums = _mm256_add_epi64(_mm256_unpacklo_epi64(pa, pb), _mm256_unpackhi_epi64(pa, pb));
        sums = _mm256_add_epi64(sums, _mm256_permute4x64_epi64(pc, _MM_SHUFFLE(3, 1, 2, 0)));
        const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        const __m128i y = _mm_sra_epi32(_mm_shuffle_epi32(both, _MM_SHUFFLE(3, 1, 2, 0)), shift);
        const uint32_t pair = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(y, y)));
        std::memcpy(r.output + 2 * static_cast<std::ptrdiff_t>(f), &pair, sizeof pair);
    }
}

// Any counts: lane k of the accumulators is output channel k; each input sample, broadcast,
// meets the column of its gains. Out is a constant so that the store has a fixed size.
template <int32_t Out, typename T>
void any_counts(const MixRunOf<T> &r) {
    constexpr std::size_t kHalves = Out > 4 ? 2 : 1;
    __m256i columns[8][kHalves];
    for (int32_t c = 0; c < r.in; ++c) {
        for (std::size_t h = 0; h < kHalves; ++h) {
            int64_t g[4];
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t row = 4 * static_cast<int32_t>(h) + k;
                g[k] = row < Out ? r.rows[row][c] : 0;
            }
            columns[c][h] = _mm256_setr_epi64x(g[0], g[1], g[2], g[3]);
        }
    }
    const __m128i shift = _mm_cvtsi32_si128(r.shift);
    const __m128i k = _mm_cvtsi32_si128(term_shift<T>(r.shift));
    const bool forward = output_goes_forward<T>(r.in, Out);
    for (int32_t i = 0; i < r.frames; ++i) {
        const int32_t f = forward ? i : r.frames - 1 - i;
        const T *x = r.input + static_cast<std::ptrdiff_t>(f) * r.in;
        __m256i acc[kHalves];
        for (std::size_t h = 0; h < kHalves; ++h) acc[h] = _mm256_setzero_si256();
        for (int32_t c = 0; c < r.in; ++c) {
            const __m256i xc = _mm256_set1_epi32(x[c]);
            for (std::size_t h = 0; h < kHalves; ++h) {
                acc[h] = _mm256_add_epi64(acc[h], term(xc, columns[c][h], k));
            }
        }
        const __m128i lo = finish4(acc[0], shift);
        const __m128i y = kHalves == 2 ? _mm_unpacklo_epi64(lo, finish4(acc[kHalves - 1], shift)) : lo;
        int16_t samples[8];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(samples), y);
        std::memcpy(r.output + static_cast<std::ptrdiff_t>(f) * Out, samples, Out * sizeof(int16_t));
    }
}

}  // namespace

#include "mix/simd/mix_entries.inc"

}  // namespace zu::kernel::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
