// AVX2 FIR runs. Per output, the pair sums of eight taps (one channel) or of four taps of
// two channels fill eight 32-bit lanes; vpmuldq forms the exact 64-bit products of the
// even lanes, and of the odd lanes after a shift by 32. Each product gets its rounding
// 2^29 and a shift by 30: a logical shift leaves the same low 32 bits as the arithmetic
// one, and the low halves of the 64-bit lane sums add like the plain kernel's 32-bit sum,
// so the result is the plain kernel's bit for bit. The centre tap is pair 0 with its left
// sample masked to 0; taps beyond the last whole group take the plain terms.
#include "rate/fir/simd/fir_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "rate/fir/kernel.h"

ZU_TARGET_BEGIN_AVX2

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

#include "rate/fir/simd/fir_lanes.h"

// One channel, groups of eight or four taps (the latter for pairs that do not fill eight).
template <int32_t T>
struct Mono : PlainTaps<1> {
    static constexpr int32_t kTaps = T;
    static constexpr int32_t kChannels = 1;
    // Written out so that it takes this file's target options (an implicit one would not).
    Mono() : acc(_mm256_setzero_si256()) {}
    __m256i acc;

    void group(const int32_t *c, const int16_t *x, int32_t p, int32_t k, bool centre) {
        if constexpr (T == 8) {
            const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
            const __m256i r = _mm256_cvtepi16_epi32(load16(x + p + k));
            __m256i l = _mm256_cvtepi16_epi32(_mm_shuffle_epi8(load16(x + p - k - 7), reverse));
            if (centre) l = _mm256_and_si256(l, _mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1));
            const __m256i s = _mm256_add_epi32(r, l);
            const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + k));
            acc = _mm256_add_epi64(acc, terms(s, cv));
            acc = _mm256_add_epi64(acc, terms(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(cv, 32)));
        } else {
            const __m128i r = _mm_cvtepi16_epi32(load8(x + p + k));
            __m128i l = _mm_shuffle_epi32(_mm_cvtepi16_epi32(load8(x + p - k - 3)), 0x1B);
            if (centre) l = _mm_and_si128(l, _mm_setr_epi32(0, -1, -1, -1));
            const __m128i s = _mm_add_epi32(r, l);
            const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k));
            const __m128i t = _mm_add_epi64(terms(s, cv), terms(_mm_srli_epi64(s, 32), _mm_srli_epi64(cv, 32)));
            acc = _mm256_add_epi64(acc, _mm256_zextsi128_si256(t));  // upper half 0
        }
    }
    void store(int16_t *out) { store_sample(out, sat16(add_wrap(y[0], lane_sum(acc)))); }
};

// Two channels: lanes 2t and 2t + 1 hold the left and right channel of tap k + t.
struct Stereo : PlainTaps<2> {
    static constexpr int32_t kTaps = 4;
    static constexpr int32_t kChannels = 2;
    Stereo() : acc0(_mm256_setzero_si256()), acc1(_mm256_setzero_si256()) {}
    __m256i acc0, acc1;

    void group(const int32_t *c, const int16_t *x, int32_t p, int32_t k, bool centre) {
        const __m256i r = _mm256_cvtepi16_epi32(load16(x + 2 * (p + k)));
        __m256i l = _mm256_cvtepi16_epi32(_mm_shuffle_epi32(load16(x + 2 * (p - k - 3)), 0x1B));
        if (centre) l = _mm256_and_si256(l, _mm256_setr_epi32(0, 0, -1, -1, -1, -1, -1, -1));
        const __m256i s = _mm256_add_epi32(r, l);
        const __m256i cv = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k)));
        acc0 = _mm256_add_epi64(acc0, terms(s, cv));
        acc1 = _mm256_add_epi64(acc1, terms(_mm256_srli_epi64(s, 32), cv));
    }
    void store(int16_t *out) {
        store_sample(out, sat16(add_wrap(y[0], lane_sum(acc0))));
        store_sample(out + 1, sat16(add_wrap(y[1], lane_sum(acc1))));
    }
};

