// Plane split and merge for one and two channels with SSE2 (the baseline of x86-64), and
// the two-channel wide merge with AVX2. Narrowing uses the saturating pack (packssdw),
// which is sat16 exactly.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

namespace zu::planes::sse2 {

namespace {

// Eight int32 samples from w, each shifted right by count and saturated to int16.
inline __m128i narrow8(const int32_t *w, __m128i count) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4));
    return _mm_packs_epi32(_mm_sra_epi32(a, count), _mm_sra_epi32(b, count));
}

}  // namespace

int32_t separate1(const int32_t *work, int16_t *p0, int32_t n, int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p0 + i), narrow8(work + i, count));
    }
    return i;
}

int32_t separate1_twice(const int32_t *work, int16_t *pairs, int32_t n, int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = narrow8(work + i, count);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pairs + 2 * i), _mm_unpacklo_epi16(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pairs + 2 * i + 8), _mm_unpackhi_epi16(v, v));
    }
    return i;
}

int32_t double8_down(int16_t *work, int32_t n) {
    for (int32_t b = n - 8; b >= 0; b -= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(work + b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(work + 2 * b), _mm_unpacklo_epi16(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(work + 2 * b + 8), _mm_unpackhi_epi16(v, v));
    }
    return 0;
}

namespace {

// Four interleaved pairs -> the four first and the four second samples, shifted.
inline void split4(const int32_t *w, __m128i count, __m128i &first, __m128i &second) {
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w)));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4)));
    first = _mm_sra_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), count);
    second = _mm_sra_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), count);
}

}  // namespace

int32_t separate2(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i l0, r0, l1, r1;
        split4(work + 2 * i, count, l0, r0);
        split4(work + 2 * i + 8, count, l1, r1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p0 + i), _mm_packs_epi32(l0, l1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p1 + i), _mm_packs_epi32(r0, r1));
    }
    return i;
}


// Interleaving the two planes puts each pair side by side as int16; unpacking them into
// the high halves of int32 lanes and shifting back by 16 - shift sign-extends and scales.
int32_t merge2_wide(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                           int shift) {
    const __m128i count = _mm_cvtsi32_si128(16 - shift);
    const __m128i zero = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0 + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + j));
        const __m128i lo = _mm_unpacklo_epi16(a, b);  // pairs 0-3
        const __m128i hi = _mm_unpackhi_epi16(a, b);  // pairs 4-7
        __m128i *dst = reinterpret_cast<__m128i *>(work + 2 * j);
        _mm_storeu_si128(dst, _mm_sra_epi32(_mm_unpacklo_epi16(zero, lo), count));
        _mm_storeu_si128(dst + 1, _mm_sra_epi32(_mm_unpackhi_epi16(zero, lo), count));
        _mm_storeu_si128(dst + 2, _mm_sra_epi32(_mm_unpacklo_epi16(zero, hi), count));
        _mm_storeu_si128(dst + 3, _mm_sra_epi32(_mm_unpackhi_epi16(zero, hi), count));
    }
    return j;
}

}  // namespace zu::planes::sse2

ZU_TARGET_BEGIN_AVX2

namespace zu::planes::avx2 {

// With AVX2 the interleaved pairs are sign-extended whole and shifted left.
int32_t merge2_wide(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n, int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0 + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + j));
        __m256i *dst = reinterpret_cast<__m256i *>(work + 2 * j);
        _mm256_storeu_si256(dst, _mm256_sll_epi32(_mm256_cvtepi16_epi32(_mm_unpacklo_epi16(a, b)), count));
        _mm256_storeu_si256(dst + 1, _mm256_sll_epi32(_mm256_cvtepi16_epi32(_mm_unpackhi_epi16(a, b)), count));
    }
    return j;
}

}  // namespace zu::planes::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
