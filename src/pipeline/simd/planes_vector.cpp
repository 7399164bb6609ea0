// Plane split and merge with SSE2 (always there on x86-64; AVX2 for the wide merge when
// present) or NEON. Narrowing uses the
// saturating packs (x86 packssdw, NEON vqmovn), which are sat16 exactly.
#include "pipeline/simd/planes_vector.h"

#include "simd/cpu.h"

#if ZU_SIMD_X86
#include <immintrin.h>
#elif ZU_SIMD_NEON
#include <arm_neon.h>
#endif

namespace zu::planes {

#if ZU_SIMD_X86

namespace {

// Eight int32 samples from w, each shifted right by count and saturated to int16.
inline __m128i narrow8(const int32_t *w, __m128i count) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4));
    // The arithmetic shift rounds toward minus infinity, as >> does in the plain form, and the
    // pack clamps instead of wrapping: 0x00800000 shifted by 8 is 32768 and is stored as 32767.
    // The pack puts a in the low half, so sample order is kept.
    return _mm_packs_epi32(_mm_sra_epi32(a, count), _mm_sra_epi32(b, count));
}

}  // namespace

int32_t separate1_vector(const int32_t *work, int16_t *p0, int32_t n, int shift) {
    // Returning 0 means no sample was done, so the caller's plain loop takes the whole run.
    if (!simd::has(simd::kSse2)) return 0;
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    // Only whole groups of eight are done: n = 20 returns 16 and leaves four samples, and n below
    // 8 returns 0.
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p0 + i), narrow8(work + i, count));
    }
    return i;
}

int32_t separate1_twice_vector(const int32_t *work, int16_t *pairs, int32_t n, int shift) {
    if (!simd::has(simd::kSse2)) return 0;
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Both halves of the group are loaded before either store. With pairs at work, the step at
        // i = 8 reads bytes 32 to 63 and then writes pairs 16 to 31, which are those same bytes,
        // so later groups stay unread and intact.
        const __m128i v = narrow8(work + i, count);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pairs + 2 * i), _mm_unpacklo_epi16(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pairs + 2 * i + 8), _mm_unpackhi_epi16(v, v));
    }
    return i;
}

int32_t double8_down(int16_t *work, int32_t n) {
    // The result here counts samples still to do, the opposite of the other functions, so doing
    // nothing returns n.
    if (!simd::has(simd::kSse2)) return n;
    // Going down keeps unread input intact: for n = 16, group 8 to 15 is written to 16 to 31, then
    // group 0 to 7 to 0 to 15. Going up, the first group would overwrite samples 8 to 15 before
    // they were read. The buffer needs room for 2n samples.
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
    // The float casts only relabel the bits so that the two-source shuffle can be used; no float
    // arithmetic touches the integers.
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w)));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4)));
    // With w0 to w7 loaded, this picks w0, w2, w4, w6, and the next line w1, w3, w5, w7.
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
        // l0 holds frames i to i + 3 and l1 the next four, so packing them in this order keeps the
        // plane in sequence.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p0 + i), _mm_packs_epi32(l0, l1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p1 + i), _mm_packs_epi32(r0, r1));
    }
    return i;
}

namespace {

// With AVX2 the interleaved pairs are sign-extended whole and shifted left.
__attribute__((target("avx2"))) int32_t merge2_wide_avx2(const int16_t *p0, const int16_t *p1,
                                                           int32_t *work, int32_t n, int shift) {
    // These instructions need AVX2 at run time, so the caller checks for it before coming here.
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0 + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + j));
        __m256i *dst = reinterpret_cast<__m256i *>(work + 2 * j);
        // The interleave works on 128-bit registers, so pairs 0 to 3 come out in order before they
        // are widened to eight int32.
        _mm256_storeu_si256(dst, _mm256_sll_epi32(_mm256_cvtepi16_epi32(_mm_unpacklo_epi16(a, b)), count));
        _mm256_storeu_si256(dst + 1, _mm256_sll_epi32(_mm256_cvtepi16_epi32(_mm_unpackhi_epi16(a, b)), count));
    }
    return j;
}

}  // namespace

