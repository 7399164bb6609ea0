// The kernels with AVX-512 VNNI and AVX2 (16 taps a step) and SSE4.1 (8 taps a step):
// pmaddwd (or vpdpwssd) of the samples (or of the halves of wider ones) with the hi and the
// lo halves into 32-bit lanes (see kernel.h for the bound).
#include "fixed_point.h"
#include "rate/hifi/coefficients.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"
#include "rate/hifi/sum128.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

#include "simd/target.h"

ZU_TARGET_BEGIN_AVX2
namespace zu::hifi::avx2 {

struct LanesType {
    static constexpr int32_t kWidth = 16;
    using Vec = __m256i;
    using Acc = __m256i;
    static Vec load(const int16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    // A sum summed in a loop and read after it: without this, GCC copies it every step.
    static void settle(Acc &a) { asm("" : "+x"(a)); }
    static Acc zero() { return _mm256_setzero_si256(); }
    static Acc madd(Acc acc, Vec x, Vec c) { return _mm256_add_epi32(acc, _mm256_madd_epi16(x, c)); }
    static int64_t total(Acc h, Acc l, int lo_bits) {
        const __m256i s = _mm256_hadd_epi32(h, l);  // h and l pairs, in each half
        __m128i t = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        t = _mm_hadd_epi32(t, t);  // h, l, h, l
        return int64_t{_mm_cvtsi128_si32(t)} * (int64_t{1} << lo_bits) + _mm_extract_epi32(t, 1);
    }
    // The lanes of each of four sums added up, in 64-bit lanes: summed in one vector
    // ([0 1 2 3] in each half, added), then widened. No 32-bit partial sum of a chunk
    // overflows (kernel.h), so the lanes of each may be added in any grouping.
    using Sums4 = __m256i;
    static Sums4 parts4(const Acc *a) {
        const __m256i s = _mm256_hadd_epi32(_mm256_hadd_epi32(a[0], a[1]), _mm256_hadd_epi32(a[2], a[3]));
        return _mm256_cvtepi32_epi64(_mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)));
    }
    // Four sums of h[i] 2^lo_bits + l[i].
    static Sums4 sums4(const Acc *h, const Acc *l, int lo_bits) {
        return _mm256_add_epi64(_mm256_sll_epi64(parts4(h), _mm_cvtsi32_si128(lo_bits)), parts4(l));
    }
    static Sums4 add4(Sums4 a, Sums4 b) { return _mm256_add_epi64(a, b); }
    static void store4(Sums4 s, int64_t *t) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(t), s); }
    static void round4(Sums4 s, int round_bits, int16_t *out) {
        // Rounded, shifted (the low 32 bits of each lane are the result's: round_bits <= 32),
        // gathered and saturated to 16 bits.
        const __m256i y = _mm256_srl_epi64(_mm256_add_epi64(s, _mm256_set1_epi64x(int64_t{1} << (round_bits - 1))),
                                           _mm_cvtsi32_si128(round_bits));
        const __m128i low = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(y, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(low, low));
    }
    using Wide = __m256i;
    static Wide wide_zero() { return _mm256_setzero_si256(); }
    static Wide widen_add(Wide w, Acc a) {
        const __m256i both = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(a)),
                                              _mm256_cvtepi32_epi64(_mm256_extracti128_si256(a, 1)));
        return _mm256_add_epi64(w, both);
    }
    static int64_t wide_total(Wide h, Wide l, int lo_bits) {
        const __m128i hs = _mm_add_epi64(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
        const __m128i ls = _mm_add_epi64(_mm256_castsi256_si128(l), _mm256_extracti128_si256(l, 1));
        return (_mm_cvtsi128_si64(hs) + _mm_extract_epi64(hs, 1)) * (int64_t{1} << lo_bits) +
               _mm_cvtsi128_si64(ls) + _mm_extract_epi64(ls, 1);
    }
    static constexpr int32_t kWholeWidth = 8;
    // A step of whole coefficients: the even taps in the low halves of the 64-bit lanes,
    // and the odd ones (_mm256_mul_epi32 multiplies the low halves).
    struct Whole {
        __m256i even, odd;
    };
    struct WholeAcc {
        __m256i even, odd;
    };
    static Whole whole(const int32_t *c) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c));
        return {v, _mm256_srli_epi64(v, 32)};
    }
    static WholeAcc whole_zero() { return {_mm256_setzero_si256(), _mm256_setzero_si256()}; }
    // The odd samples come in the low halves of a load one sample on.
    static WholeAcc whole_madd(WholeAcc a, const int32_t *x, Whole c) {
        const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x));
        const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 1));
        return {_mm256_add_epi64(a.even, _mm256_mul_epi32(even, c.even)),
                _mm256_add_epi64(a.odd, _mm256_mul_epi32(odd, c.odd))};
    }
    static int64_t whole_total(WholeAcc a) {
        const __m256i s = _mm256_add_epi64(a.even, a.odd);
        const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        return _mm_cvtsi128_si64(t) + _mm_extract_epi64(t, 1);
    }
    // Four sums in the four lanes, rounded: clamped to the range whose rounded values fit
    // out_bits (2^(shift + dataBits - 1) at most, 2^61), so that (v - low) >> round_bits is
    // the output less the lowest one, in the low 32 bits of each lane.
    template <typename Out>
    static void whole_put4(const WholeAcc *a, int32_t round_bits, int32_t out_bits, Out *out) {
        __m256i s[4];
        for (int i = 0; i < 4; ++i) s[i] = _mm256_add_epi64(a[i].even, a[i].odd);
        const __m256i p01 = _mm256_add_epi64(_mm256_unpacklo_epi64(s[0], s[1]), _mm256_unpackhi_epi64(s[0], s[1]));
        const __m256i p23 = _mm256_add_epi64(_mm256_unpacklo_epi64(s[2], s[3]), _mm256_unpackhi_epi64(s[2], s[3]));
        const __m256i t = _mm256_add_epi64(_mm256_permute2x128_si256(p01, p23, 0x20),
                                           _mm256_permute2x128_si256(p01, p23, 0x31));
        const int64_t unit = int64_t{1} << round_bits, top = (int64_t{1} << (out_bits - 1)) - 1;
        const __m256i low = _mm256_set1_epi64x((-top - 1) * unit), high = _mm256_set1_epi64x(top * unit + unit - 1);
        __m256i v = _mm256_add_epi64(t, _mm256_set1_epi64x(unit / 2));
        v = _mm256_blendv_epi8(v, high, _mm256_cmpgt_epi64(v, high));
        v = _mm256_blendv_epi8(v, low, _mm256_cmpgt_epi64(low, v));
        v = _mm256_srl_epi64(_mm256_sub_epi64(v, low), _mm_cvtsi32_si128(round_bits));
        __m128i y = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        y = _mm_add_epi32(y, _mm_set1_epi32(static_cast<int32_t>(-top - 1)));
        if constexpr (sizeof(Out) == 2) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(y, y));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_sll_epi32(y, _mm_cvtsi32_si128(32 - out_bits)));
        }
    }
};
#include "rate/hifi/kernel_lanes.inc"
#include "rate/hifi/kernel_wide_lanes.inc"
#include "rate/hifi/kernel_whole_lanes.inc"

}  // namespace zu::hifi::avx2
ZU_TARGET_END

