// Plane split and merge with SSE2 (always there on x86-64; AVX2 for the wide merge when
// present) or NEON. Narrowing uses the
// saturating packs (x86 packssdw, NEON vqmovn), which are sat16 exactly.
#include "pipeline/simd/planes_vector.h"

#include "simd/cpu.h"

#include <cstring>

#include "zuResample/zuResample.h"

#if ZU_SIMD_X86
#include <immintrin.h>
#elif ZU_SIMD_NEON
#include <arm_neon.h>
#endif

namespace zu::planes {

#if ZU_SIMD_X86

int32_t separate1_vector(const int32_t *work, int16_t *p0, int32_t n, int shift) {
    if (!simd::has(simd::kSse2)) return 0;
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(work + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(work + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p0 + i),
                         _mm_packs_epi32(_mm_sra_epi32(a, count), _mm_sra_epi32(b, count)));
    }
    return i;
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

int32_t separate2_vector(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift) {
    if (!simd::has(simd::kSse2)) return 0;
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

namespace {

// With AVX2 the interleaved pairs are sign-extended whole and shifted left.
__attribute__((target("avx2"))) int32_t merge2_wide_avx2(const int16_t *p0, const int16_t *p1,
                                                           int32_t *work, int32_t n, int shift) {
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

// Three to eight channels: channel c of eight frames comes in one gather (the frame stride
// apart), is shifted and packed with the next eight.
__attribute__((target("avx2"))) int32_t separate_many_avx2(const int32_t *work, int16_t *planes,
                                                             int32_t channels, int32_t n,
                                                             int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i stride = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                              _mm256_set1_epi32(channels));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        for (int32_t c = 0; c < channels; ++c) {
            const int32_t *base = work + i * channels + c;
            const __m256i a = _mm256_sra_epi32(_mm256_i32gather_epi32(base, stride, 4), count);
            const __m256i b = _mm256_sra_epi32(_mm256_i32gather_epi32(base + 8 * channels, stride, 4), count);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(planes + c * ZU_PLANE_SAMPLES + i), packed);
        }
    }
    return i;
}

// Two frames per step: lane c gathers plane c's samples j and j + 1 as one 32-bit word; the
// low and the high halves are the two frames' samples, written with a mask of `channels`
// lanes (nothing beyond the frames is touched).
__attribute__((target("avx2"))) int32_t merge_many_wide_avx2(const int16_t *planes, int32_t *work,
                                                               int32_t channels, int32_t n,
                                                               int shift) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(channels), lane);
    const __m256i offsets = _mm256_mullo_epi32(lane, _mm256_set1_epi32(ZU_PLANE_SAMPLES / 2));
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t j = 0;
    for (; j + 2 <= n; j += 2) {
        // planes + j is 4-byte aligned only when j is even, which it is; the gather reads
        // 32-bit words of two int16 each, plane c's word at offset c * 4096 / 2 words.
        const __m256i g = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(),
                                                      reinterpret_cast<const int *>(planes + j),
                                                      offsets, mask, 4);
        const __m256i first = _mm256_sll_epi32(_mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16), count);
        const __m256i second = _mm256_sll_epi32(_mm256_srai_epi32(g, 16), count);
        _mm256_maskstore_epi32(reinterpret_cast<int *>(work + j * channels), mask, first);
        _mm256_maskstore_epi32(reinterpret_cast<int *>(work + (j + 1) * channels), mask, second);
    }
    return j;
}

// The same as int16: the two frames' samples are gathered into one 16-byte run each and
// stored whole, so a frame's store runs into the next frame, which the next store covers;
// the loop stops while the second store still ends within the frames.
__attribute__((target("avx2"))) int32_t merge_many_avx2(const int16_t *planes, int16_t *work,
                                                          int32_t channels, int32_t n) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(channels), lane);
    const __m256i offsets = _mm256_mullo_epi32(lane, _mm256_set1_epi32(ZU_PLANE_SAMPLES / 2));
    // Low halves of the four words of each 128-bit lane, then their high halves.
    const __m256i split = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                                           0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    int32_t j = 0;
    for (; (j + 1) * channels + 8 <= n * channels; j += 2) {
        const __m256i g = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(),
                                                      reinterpret_cast<const int *>(planes + j),
                                                      offsets, mask, 4);
        const __m256i frames = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(g, split), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(work + j * channels), _mm256_castsi256_si128(frames));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(work + (j + 1) * channels), _mm256_extracti128_si256(frames, 1));
    }
    return j;
}

}  // namespace