// Interleaving the two planes puts each pair side by side as int16; unpacking them into
// the high halves of int32 lanes and shifting back by 16 - shift sign-extends and scales.
int32_t merge2_wide_vector(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                           int shift) {
    // Up to seven frames left over by the AVX2 form go straight to the caller's loop, not through
    // the SSE2 loop below.
    if (simd::has(simd::kAvx2)) return merge2_wide_avx2(p0, p1, work, n, shift);
    if (!simd::has(simd::kSse2)) return 0;
    // Shifts 0, 8 and 16 give counts 16, 8 and 0. For shift 8, sample -2 in the high half is
    // -131072, and shifting it right by 8 gives -512, which is -2 * 256.
    const __m128i count = _mm_cvtsi32_si128(16 - shift);
    const __m128i zero = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0 + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + j));
        const __m128i lo = _mm_unpacklo_epi16(a, b);  // pairs 0-3
        const __m128i hi = _mm_unpackhi_epi16(a, b);  // pairs 4-7
        __m128i *dst = reinterpret_cast<__m128i *>(work + 2 * j);
        // Zero is the first operand so that it fills the low half of each lane and the sample
        // lands in the high half, sign bit on top.
        _mm_storeu_si128(dst, _mm_sra_epi32(_mm_unpacklo_epi16(zero, lo), count));
        _mm_storeu_si128(dst + 1, _mm_sra_epi32(_mm_unpackhi_epi16(zero, lo), count));
        _mm_storeu_si128(dst + 2, _mm_sra_epi32(_mm_unpacklo_epi16(zero, hi), count));
        _mm_storeu_si128(dst + 3, _mm_sra_epi32(_mm_unpackhi_epi16(zero, hi), count));
    }
    return j;
}

#elif ZU_SIMD_NEON

namespace {

// Eight int32 samples from w, each shifted by count (negative: right) and saturated to int16.
inline int16x8_t narrow8(const int32_t *w, int32x4_t count) {
    // The shift by a negative count does not round, so it floors as >> does.
    const int32x4_t a = vshlq_s32(vld1q_s32(w), count);
    const int32x4_t b = vshlq_s32(vld1q_s32(w + 4), count);
    return vcombine_s16(vqmovn_s32(a), vqmovn_s32(b));
}

}  // namespace

int32_t separate1_vector(const int32_t *work, int16_t *p0, int32_t n, int shift) {
    if (!simd::has(simd::kNeon)) return 0;
    const int32x4_t count = vdupq_n_s32(-shift);  // a negative count shifts right
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        vst1q_s16(p0 + i, narrow8(work + i, count));
    }
    return i;
}

int32_t separate1_twice_vector(const int32_t *work, int16_t *pairs, int32_t n, int shift) {
    if (!simd::has(simd::kNeon)) return 0;
    const int32x4_t count = vdupq_n_s32(-shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t v = narrow8(work + i, count);
        const int16x8x2_t twice = {{v, v}};
        // Storing v interleaved with itself puts each sample in two neighbouring places. v was
        // fully read beforehand, which is what allows pairs to start at work.
        vst2q_s16(pairs + 2 * i, twice);
    }
    return i;
}

int32_t double8_down(int16_t *work, int32_t n) {
    if (!simd::has(simd::kNeon)) return n;
    // Top group first, since each group's output reaches past its own input into samples that a
    // rising loop would still have to read.
    for (int32_t b = n - 8; b >= 0; b -= 8) {
        const int16x8_t v = vld1q_s16(work + b);
        const int16x8x2_t twice = {{v, v}};
        vst2q_s16(work + 2 * b, twice);
    }
    return 0;
}

int32_t separate2_vector(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift) {
    if (!simd::has(simd::kNeon)) return 0;
    const int32x4_t count = vdupq_n_s32(-shift);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The structure load separates the frames: val[0] takes the even samples and val[1] the
        // odd ones, four frames per load.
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
    // The step here is four frames, not the eight of the x86 form, so n = 6 returns 4; callers
    // must go by the returned count.
    for (; j + 4 <= n; j += 4) {
        int32x4x2_t w;
        // Widening comes before the shift so that no high bits are lost: -32768 shifted by 16 is
        // -2147483648, which still fits in int32.
        w.val[0] = vshlq_s32(vmovl_s16(vld1_s16(p0 + j)), count);
        w.val[1] = vshlq_s32(vmovl_s16(vld1_s16(p1 + j)), count);
        vst2q_s32(work + 2 * j, w);
    }
    return j;
}

#else

// With no vector form, 0 done sends the whole run to the plain loops, while double8_down says the
// same by returning n left to do.
int32_t separate1_vector(const int32_t *, int16_t *, int32_t, int) { return 0; }
int32_t separate1_twice_vector(const int32_t *, int16_t *, int32_t, int) { return 0; }
int32_t double8_down(int16_t *, int32_t n) { return n; }
int32_t separate2_vector(const int32_t *, int16_t *, int16_t *, int32_t, int) { return 0; }
int32_t merge2_wide_vector(const int16_t *, const int16_t *, int32_t *, int32_t, int) {
    return 0;
}

#endif

}  // namespace zu::planes
