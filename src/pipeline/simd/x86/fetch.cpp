// The sample fetch on x86-64: SSE2 (the baseline) for 32-bit samples, SSSE3's byte
// shuffle for 24-bit ones, AVX2's sign extension for 16-bit ones.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

namespace zu::fetch::sse2 {

// 8 samples of 4 bytes -> the top halves: a shift by 16 leaves 16-bit values, which the
// saturating pack keeps as they are.
int32_t narrow32(const uint8_t *b, int16_t *dst, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * i + 16));
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(x, 16), _mm_srai_epi32(y, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
    }
    return i;
}

}  // namespace zu::fetch::sse2

ZU_TARGET_BEGIN_SSSE3

namespace zu::fetch::ssse3 {

// 4 samples of 3 bytes -> int32: each sample's bytes go to the top of its lane (a zero
// below), then an arithmetic shift by 8 extends the sign.
int32_t widen24(const uint8_t *b, int32_t *dst, int32_t n) {
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    int32_t i = 0;
    // Each load reads 16 bytes for 12, so the last 4 bytes of a load must lie in the run.
    for (; i + 4 <= n && 3 * i + 16 <= 3 * n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 3 * i));
        const __m128i v = _mm_srai_epi32(_mm_shuffle_epi8(x, spread), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
    }
    return i;
}

// 8 samples of 3 bytes (24 bytes, read as bytes 0-15 and 8-23) -> their top two bytes.
int32_t narrow24(const uint8_t *b, int16_t *dst, int32_t n) {
    const __m128i low = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i high = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, 6, 8, 9, 11, 12, 14, 15);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint8_t *p = b + 3 * i;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
        const __m128i v = _mm_or_si128(_mm_shuffle_epi8(x, low), _mm_shuffle_epi8(y, high));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
    }
    return i;
}

}  // namespace zu::fetch::ssse3

ZU_TARGET_END

ZU_TARGET_BEGIN_AVX2

namespace zu::fetch::avx2 {

// 8 samples of 2 bytes -> int32 by sign extension.
int32_t widen16(const uint8_t *b, int32_t *dst, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_cvtepi16_epi32(x));
    }
    return i;
}

}  // namespace zu::fetch::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