int32_t separate_many_vector(const int32_t *work, int16_t *planes, int32_t channels, int32_t n,
                             int shift) {
    if (!simd::has(simd::kAvx2) || channels < 3 || channels > 8) return 0;
    return separate_many_avx2(work, planes, channels, n, shift);
}

int32_t merge_many_wide_vector(const int16_t *planes, int32_t *work, int32_t channels,
                               int32_t n, int shift) {
    if (!simd::has(simd::kAvx2) || channels < 3 || channels > 8) return 0;
    return merge_many_wide_avx2(planes, work, channels, n, shift);
}

int32_t merge_many_vector(const int16_t *planes, int16_t *work, int32_t channels, int32_t n) {
    if (!simd::has(simd::kAvx2) || channels < 3 || channels > 8) return 0;
    return merge_many_avx2(planes, work, channels, n);
}

// Interleaving the two planes puts each pair side by side as int16; unpacking them into
// the high halves of int32 lanes and shifting back by 16 - shift sign-extends and scales.
int32_t merge2_wide_vector(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                           int shift) {
    if (simd::has(simd::kAvx2)) return merge2_wide_avx2(p0, p1, work, n, shift);
    if (!simd::has(simd::kSse2)) return 0;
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

#elif ZU_SIMD_NEON

// Three to eight channels stay with the plain loops on ARM.
int32_t separate_many_vector(const int32_t *, int16_t *, int32_t, int32_t, int) { return 0; }
int32_t merge_many_wide_vector(const int16_t *, int32_t *, int32_t, int32_t, int) { return 0; }
int32_t merge_many_vector(const int16_t *, int16_t *, int32_t, int32_t) { return 0; }

int32_t separate1_vector(const int32_t *work, int16_t *p0, int32_t n, int shift) {
    if (!simd::has(simd::kNeon)) return 0;
    const int32x4_t count = vdupq_n_s32(-shift);  // a negative count shifts right
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int32x4_t a = vshlq_s32(vld1q_s32(work + i), count);
        const int32x4_t b = vshlq_s32(vld1q_s32(work + i + 4), count);
        vst1q_s16(p0 + i, vcombine_s16(vqmovn_s32(a), vqmovn_s32(b)));
    }
    return i;
}

int32_t separate2_vector(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift) {
    if (!simd::has(simd::kNeon)) return 0;
    const int32x4_t count = vdupq_n_s32(-shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int32x4x2_t a = vld2q_s32(work + 2 * i);
        const int32x4x2_t b = vld2q_s32(work + 2 * i + 8);
        vst1q_s16(p0 + i, vcombine_s16(vqmovn_s32(vshlq_s32(a.val[0], count)),
                                       vqmovn_s32(vshlq_s32(b.val[0], count))));
        vst1q_s16(p1 + i, vcombine_s16(vqmovn_s32(vshlq_s32(a.val[1], count)),
                                       vqmovn_s32(vshlq_s32(b.val[1], count))));
    }
    return i;
}

int32_t merge2_wide_vector(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                           int shift) {
    if (!simd::has(simd::kNeon)) return 0;
    const int32x4_t count = vdupq_n_s32(shift);
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        int32x4x2_t w;
        w.val[0] = vshlq_s32(vmovl_s16(vld1_s16(p0 + j)), count);
        w.val[1] = vshlq_s32(vmovl_s16(vld1_s16(p1 + j)), count);
        vst2q_s32(work + 2 * j, w);
    }
    return j;
}

#else

int32_t separate_many_vector(const int32_t *, int16_t *, int32_t, int32_t, int) { return 0; }
int32_t merge_many_wide_vector(const int16_t *, int32_t *, int32_t, int32_t, int) { return 0; }
int32_t merge_many_vector(const int16_t *, int16_t *, int32_t, int32_t) { return 0; }
int32_t separate1_vector(const int32_t *, int16_t *, int32_t, int) { return 0; }
int32_t separate2_vector(const int32_t *, int16_t *, int16_t *, int32_t, int) { return 0; }
int32_t merge2_wide_vector(const int16_t *, const int16_t *, int32_t *, int32_t, int) {
    return 0;
}

#endif

}  // namespace zu::planes