#include "rate/fir/simd/x86/fir_split_coeffs.h"

inline __m256i split_terms(__m256i pairs, __m256i hi, __m256i lo) {
    const __m256i low = _mm256_srai_epi32(_mm256_madd_epi16(pairs, lo), 15);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(pairs, hi), low);
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 14)), 15);
}
// The two runs of one group, each pair's samples side by side: the right run as loaded,
// the left run reversed (by samples for one channel, by frames for two), the centre's left
// sample (or frame) masked in group 0.
template <int32_t C>
inline void load_runs(const int16_t *x, int32_t p, int32_t k, bool centre, __m256i &r, __m256i &l) {
    if constexpr (C == 1) {
        const __m256i reverse = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                                                 14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + p + k));
        const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + p - k - 15));
        l = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(back, 0x4E), reverse);
        if (centre) {
            l = _mm256_and_si256(l, _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1,
                                                      -1, -1, -1, -1, -1, -1, -1, -1));
        }
    } else {
        r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 2 * (p + k)));
        const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 2 * (p - k - 7)));
        l = _mm256_permutevar8x32_epi32(back, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
        if (centre) l = _mm256_blend_epi32(l, _mm256_setzero_si256(), 0x01);
    }
}
// A 16-bit part of a coefficient in both halves of its 32-bit lane.
inline __m256i both_halves(__m256i part) {
    return _mm256_blend_epi16(part, _mm256_slli_epi32(part, 16), 0xAA);
}

// Groups of 256 bits: 16 taps of one channel or 8 taps of two; Groups of them fill the
// pairs exactly.
template <int32_t C, int32_t Groups>
struct SplitCoeffs256 {
    static constexpr int32_t kChannels = C;
    static constexpr int32_t kTaps = C == 1 ? 16 : 8;
    static constexpr std::size_t kGroups = Groups;
    __m256i hi_lo[kGroups], hi_hi[kGroups], lo_lo[kGroups], lo_hi[kGroups];

    // The parts of each coefficient, (part, part) in every 32-bit lane, in the lane order of
    // the low and the high unpack: taps 0-3 and 8-11, and 4-7 and 12-15, of the group for
    // one channel; taps 0, 0, 1, 1, 4, 4, 5, 5 and 2, 2, 3, 3, 6, 6, 7, 7 for two.
    explicit SplitCoeffs256(const FirRun &run) {
        const __m256i low15 = _mm256_set1_epi32(0x7FFF);
        for (std::size_t g = 0; g < kGroups; ++g) {
            const int32_t *c = run.centre_q30 + kTaps * static_cast<int32_t>(g);
            __m256i low, high;
            if constexpr (C == 1) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + 8));
                low = _mm256_permute2x128_si256(a, b, 0x20);
                high = _mm256_permute2x128_si256(a, b, 0x31);
            } else {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c));
                low = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 0, 1, 1, 4, 4, 5, 5));
                high = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(2, 2, 3, 3, 6, 6, 7, 7));
            }
            hi_lo[g] = both_halves(_mm256_srai_epi32(low, 15));
            hi_hi[g] = both_halves(_mm256_srai_epi32(high, 15));
            lo_lo[g] = both_halves(_mm256_and_si256(low, low15));
            lo_hi[g] = both_halves(_mm256_and_si256(high, low15));
        }
        // The centre tap (one lane, or a lane per channel) counts its sample once: the
        // half of its coefficient pair that meets the left run is 0.
        const __m256i right_only = C == 1 ? _mm256_setr_epi32(0xFFFF, -1, -1, -1, -1, -1, -1, -1)
                                          : _mm256_setr_epi32(0xFFFF, 0xFFFF, -1, -1, -1, -1, -1, -1);
        hi_lo[0] = _mm256_and_si256(hi_lo[0], right_only);
        lo_lo[0] = _mm256_and_si256(lo_lo[0], right_only);
    }
    // The terms of the output centred on frame p, in eight 32-bit lanes.
    __m256i lanes(const int16_t *x, int32_t p) const {
        __m256i acc = _mm256_setzero_si256();
        for (std::size_t g = 0; g < kGroups; ++g) {
            __m256i r, l;
            load_runs<C>(x, p, kTaps * static_cast<int32_t>(g), false, r, l);
            acc = _mm256_add_epi32(acc, split_terms(_mm256_unpacklo_epi16(r, l), hi_lo[g], lo_lo[g]));
            acc = _mm256_add_epi32(acc, split_terms(_mm256_unpackhi_epi16(r, l), hi_hi[g], lo_hi[g]));
        }
        return acc;
    }
    void operator()(const int16_t *x, int32_t p, int16_t *out) const {
        const __m256i acc = lanes(x, p);
        store_sums<C>(_mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)), out);
    }
};

