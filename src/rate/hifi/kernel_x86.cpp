// The kernel with AVX2 (16 taps a step) and SSE4.1 (8 taps a step): pmaddwd of the
// samples with the hi and the lo halves into 32-bit lanes (see kernel.h for the bound).
#include "fixed_point.h"
#include "rate/hifi/coefficients.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"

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
    static Acc zero() { return _mm256_setzero_si256(); }
    static Acc madd(Acc acc, Vec x, Vec c) { return _mm256_add_epi32(_mm256_madd_epi16(x, c), acc); }
    static Acc add(Acc a, Acc b) { return _mm256_add_epi32(a, b); }
    static int64_t total(Acc h, Acc l, int lo_bits) {
        const __m256i s = _mm256_hadd_epi32(h, l);  // h and l pairs, in each half
        __m128i t = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        t = _mm_hadd_epi32(t, t);  // h, l, h, l
        return int64_t{_mm_cvtsi128_si32(t)} * (int64_t{1} << lo_bits) + _mm_extract_epi32(t, 1);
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
};
#include "rate/hifi/kernel_lanes.inc"

}  // namespace zu::hifi::avx2
ZU_TARGET_END

ZU_TARGET_BEGIN_SSE41
namespace zu::hifi::sse41 {

struct LanesType {
    static constexpr int32_t kWidth = 8;
    using Vec = __m128i;
    using Acc = __m128i;
    static Vec load(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static Acc zero() { return _mm_setzero_si128(); }
    static Acc madd(Acc acc, Vec x, Vec c) { return _mm_add_epi32(_mm_madd_epi16(x, c), acc); }
    static Acc add(Acc a, Acc b) { return _mm_add_epi32(a, b); }
    static int64_t total(Acc h, Acc l, int lo_bits) {
        __m128i t = _mm_hadd_epi32(h, l);
        t = _mm_hadd_epi32(t, t);  // h, l, h, l
        return int64_t{_mm_cvtsi128_si32(t)} * (int64_t{1} << lo_bits) + _mm_extract_epi32(t, 1);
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
};
#include "rate/hifi/kernel_lanes.inc"

}  // namespace zu::hifi::sse41
ZU_TARGET_END

namespace zu::hifi {

void run_avx2(const Run &run) { avx2::run_with(run); }
void run_sse41(const Run &run) { sse41::run_with(run); }

}  // namespace zu::hifi
#endif
