// AVX2 FIR runs. Per output, the pair sums of eight taps (one channel) or of four taps of
// two channels fill eight 32-bit lanes; vpmuldq forms the exact 64-bit products of the
// even lanes, and of the odd lanes after a shift by 32. Each product gets its rounding
// 2^29 and a shift by 30: a logical shift leaves the same low 32 bits as the arithmetic
// one, and the low halves of the 64-bit lane sums add like the plain kernel's 32-bit sum,
// so the result is the plain kernel's bit for bit. In the block the centre tap is pair 0
// with its left sample masked to 0; taps beyond the last whole group take the plain terms.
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

// Tap t of an output centred on frame p pairs left[(p - t) C] with right[(p + t) C]; left
// and right are the block, or the history seen as the frames before frame 0 (its end).

// One channel, T taps per group (8, or 4 for filters whose pairs do not fill groups of 8).
template <int32_t T>
struct Mono {
    static constexpr int32_t kTaps = T;
    static constexpr int32_t kChannels = 1;
    // Written out so that it takes this file's target options (an implicit one would not).
    Mono() : acc(_mm256_setzero_si256()), acc4(_mm_setzero_si128()), y(0) {}
    __m256i acc;
    __m128i acc4;
    int32_t y;  // terms added one by one

    void group(const int32_t *c, const int16_t *left, const int16_t *right, int32_t p, int32_t k,
               bool centre) {
        if constexpr (T == 8) {
            const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
            const __m256i r = _mm256_cvtepi16_epi32(load16(right + p + k));
            __m256i l = _mm256_cvtepi16_epi32(_mm_shuffle_epi8(load16(left + p - k - 7), reverse));
            if (centre) l = _mm256_and_si256(l, _mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1));
            const __m256i s = _mm256_add_epi32(r, l);
            const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + k));
            acc = _mm256_add_epi64(acc, terms(s, cv));
            acc = _mm256_add_epi64(acc, terms(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(cv, 32)));
        } else {
            const __m128i r = _mm_cvtepi16_epi32(load8(right + p + k));
            __m128i l = _mm_shuffle_epi32(_mm_cvtepi16_epi32(load8(left + p - k - 3)), 0x1B);
            if (centre) l = _mm_and_si128(l, _mm_setr_epi32(0, -1, -1, -1));
            const __m128i s = _mm_add_epi32(r, l);
            const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k));
            acc4 = _mm_add_epi64(acc4, terms(s, cv));
            acc4 = _mm_add_epi64(acc4, terms(_mm_srli_epi64(s, 32), _mm_srli_epi64(cv, 32)));
        }
    }
    void tap(const int32_t *c, const int16_t *left, const int16_t *right, int32_t p, int32_t k) {
        y = add_wrap(y, fir::term_q0(c[k], left[p - k] + right[p + k]));
    }
    void centre_tap(const int32_t *c, const int16_t *from, int32_t p) {
        y = add_wrap(y, fir::term_q0(c[0], from[p]));
    }
    void store(int16_t *out) {
        out[0] = sat16(add_wrap(y, lane_sum(_mm256_add_epi64(acc, _mm256_castsi128_si256(acc4)))));
    }
};

// Two channels: lanes 2t and 2t + 1 hold the left and right channel of tap k + t.
struct Stereo {
    static constexpr int32_t kTaps = 4;
    static constexpr int32_t kChannels = 2;
    Stereo() : acc0(_mm256_setzero_si256()), acc1(_mm256_setzero_si256()), y0(0), y1(0) {}
    __m256i acc0, acc1;
    int32_t y0, y1;

    void group(const int32_t *c, const int16_t *left, const int16_t *right, int32_t p, int32_t k,
               bool centre) {
        const __m256i r = _mm256_cvtepi16_epi32(load16(right + 2 * (p + k)));
        __m256i l = _mm256_cvtepi16_epi32(_mm_shuffle_epi32(load16(left + 2 * (p - k - 3)), 0x1B));
        if (centre) l = _mm256_and_si256(l, _mm256_setr_epi32(0, 0, -1, -1, -1, -1, -1, -1));
        const __m256i s = _mm256_add_epi32(r, l);
        const __m256i cv = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k)));
        acc0 = _mm256_add_epi64(acc0, terms(s, cv));
        acc1 = _mm256_add_epi64(acc1, terms(_mm256_srli_epi64(s, 32), cv));
    }
    void tap(const int32_t *c, const int16_t *left, const int16_t *right, int32_t p, int32_t k) {
        y0 = add_wrap(y0, fir::term_q0(c[k], left[2 * (p - k)] + right[2 * (p + k)]));
        y1 = add_wrap(y1, fir::term_q0(c[k], left[2 * (p - k) + 1] + right[2 * (p + k) + 1]));
    }
    void centre_tap(const int32_t *c, const int16_t *from, int32_t p) {
        y0 = add_wrap(y0, fir::term_q0(c[0], from[2 * p]));
        y1 = add_wrap(y1, fir::term_q0(c[0], from[2 * p + 1]));
    }
    void store(int16_t *out) {
        out[0] = sat16(add_wrap(y0, lane_sum(acc0)));
        out[1] = sat16(add_wrap(y1, lane_sum(acc1)));
    }
};

