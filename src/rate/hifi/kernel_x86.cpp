// The inner product with AVX2 (16 taps a step) and SSE4.1 (8 taps a step): pmaddwd of
// the samples with the hi and the lo halves, 32-bit lanes (see kernel.h for the bound).
#include "rate/hifi/coefficients.h"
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
    static Acc madd(Acc acc, Vec x, Vec c) { return _mm256_add_epi32(acc, _mm256_madd_epi16(x, c)); }
    static int32_t sum(Acc acc) {
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        return _mm_cvtsi128_si32(s);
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
    static Acc madd(Acc acc, Vec x, Vec c) { return _mm_add_epi32(acc, _mm_madd_epi16(x, c)); }
    static int32_t sum(Acc acc) {
        __m128i s = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        return _mm_cvtsi128_si32(s);
    }
};
#include "rate/hifi/kernel_lanes.inc"

}  // namespace zu::hifi::sse41
ZU_TARGET_END

namespace zu::hifi {

void frame_avx2(const int16_t *x, int32_t chanStride, int32_t channels, const int16_t *row,
                int32_t stride, int64_t *acc) {
    avx2::frame_with(x, chanStride, channels, row, stride, acc);
}
void frame_sse41(const int16_t *x, int32_t chanStride, int32_t channels, const int16_t *row,
                 int32_t stride, int64_t *acc) {
    sse41::frame_with(x, chanStride, channels, row, stride, acc);
}

}  // namespace zu::hifi
#endif