ZU_TARGET_BEGIN_AVX512
namespace zu::hifi::avx512 {

// The AVX2 lanes, their products summed by VNNI's vpdpwssd: the pairs' products added to
// the lanes in one instruction, wrapping as pmaddwd then paddd do (so the sums are the
// same, and the same bound keeps them exact). EVEX's 32 registers hold more of a pass's
// sums and steps.
struct LanesType : avx2::LanesType {
    static Acc madd(Acc acc, Vec x, Vec c) { return _mm256_dpwssd_epi32(acc, x, c); }
    static void settle(Acc &a) { asm("" : "+v"(a)); }
};
#include "rate/hifi/kernel_lanes.inc"
#include "rate/hifi/kernel_wide_lanes.inc"
#include "rate/hifi/kernel_whole_lanes.inc"

}  // namespace zu::hifi::avx512
ZU_TARGET_END

ZU_TARGET_BEGIN_SSE41
namespace zu::hifi::sse41 {

struct LanesType {
    static constexpr int32_t kWidth = 8;
    using Vec = __m128i;
    using Acc = __m128i;
    static Vec load(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    // A sum summed in a loop and read after it: without this, GCC copies it every step.
    static void settle(Acc &a) { asm("" : "+x"(a)); }
    static Acc zero() { return _mm_setzero_si128(); }
    static Acc madd(Acc acc, Vec x, Vec c) { return _mm_add_epi32(acc, _mm_madd_epi16(x, c)); }
    static int64_t total(Acc h, Acc l, int lo_bits) {
        __m128i t = _mm_hadd_epi32(h, l);
        t = _mm_hadd_epi32(t, t);  // h, l, h, l
        return int64_t{_mm_cvtsi128_si32(t)} * (int64_t{1} << lo_bits) + _mm_extract_epi32(t, 1);
    }
    // The lanes of each of four sums added up, in two vectors of 64-bit lanes.
    struct Sums4 {
        __m128i a, b;
    };
    static Sums4 parts4(const Acc *v) {
        const __m128i s = _mm_hadd_epi32(_mm_hadd_epi32(v[0], v[1]), _mm_hadd_epi32(v[2], v[3]));
        return {_mm_cvtepi32_epi64(s), _mm_cvtepi32_epi64(_mm_srli_si128(s, 8))};
    }
    // Four sums of h[i] 2^lo_bits + l[i].
    static Sums4 sums4(const Acc *h, const Acc *l, int lo_bits) {
        const Sums4 hs = parts4(h), ls = parts4(l);
        const __m128i shift = _mm_cvtsi32_si128(lo_bits);
        return {_mm_add_epi64(_mm_sll_epi64(hs.a, shift), ls.a), _mm_add_epi64(_mm_sll_epi64(hs.b, shift), ls.b)};
    }
    static Sums4 add4(Sums4 x, Sums4 y) { return {_mm_add_epi64(x.a, y.a), _mm_add_epi64(x.b, y.b)}; }
    static void store4(Sums4 s, int64_t *t) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(t), s.a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(t + 2), s.b);
    }
    static void round4(Sums4 s, int round_bits, int16_t *out) {
        const __m128i half = _mm_set1_epi64x(int64_t{1} << (round_bits - 1)), shift = _mm_cvtsi32_si128(round_bits);
        const __m128i a = _mm_shuffle_epi32(_mm_srl_epi64(_mm_add_epi64(s.a, half), shift), 0x08);  // lanes 0, 2 first
        const __m128i b = _mm_shuffle_epi32(_mm_srl_epi64(_mm_add_epi64(s.b, half), shift), 0x08);
        const __m128i low = _mm_unpacklo_epi64(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(low, low));
    }
    using Wide = __m128i;
    static Wide wide_zero() { return _mm_setzero_si128(); }
    static Wide widen_add(Wide w, Acc a) {
        const __m128i both = _mm_add_epi64(_mm_cvtepi32_epi64(a), _mm_cvtepi32_epi64(_mm_srli_si128(a, 8)));
        return _mm_add_epi64(w, both);
    }
    static int64_t wide_total(Wide h, Wide l, int lo_bits) {
        return (_mm_cvtsi128_si64(h) + _mm_extract_epi64(h, 1)) * (int64_t{1} << lo_bits) +
               _mm_cvtsi128_si64(l) + _mm_extract_epi64(l, 1);
    }
    static constexpr int32_t kWholeWidth = 4;
    struct Whole {
        __m128i even, odd;
    };
    struct WholeAcc {
        __m128i even, odd;
    };
    static Whole whole(const int32_t *c) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
        return {v, _mm_srli_epi64(v, 32)};
    }
    static WholeAcc whole_zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
    static WholeAcc whole_madd(WholeAcc a, const int32_t *x, Whole c) {
        const __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
        const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 1));
        return {_mm_add_epi64(a.even, _mm_mul_epi32(even, c.even)), _mm_add_epi64(a.odd, _mm_mul_epi32(odd, c.odd))};
    }
    static int64_t whole_total(WholeAcc a) {
        const __m128i s = _mm_add_epi64(a.even, a.odd);
        return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
    }
};
#include "rate/hifi/kernel_lanes.inc"
#include "rate/hifi/kernel_wide_lanes.inc"
#include "rate/hifi/kernel_whole_lanes.inc"

}  // namespace zu::hifi::sse41
ZU_TARGET_END

namespace zu::hifi {

void run_avx512(const Run &run) { avx512::run_with(run); }
void run_wide_avx512(const Run &run) { avx512::run_wide_with(run); }
void run_whole_avx512(const Run &run) { avx512::run_whole_with(run); }
void run_avx2(const Run &run) { avx2::run_with(run); }
void run_sse41(const Run &run) { sse41::run_with(run); }
void run_wide_avx2(const Run &run) { avx2::run_wide_with(run); }
void run_wide_sse41(const Run &run) { sse41::run_wide_with(run); }
void run_whole_avx2(const Run &run) { avx2::run_whole_with(run); }
void run_whole_sse41(const Run &run) { sse41::run_whole_with(run); }

}  // namespace zu::hifi
#endif