// Taps k .. end - 1 with both sides from the given arrays: whole groups, then one by one.
template <class Lanes>
void taps(Lanes &lanes, const int32_t *c, const int16_t *left, const int16_t *right, int32_t p,
          int32_t k, int32_t end) {
    for (; k + Lanes::kTaps <= end; k += Lanes::kTaps) lanes.group(c, left, right, p, k, false);
    for (; k < end; ++k) lanes.tap(c, left, right, p, k);
}

// Groups is the number of whole vector groups when known when compiling (the configured
// lengths, whose pairs fill the groups exactly), so that the loop over them unrolls and
// the coefficients stay in registers; 0 takes it from the run and finishes the taps beyond
// the last group one by one.
template <class Lanes, int32_t Groups>
int32_t run_outputs(const FirRun &run, int32_t j) {
    const int32_t pairs = Groups > 0 ? Groups * Lanes::kTaps : run.half + 1;
    const int32_t groups = Groups > 0 ? Groups : pairs / Lanes::kTaps;
    const int32_t *c = run.centre_q30;
    const int16_t *x = run.x;
    for (int32_t p = fir_position(run.start, run.step_q20, j); p < run.limit;
         p = fir_position(run.start, run.step_q20, ++j)) {
        Lanes lanes;
        if (groups == 0) {
            lanes.centre_tap(c, x, p);
            taps(lanes, c, x, x, p, 1, pairs);
        } else {
            for (int32_t g = 0; g < groups; ++g) lanes.group(c, x, x, p, g * Lanes::kTaps, g == 0);
            for (int32_t k = groups * Lanes::kTaps; k < pairs; ++k) lanes.tap(c, x, x, p, k);
        }
        lanes.store(run.out + j * Lanes::kChannels);
    }
    return j;
}

template <class Lanes>
int32_t run_any(const FirRun &run, int32_t j) {
    const int32_t pairs = run.half + 1;
    if (pairs % Lanes::kTaps == 0) {
        switch (pairs / Lanes::kTaps) {
        case 1: return run_outputs<Lanes, 1>(run, j);
        case 2: return run_outputs<Lanes, 2>(run, j);
        case 4: return run_outputs<Lanes, 4>(run, j);
        case 8: return run_outputs<Lanes, 8>(run, j);
        case 16: return run_outputs<Lanes, 16>(run, j);
        default: break;
        }
    }
    return run_outputs<Lanes, 0>(run, j);
}

// An output whose window reaches into the history (p < half): the centre, then the taps
// with both samples on one side of the block start, then those with the left one in the
// history.
template <class Lanes>
void history_output(const FirFilter *filter, const int16_t *x, int32_t p, int16_t *out) {
    const int32_t half = filter->length / 2;
    const int32_t *c = filter->coeffs + half;
    const int16_t *h = filter->histBuf + filter->histCount;  // frame 0, one past the history
    Lanes lanes;
    if (p >= 0) {
        lanes.centre_tap(c, x, p);
        taps(lanes, c, x, x, p, 1, p + 1);
        taps(lanes, c, h, x, p, p + 1, half + 1);
    } else {
        lanes.centre_tap(c, h, p);
        taps(lanes, c, h, h, p, 1, -p);
        taps(lanes, c, h, x, p, -p, half + 1);
    }
    lanes.store(out);
}

}  // namespace

int32_t fir_run(const FirRun &run, int32_t first) {
    if (run.channels == 1) {
        return (run.half + 1) % 8 == 0 ? run_any<Mono<8>>(run, first)
                                       : run_any<Mono<4>>(run, first);
    }
    if (run.channels == 2) return run_any<Stereo>(run, first);
    return first;
}

bool fir_history(const FirFilter *filter, const int16_t *x, int32_t p, int32_t channels,
                 int16_t *out) {
    if (channels == 1) {
        history_output<Mono<8>>(filter, x, p, out);
        return true;
    }
    if (channels == 2) {
        history_output<Stereo>(filter, x, p, out);
        return true;
    }
    return false;
}

}  // namespace zu::kernel::avx2

#pragma GCC pop_options

#endif  // ZU_SIMD_X86
