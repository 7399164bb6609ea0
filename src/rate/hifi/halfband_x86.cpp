// The half-band kernels with AVX-512 (8 outputs a step), AVX2 (4) and SSE4.1 (2): the
// signed 32 x 32 -> 64-bit multiply takes the even int32 of each vector, which are the
// samples of consecutive decimated outputs (2 frames apart) straight from one load.
#include <cstddef>

#include "rate/hifi/halfband.h"
#include "rate/hifi/halfband_one.h"
#include "simd/cpu.h"

#if defined(__x86_64__) || defined(_M_X64)
// GCC 12 warns of the deliberately undefined vector its AVX-512 intrinsics start from (a
// false alarm, gone in later versions); the warning is placed in the header, so it is
// silenced for the header's text alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "simd/target.h"

ZU_TARGET_BEGIN_AVX512
namespace zu::hifi::halfband_avx512_lanes {

// 8 outputs a step in the 64-bit lanes of a ZMM register; AVX-512's 64-bit arithmetic shift,
// minimum and maximum round and saturate each sum whole.
struct LanesType {
    static constexpr int32_t kWidth = 8;
    using Data = __m512i;  // a sample in the low half of each 64-bit lane
    using Acc = __m512i;
    static Data load_even(const int32_t *p) { return _mm512_loadu_si512(p); }
    static Data load(const int32_t *p) {
        return _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
    }
    static Data add(Data a, Data b) { return _mm512_add_epi32(a, b); }
    static Acc zero() { return _mm512_setzero_si512(); }
    static Acc madd(Acc acc, Data x, int32_t c) { return _mm512_add_epi64(acc, _mm512_mul_epi32(x, _mm512_set1_epi32(c))); }
    struct Round {
        __m512i half, low, high;
        __m128i n;
    };
    static Round rounding(int32_t n, int32_t bits) {
        const int64_t top = (int64_t{1} << (bits - 1)) - 1;
        return {_mm512_set1_epi64(int64_t{1} << (n - 1)), _mm512_set1_epi64(-top - 1), _mm512_set1_epi64(top),
                _mm_cvtsi32_si128(n)};
    }
    static __m256i rounded(Acc v, const Round &r) {
        const __m512i y = _mm512_sra_epi64(_mm512_add_epi64(v, r.half), r.n);
        return _mm512_cvtepi64_epi32(_mm512_min_epi64(_mm512_max_epi64(y, r.low), r.high));
    }
    static void store(Acc v, const Round &r, int32_t *out) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), rounded(v, r));
    }
    static void store_pairs(Acc a, Acc b, const Round &r, int32_t *out) {
        const __m256i x = rounded(a, r), y = rounded(b, r);
        const __m256i lo = _mm256_unpacklo_epi32(x, y), hi = _mm256_unpackhi_epi32(x, y);  // pairs 0 1 4 5, 2 3 6 7
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
};
#include "rate/hifi/halfband_lanes.inc"

}  // namespace zu::hifi::halfband_avx512_lanes
ZU_TARGET_END

ZU_TARGET_BEGIN_AVX2
namespace zu::hifi::halfband_avx2_lanes {

struct LanesType {
    static constexpr int32_t kWidth = 4;
    using Data = __m256i;  // a sample in the low half of each 64-bit lane
    using Acc = __m256i;
    static Data load_even(const int32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static Data load(const int32_t *p) {
        return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    static Data add(Data a, Data b) { return _mm256_add_epi32(a, b); }
    static Acc zero() { return _mm256_setzero_si256(); }
    static Acc madd(Acc acc, Data x, int32_t c) { return _mm256_add_epi64(acc, _mm256_mul_epi32(x, _mm256_set1_epi32(c))); }
    // An arithmetic shift of 64-bit lanes from a logical one: offset by 2^63, shifted, the
    // offset's shift taken back.
    struct Round {
        __m256i half, offset;
        __m128i n, low, high;
    };
    static Round rounding(int32_t n, int32_t bits) {
        const int32_t top = static_cast<int32_t>((int64_t{1} << (bits - 1)) - 1);
        return {_mm256_set1_epi64x(static_cast<int64_t>((uint64_t{1} << (n - 1)) ^ (uint64_t{1} << 63))),
                _mm256_set1_epi64x(int64_t{1} << (63 - n)), _mm_cvtsi32_si128(n), _mm_set1_epi32(-top - 1),
                _mm_set1_epi32(top)};
    }
    static __m128i rounded(Acc v, const Round &r) {
        const __m256i y = _mm256_sub_epi64(_mm256_srl_epi64(_mm256_add_epi64(v, r.half), r.n), r.offset);
        const __m128i low = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(y, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        return _mm_min_epi32(_mm_max_epi32(low, r.low), r.high);
    }
    static void store(Acc v, const Round &r, int32_t *out) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), rounded(v, r));
    }
    static void store_pairs(Acc a, Acc b, const Round &r, int32_t *out) {
        const __m128i x = rounded(a, r), y = rounded(b, r);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi32(x, y));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpackhi_epi32(x, y));
    }
};
#include "rate/hifi/halfband_lanes.inc"

}  // namespace zu::hifi::halfband_avx2_lanes
ZU_TARGET_END

ZU_TARGET_BEGIN_SSE41
namespace zu::hifi::halfband_sse41_lanes {

struct LanesType {
    static constexpr int32_t kWidth = 2;
    using Data = __m128i;  // a sample in the low half of each 64-bit lane
    using Acc = __m128i;
    static Data load_even(const int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static Data load(const int32_t *p) {
        return _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    }
    static Data add(Data a, Data b) { return _mm_add_epi32(a, b); }
    static Acc zero() { return _mm_setzero_si128(); }
    static Acc madd(Acc acc, Data x, int32_t c) { return _mm_add_epi64(acc, _mm_mul_epi32(x, _mm_set1_epi32(c))); }
    struct Round {
        __m128i half, offset, n, low, high;
    };
    static Round rounding(int32_t n, int32_t bits) {
        const int32_t top = static_cast<int32_t>((int64_t{1} << (bits - 1)) - 1);
        return {_mm_set1_epi64x(static_cast<int64_t>((uint64_t{1} << (n - 1)) ^ (uint64_t{1} << 63))),
                _mm_set1_epi64x(int64_t{1} << (63 - n)), _mm_cvtsi32_si128(n), _mm_set1_epi32(-top - 1),
                _mm_set1_epi32(top)};
    }
    static __m128i rounded(Acc v, const Round &r) {
        const __m128i y = _mm_sub_epi64(_mm_srl_epi64(_mm_add_epi64(v, r.half), r.n), r.offset);
        return _mm_min_epi32(_mm_max_epi32(_mm_shuffle_epi32(y, 0x08), r.low), r.high);  // lanes 0, 2 first
    }
    static void store(Acc v, const Round &r, int32_t *out) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), rounded(v, r));
    }
    static void store_pairs(Acc a, Acc b, const Round &r, int32_t *out) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi32(rounded(a, r), rounded(b, r)));
    }
};
#include "rate/hifi/halfband_lanes.inc"

}  // namespace zu::hifi::halfband_sse41_lanes
ZU_TARGET_END

namespace zu::hifi {

HalfbandKernels halfband_avx512() { return {halfband_avx512_lanes::decimate, halfband_avx512_lanes::interpolate}; }
HalfbandKernels halfband_avx2() { return {halfband_avx2_lanes::decimate, halfband_avx2_lanes::interpolate}; }
HalfbandKernels halfband_sse41() { return {halfband_sse41_lanes::decimate, halfband_sse41_lanes::interpolate}; }

}  // namespace zu::hifi
#endif
