// AVX2 FIR runs. Per output, the pair sums of eight taps (one channel) or of four taps of
// two channels fill eight 32-bit lanes; vpmuldq forms the exact 64-bit products of the
// even lanes, and of the odd lanes after a shift by 32. Each product gets its rounding
// 2^29 and a shift by 30: a logical shift leaves the same low 32 bits as the arithmetic
// one, and the low halves of the 64-bit lane sums add like the plain kernel's 32-bit sum,
// so the result is the plain kernel's bit for bit. The centre tap is pair 0 with its left
// sample masked to 0. Taps beyond the last whole group go through the plain terms.
#include "rate/simd/fir_vector.h"
#include "simd/cpu.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include "rate/fir_kernel.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace zu::kernel::avx2 {
namespace {

inline __m128i load16(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load8(const int16_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

// Rounded Q0 terms of the even lanes of s times the even lanes of c, as 64-bit lanes
// whose low halves hold the terms.
inline __m256i terms(__m256i s, __m256i c) {
    const __m256i half_unit = _mm256_set1_epi64x(int64_t{1} << 29);
    return _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(s, c), half_unit), 30);
}
inline __m128i terms(__m128i s, __m128i c) {
    const __m128i half_unit = _mm_set1_epi64x(int64_t{1} << 29);
    return _mm_srli_epi64(_mm_add_epi64(_mm_mul_epi32(s, c), half_unit), 30);
}

// Low 32 bits of the sum of the 64-bit lanes.
inline int32_t lane_sum(__m256i acc) {
    const __m128i a = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    return _mm_cvtsi128_si32(_mm_add_epi64(a, _mm_unpackhi_epi64(a, a)));
}

// One channel: taps k .. k + 7, right x[p + k ..] and left x[p - k ..] read backwards.
struct Mono {
    static constexpr int32_t kTaps = 8;
    // Written out so that it takes this file's target options (an implicit one would not).
    Mono() : acc(_mm256_setzero_si256()), acc4(_mm_setzero_si128()) {}
    __m256i acc;
    __m128i acc4;

    void group(const int32_t *c, const int16_t *x, int32_t p, int32_t k, bool centre) {
        const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        const __m256i right = _mm256_cvtepi16_epi32(load16(x + p + k));
        __m256i left = _mm256_cvtepi16_epi32(_mm_shuffle_epi8(load16(x + p - k - 7), reverse));
        if (centre) left = _mm256_and_si256(left, _mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1));
        const __m256i s = _mm256_add_epi32(right, left);
        const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + k));
        acc = _mm256_add_epi64(acc, terms(s, cv));
        acc = _mm256_add_epi64(acc, terms(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(cv, 32)));
    }
    // Four taps, for filters of fewer than eight pairs or the rest of longer ones.
    void group4(const int32_t *c, const int16_t *x, int32_t p, int32_t k, bool centre) {
        const __m128i right = _mm_cvtepi16_epi32(load8(x + p + k));
        __m128i left = _mm_shuffle_epi32(_mm_cvtepi16_epi32(load8(x + p - k - 3)), 0x1B);
        if (centre) left = _mm_and_si128(left, _mm_setr_epi32(0, -1, -1, -1));
        const __m128i s = _mm_add_epi32(right, left);
        const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k));
        acc4 = _mm_add_epi64(acc4, terms(s, cv));
        acc4 = _mm_add_epi64(acc4, terms(_mm_srli_epi64(s, 32), _mm_srli_epi64(cv, 32)));
    }
    int32_t rest(const int32_t *c, const int16_t *x, int32_t p, int32_t k, int32_t pairs) {
        bool centre = k == 0;
        for (; k + 4 <= pairs; k += 4, centre = false) group4(c, x, p, k, centre);
        acc = _mm256_add_epi64(acc, _mm256_castsi128_si256(acc4));
        int32_t y = lane_sum(acc);
        if (k == 0) {
            y = add_wrap(y, fir::term_q0(c[0], x[p]));
            k = 1;
        }
        for (; k < pairs; ++k) y = add_wrap(y, fir::term_q0(c[k], x[p - k] + x[p + k]));
        return y;
    }
    void store(const int32_t *c, const int16_t *x, int32_t p, int32_t k, int32_t pairs,
               int16_t *out) {
        out[0] = sat16(rest(c, x, p, k, pairs));
    }
};

