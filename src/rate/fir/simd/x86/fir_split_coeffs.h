#pragma once

// The FIR evaluation with 16-bit multiplies in 128-bit groups, shared by the AVX2 and the
// SSE4.1 files: each includes it after its target options, inside an unnamed namespace,
// so every instruction set gets its own copy.
//
// 16-bit multiplies, for filters whose coefficients all lie below 2^30 - 2^17 in magnitude
// (every cut-off short of the whole band). Each coefficient c splits into
// c_hi = c >> 15 (at most 2^15 - 4 in magnitude) and c_lo = c & 0x7FFF; with s = r + l
// the 17-bit pair sum, vpmaddwd forms c_hi r + c_hi l = c_hi s and c_lo s exactly in 32
// bits, and
//   (c s + 2^29) >> 30 = (c_hi s + ((c_lo s) >> 15) + 2^14) >> 15,
// where |c_hi s| <= 2^31 - 2^18 and the rest lies within 2^16 + 2^14, so nothing leaves 32
// bits. Unpacking a run of right samples with the reversed run of left ones puts each
// pair's two samples in one 32-bit lane; the coefficient vectors follow that lane order.
#include "rate/fir/simd/fir_lanes.h"

constexpr int32_t kSplitLimit = (1 << 30) - (1 << 17);

bool split_fits(const int32_t *c, int32_t half) {
    const __m128i above = _mm_set1_epi32(kSplitLimit - 1), below = _mm_set1_epi32(-kSplitLimit + 1);
    __m128i outside = _mm_setzero_si128();
    int32_t k = 0;
    for (; k + 4 <= half + 1; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k));
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi32(v, above), _mm_cmplt_epi32(v, below)));
    }
    if (_mm_movemask_epi8(outside) != 0) return false;
    for (; k <= half; ++k) {
        if (c[k] >= kSplitLimit || c[k] <= -kSplitLimit) return false;
    }
    return true;
}

// (part, part) int16 pairs of taps first + map[i], one per 32-bit lane.
template <std::size_t N>
inline void split_lanes(const int32_t *c, int32_t first, const int32_t (&map)[N], bool high_part,
                        int32_t (&lanes)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        const int32_t t = first + map[i];
        const int32_t part = high_part ? c[t] >> 15 : c[t] & 0x7FFF;
        lanes[i] = static_cast<int32_t>((static_cast<uint32_t>(part) & 0xFFFFu) |
                                        (static_cast<uint32_t>(part) << 16));
    }
}

inline __m128i split_terms(__m128i pairs, __m128i hi, __m128i lo) {
    const __m128i low = _mm_srai_epi32(_mm_madd_epi16(pairs, lo), 15);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pairs, hi), low);
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 14)), 15);
}


// The two runs of one 128-bit group, each pair's samples side by side after an unpack:
// the right run as loaded, the left run reversed (by samples for one channel, by frames for
// two), the centre's left sample (or frame) masked in group 0.
template <int32_t C>
inline void load_runs(const int16_t *x, int32_t p, int32_t k, bool centre, __m128i &r, __m128i &l) {
    if constexpr (C == 1) {
        const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + p + k));
        l = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + p - k - 7)), reverse);
        if (centre) l = _mm_blend_epi16(l, _mm_setzero_si128(), 0x01);
    } else {
        r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2 * (p + k)));
        l = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2 * (p - k - 3))), 0x1B);
        if (centre) l = _mm_blend_epi16(l, _mm_setzero_si128(), 0x03);
    }
}

// The low 32-bit lane sums per channel: one channel adds every lane, two channels the
// even (left) and the odd (right) lanes.
template <int32_t C>
inline void store_sums(__m128i a, int16_t *out) {
    const __m128i b = _mm_add_epi32(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
    if constexpr (C == 1) {
        const __m128i y = _mm_add_epi32(b, _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 3, 0, 1)));
        store_sample(out, sat16(_mm_cvtsi128_si32(y)));
    } else {
        const uint32_t both = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(b, b)));
        std::memcpy(out, &both, sizeof both);
    }
}

// Groups of 128 bits: 8 taps of one channel or 4 of two; Groups of them fill the pairs
// exactly.
template <int32_t C, int32_t Groups>
struct SplitCoeffs128 {
    static constexpr int32_t kChannels = C;
    static constexpr int32_t kTaps = C == 1 ? 8 : 4;
    static constexpr std::size_t kGroups = Groups;
    __m128i hi_lo[kGroups], hi_hi[kGroups], lo_lo[kGroups], lo_hi[kGroups];

    explicit SplitCoeffs128(const FirRun &run) {
        // Taps of each 32-bit lane after the low and the high unpack.
        constexpr int32_t kLow[2][4] = {{0, 1, 2, 3}, {0, 0, 1, 1}};
        constexpr int32_t kHigh[2][4] = {{4, 5, 6, 7}, {2, 2, 3, 3}};
        int32_t v[4];
        for (std::size_t g = 0; g < kGroups; ++g) {
            const int32_t k = kTaps * static_cast<int32_t>(g);
            split_lanes(run.centre_q30, k, kLow[C - 1], true, v);
            hi_lo[g] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
            split_lanes(run.centre_q30, k, kHigh[C - 1], true, v);
            hi_hi[g] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
            split_lanes(run.centre_q30, k, kLow[C - 1], false, v);
            lo_lo[g] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
            split_lanes(run.centre_q30, k, kHigh[C - 1], false, v);
            lo_hi[g] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
        }
    }
    void operator()(const int16_t *x, int32_t p, int16_t *out) const {
        __m128i acc = _mm_setzero_si128();
        for (std::size_t g = 0; g < kGroups; ++g) {
            __m128i r, l;
            load_runs<C>(x, p, kTaps * static_cast<int32_t>(g), g == 0, r, l);
            acc = _mm_add_epi32(acc, split_terms(_mm_unpacklo_epi16(r, l), hi_lo[g], lo_lo[g]));
            acc = _mm_add_epi32(acc, split_terms(_mm_unpackhi_epi16(r, l), hi_hi[g], lo_hi[g]));
        }
        store_sums<C>(acc, out);
    }
};