// One channel, two outputs per step: the lane sums of both fold together (two horizontal
// adds and one saturating pack for the pair), and the two evaluations overlap. The positions
// come from the Q20 offset j x step plus half a frame, kept exactly in 64 bits and advanced
// by the step: the same rounding as fir_position.
template <int32_t Groups>
int32_t run_mono_twice(const FirRun &run, int32_t j) {
    const SplitCoeffs256<1, Groups> eval(run);
    const int16_t *const x = run.x;
    const int64_t step_q20 = run.step_q20;
    const int32_t start = run.start, limit = run.limit;
    int16_t *const out = run.out;
    int64_t offset_q20 = mul64(j, run.step_q20) + (int64_t{1} << 19);
    for (;; offset_q20 += 2 * step_q20) {
        const int32_t p = add_wrap(start, wrap32(offset_q20 >> 20));
        const int32_t q = add_wrap(start, wrap32((offset_q20 + step_q20) >> 20));
        if (q >= limit) break;
        const __m256i a = eval.lanes(x, p);
        const __m256i b = eval.lanes(x, q);
        const __m256i h = _mm256_hadd_epi32(a, b);  // a01 a23 b01 b23 | a45 a67 b45 b67
        const __m128i f = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
        const __m128i y = _mm_hadd_epi32(f, f);     // a b a b
        const uint32_t both = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(y, y)));
        std::memcpy(out + j, &both, sizeof both);
        j += 2;
    }
    return run_with<SplitCoeffs256<1, Groups>>(run, j);
}

// The short filters (one 128-bit group: 15 taps of one channel, 7 of two) take two outputs
// at once, one in each 128-bit half, so that the unpacks, products and sums of both share
// their instructions.
template <int32_t C>
struct SplitCoeffs128x2 {
    static constexpr int32_t kChannels = C;
    __m256i hi_lo, hi_hi, lo_lo, lo_hi;

    explicit SplitCoeffs128x2(const FirRun &run) {
        const SplitCoeffs128<C, 1> one(run);
        hi_lo = _mm256_broadcastsi128_si256(one.hi_lo[0]);
        hi_hi = _mm256_broadcastsi128_si256(one.hi_hi[0]);
        lo_lo = _mm256_broadcastsi128_si256(one.lo_lo[0]);
        lo_hi = _mm256_broadcastsi128_si256(one.lo_hi[0]);
    }
    // Outputs centred on frames p and q of x (and x2 for q), into out and out2.
    void operator()(const int16_t *x, int32_t p, int16_t *out, const int16_t *x2, int32_t q,
                    int16_t *out2) const {
        __m128i r0, l0, r1, l1;
        load_runs<C>(x, p, 0, true, r0, l0);
        load_runs<C>(x2, q, 0, true, r1, l1);
        const __m256i r = _mm256_inserti128_si256(_mm256_castsi128_si256(r0), r1, 1);
        const __m256i l = _mm256_inserti128_si256(_mm256_castsi128_si256(l0), l1, 1);
        const __m256i acc = _mm256_add_epi32(split_terms(_mm256_unpacklo_epi16(r, l), hi_lo, lo_lo),
                                             split_terms(_mm256_unpackhi_epi16(r, l), hi_hi, lo_hi));
        store_sums<C>(_mm256_castsi256_si128(acc), out);
        store_sums<C>(_mm256_extracti128_si256(acc, 1), out2);
    }
};