// Two channels: lanes 2t and 2t + 1 hold the left and right channel of tap k + t.
struct Stereo {
    static constexpr int32_t kTaps = 4;
    Stereo() : acc0(_mm256_setzero_si256()), acc1(_mm256_setzero_si256()) {}
    __m256i acc0;
    __m256i acc1;

    void group(const int32_t *c, const int16_t *x, int32_t p, int32_t k, bool centre) {
        const __m256i right = _mm256_cvtepi16_epi32(load16(x + 2 * (p + k)));
        __m256i left = _mm256_cvtepi16_epi32(_mm_shuffle_epi32(load16(x + 2 * (p - k - 3)), 0x1B));
        if (centre) left = _mm256_and_si256(left, _mm256_setr_epi32(0, 0, -1, -1, -1, -1, -1, -1));
        const __m256i s = _mm256_add_epi32(right, left);
        const __m256i cv = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k)));
        acc0 = _mm256_add_epi64(acc0, terms(s, cv));
        acc1 = _mm256_add_epi64(acc1, terms(_mm256_srli_epi64(s, 32), cv));
    }
    void store(const int32_t *c, const int16_t *x, int32_t p, int32_t k, int32_t pairs,
               int16_t *out) {
        int32_t y0 = lane_sum(acc0), y1 = lane_sum(acc1);
        if (k == 0) {
            y0 = add_wrap(y0, fir::term_q0(c[0], x[2 * p]));
            y1 = add_wrap(y1, fir::term_q0(c[0], x[2 * p + 1]));
            k = 1;
        }
        for (; k < pairs; ++k) {
            y0 = add_wrap(y0, fir::term_q0(c[k], x[2 * (p - k)] + x[2 * (p + k)]));
            y1 = add_wrap(y1, fir::term_q0(c[k], x[2 * (p - k) + 1] + x[2 * (p + k) + 1]));
        }
        out[0] = sat16(y0);
        out[1] = sat16(y1);
    }
};

// Groups is the number of whole vector groups when known when compiling (the configured
// lengths), so that the loop over them unrolls and the coefficients stay in registers; 0
// takes it from the run.
template <class Lanes, int32_t Groups>
int32_t run_outputs(const FirRun &run, int32_t j) {
    const int32_t pairs = run.half + 1;
    const int32_t groups = Groups > 0 ? Groups : pairs / Lanes::kTaps;
    for (int32_t p = fir_position(run.start, run.step_q20, j); p < run.limit;
         p = fir_position(run.start, run.step_q20, ++j)) {
        Lanes lanes;
        for (int32_t g = 0; g < groups; ++g) {
            lanes.group(run.centre_q30, run.x, p, g * Lanes::kTaps, g == 0);
        }
        lanes.store(run.centre_q30, run.x, p, groups * Lanes::kTaps, pairs,
                    run.out + j * run.channels);
    }
    return j;
}

template <class Lanes>
int32_t run_any(const FirRun &run, int32_t j) {
    switch ((run.half + 1) / Lanes::kTaps) {
    case 1: return run_outputs<Lanes, 1>(run, j);
    case 2: return run_outputs<Lanes, 2>(run, j);
    case 4: return run_outputs<Lanes, 4>(run, j);
    case 8: return run_outputs<Lanes, 8>(run, j);
    case 16: return run_outputs<Lanes, 16>(run, j);
    default: return run_outputs<Lanes, 0>(run, j);
    }
}

}  // namespace

int32_t fir_run(const FirRun &run, int32_t first) {
    if (run.channels == 1) return run_any<Mono>(run, first);
    if (run.channels == 2) return run_any<Stereo>(run, first);
    return first;
}

}  // namespace zu::kernel::avx2

#pragma GCC pop_options

#endif  // ZU_SIMD_X86
