// Vector forms of the sample fetch: SSSE3 or SSE2 on x86-64 (chosen at run time where
// the baseline lacks the instructions), NEON on ARM, nothing elsewhere.
#include "pipeline/simd/fetch.h"

#if ZU_SIMD_X86
#include <immintrin.h>
#elif ZU_SIMD_NEON
#include <arm_neon.h>
#endif

namespace zu::fetch {

#if ZU_SIMD_X86

namespace {

// 4 samples of 3 bytes -> int32: each sample's bytes go to the top of its lane (a zero
// below), then an arithmetic shift by 8 extends the sign.
__attribute__((target("ssse3"))) int32_t widen24_ssse3(const uint8_t *b, int32_t *dst,
                                                         int32_t n) {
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
__attribute__((target("ssse3"))) int32_t narrow24_ssse3(const uint8_t *b, int16_t *dst,
                                                          int32_t n) {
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

// 8 samples of 2 bytes -> int32 by sign extension.
__attribute__((target("avx2"))) int32_t widen16_avx2(const uint8_t *b, int32_t *dst, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_cvtepi16_epi32(x));
    }
    return i;
}

}  // namespace

int32_t widen16_vector(const uint8_t *b, int32_t *dst, int32_t n) {
    return simd::has(simd::kAvx2) ? widen16_avx2(b, dst, n) : 0;
}

int32_t widen24_vector(const uint8_t *b, int32_t *dst, int32_t n) {
    return simd::has(simd::kSsse3) ? widen24_ssse3(b, dst, n) : 0;
}

int32_t narrow24_vector(const uint8_t *b, int16_t *dst, int32_t n) {
    return simd::has(simd::kSsse3) ? narrow24_ssse3(b, dst, n) : 0;
}

// 8 samples of 4 bytes -> the top halves: a shift by 16 leaves 16-bit values, which the
// saturating pack keeps as they are.
int32_t narrow32_vector(const uint8_t *b, int16_t *dst, int32_t n) {
    int32_t i = 0;
    if (!simd::has(simd::kSse2)) return 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * i + 16));
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(x, 16), _mm_srai_epi32(y, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
    }
    return i;
}

#elif ZU_SIMD_NEON

int32_t widen16_vector(const uint8_t *b, int32_t *dst, int32_t n) {
    int32_t i = 0;
    if (!simd::has(simd::kNeon)) return 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t x = vreinterpretq_s16_u8(vld1q_u8(b + 2 * i));
        vst1q_s32(dst + i, vmovl_s16(vget_low_s16(x)));
        vst1q_s32(dst + i + 4, vmovl_s16(vget_high_s16(x)));
    }
    return i;
}

// 16 samples of 3 bytes: the three byte planes come apart in one load.
int32_t widen24_vector(const uint8_t *b, int32_t *dst, int32_t n) {
    int32_t i = 0;
    if (!simd::has(simd::kNeon)) return 0;
    for (; i + 16 <= n; i += 16) {
        const uint8x16x3_t x = vld3q_u8(b + 3 * i);
        // low 16 bits: byte 0 and byte 1; high 16 bits: byte 2 sign-extended.
        const uint8x16x2_t lo = vzipq_u8(x.val[0], x.val[1]);
        const int16x8_t hi0 = vmovl_s8(vget_low_s8(vreinterpretq_s8_u8(x.val[2])));
        const int16x8_t hi1 = vmovl_s8(vget_high_s8(vreinterpretq_s8_u8(x.val[2])));
        const int16x8x2_t w0 = vzipq_s16(vreinterpretq_s16_u8(lo.val[0]), hi0);
        const int16x8x2_t w1 = vzipq_s16(vreinterpretq_s16_u8(lo.val[1]), hi1);
        vst1q_s32(dst + i, vreinterpretq_s32_s16(w0.val[0]));
        vst1q_s32(dst + i + 4, vreinterpretq_s32_s16(w0.val[1]));
        vst1q_s32(dst + i + 8, vreinterpretq_s32_s16(w1.val[0]));
        vst1q_s32(dst + i + 12, vreinterpretq_s32_s16(w1.val[1]));
    }
    return i;
}

int32_t narrow24_vector(const uint8_t *b, int16_t *dst, int32_t n) {
    int32_t i = 0;
    if (!simd::has(simd::kNeon)) return 0;
    for (; i + 16 <= n; i += 16) {
        const uint8x16x3_t x = vld3q_u8(b + 3 * i);
        const uint8x16x2_t top = {{x.val[1], x.val[2]}};
        vst2q_u8(reinterpret_cast<uint8_t *>(dst + i), top);
    }
    return i;
}

int32_t narrow32_vector(const uint8_t *b, int16_t *dst, int32_t n) {
    int32_t i = 0;
    if (!simd::has(simd::kNeon)) return 0;
    for (; i + 8 <= n; i += 8) {
        const int32x4_t x = vreinterpretq_s32_u8(vld1q_u8(b + 4 * i));
        const int32x4_t y = vreinterpretq_s32_u8(vld1q_u8(b + 4 * i + 16));
        vst1q_s16(dst + i, vcombine_s16(vshrn_n_s32(x, 16), vshrn_n_s32(y, 16)));
    }
    return i;
}

#else

int32_t widen16_vector(const uint8_t *, int32_t *, int32_t) { return 0; }
int32_t widen24_vector(const uint8_t *, int32_t *, int32_t) { return 0; }
int32_t narrow24_vector(const uint8_t *, int16_t *, int32_t) { return 0; }
int32_t narrow32_vector(const uint8_t *, int16_t *, int32_t) { return 0; }

#endif

}  // namespace zu::fetch