// The outputs from j on below the run's limit, two at a time.
template <int32_t C>
int32_t run_pairs(const FirRun &run, int32_t j) {
    const SplitCoeffs128x2<C> eval(run);
    for (;;) {
        const int32_t p = fir_position(run.start, run.step_q20, j);
        const int32_t q = fir_position(run.start, run.step_q20, j + 1);
        if (q >= run.limit) break;
        int16_t *out = run.out + j * C;
        eval(run.x, p, out, run.x, q, out + C);
        j += 2;
    }
    return run_with<SplitCoeffs128<C, 1>>(run, j);
}

// Chooses the evaluation for the run's channels, length and coefficients.
template <int32_t C>
int32_t run_split(const FirRun &run, int32_t j) {
    constexpr int32_t kTaps = C == 1 ? 16 : 8;
    const int32_t pairs = run.half + 1;
    if (pairs == kTaps / 2) return run_pairs<C>(run, j);
    if constexpr (C == 1) {
        switch (pairs % kTaps == 0 ? pairs / kTaps : 0) {
        case 1: return run_mono_twice<1>(run, j);
        case 2: return run_mono_twice<2>(run, j);
        case 4: return run_mono_twice<4>(run, j);
        case 8: return run_mono_twice<8>(run, j);
        default: return -1;
        }
    }
    switch (pairs % kTaps == 0 ? pairs / kTaps : 0) {
    case 1: return run_with<SplitCoeffs256<C, 1>>(run, j);
    case 2: return run_with<SplitCoeffs256<C, 2>>(run, j);
    case 4: return run_with<SplitCoeffs256<C, 4>>(run, j);
    case 8: return run_with<SplitCoeffs256<C, 8>>(run, j);
    default: return -1;
    }
}

}  // namespace

int32_t fir_run(const FirRun &run, int32_t j) {
    const int32_t pairs = run.half + 1;
    const bool split = split_fits(run.centre_q30, run.half);
    if (run.channels == 1) {
        if (split) {
            const int32_t done = run_split<1>(run, j);
            if (done >= 0) return done;
        }
        switch (pairs % 8 == 0 ? pairs / 8 : 0) {
        case 1: return run_with<Wide<Mono<8>, 1>>(run, j);
        case 2: return run_with<Wide<Mono<8>, 2>>(run, j);
        case 4: return run_with<Wide<Mono<8>, 4>>(run, j);
        case 8: return run_with<Wide<Mono<8>, 8>>(run, j);
        default: break;
        }
        if (pairs == 4) return run_with<Wide<Mono<4>, 1>>(run, j);
        return run_with<Wide<Mono<8>, 0>>(run, j);
    }
    if (run.channels == 2) {
        if (split) {
            const int32_t done = run_split<2>(run, j);
            if (done >= 0) return done;
        }
        switch (pairs % 4 == 0 ? pairs / 4 : 0) {
        case 1: return run_with<Wide<Stereo, 1>>(run, j);
        case 2: return run_with<Wide<Stereo, 2>>(run, j);
        case 4: return run_with<Wide<Stereo, 4>>(run, j);
        case 8: return run_with<Wide<Stereo, 8>>(run, j);
        case 16: return run_with<Wide<Stereo, 16>>(run, j);
        default: return run_with<Wide<Stereo, 0>>(run, j);
        }
    }
    return j;
}

}  // namespace zu::kernel::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
