// Mono mix on x86-64, AVX2 and SSE4.1: the lanes of each for the loops of
// mono_mix_loops.inc. pmuldq forms the exact 64-bit product of v and a gain in the even
// 32-bit lanes (the odd lanes after a shift by 32); shifting it right by 23 - s is
// floor(x gain / 2^23) with x = v << s, and a logical shift leaves the same low 32 bits as
// the arithmetic one for shifts up to 32. The low halves of the two terms add in 32 bits,
// then the arithmetic shift by s and the saturating pack (sat16 exactly). Gains that are
// powers of two take 32-bit shifts for the terms instead of the products.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

struct Lanes {
    static constexpr int32_t kStep = 16;
    __m256i g0, g1;
    __m128i down, shift;  // 23 - s and s
    __m128i down0, down1; // the shift form's term shifts

    explicit Lanes(const MonoGains &m)
        : g0(_mm256_set1_epi32(m.g0_q23)), g1(_mm256_set1_epi32(m.g1_q23)),
          down(_mm_cvtsi32_si128(23 - m.shift)), shift(_mm_cvtsi32_si128(m.shift)),
          down0(_mm_cvtsi32_si128(m.down0)), down1(_mm_cvtsi32_si128(m.down1)) {}

    static __m256i load16(const int16_t *v) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v)); }
    static __m256i load32(const int32_t *x) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x)); }
    static void store16(int16_t *out, __m256i y) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), y); }
    static __m256i low32(__m256i s) { return _mm256_cvtepi16_epi32(_mm256_castsi256_si128(s)); }
    static __m256i high32(__m256i s) { return _mm256_cvtepi16_epi32(_mm256_extracti128_si256(s, 1)); }
    static __m256i pack(__m256i a, __m256i b) {
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    }
    __m256i narrowed(__m256i x) const {
        const __m256i t = _mm256_sra_epi32(x, shift);
        return _mm256_max_epi32(_mm256_min_epi32(t, _mm256_set1_epi32(32767)), _mm256_set1_epi32(-32768));
    }
    // The two terms of the even lanes of v, added in the low halves of the 64-bit lanes.
    __m256i terms(__m256i v) const {
        return _mm256_add_epi32(_mm256_srl_epi64(_mm256_mul_epi32(v, g0), down),
                                _mm256_srl_epi64(_mm256_mul_epi32(v, g1), down));
    }
    __m256i mix(__m256i v) const {
        const __m256i odd = _mm256_slli_epi64(terms(_mm256_srli_epi64(v, 32)), 32);
        return _mm256_sra_epi32(_mm256_blend_epi32(terms(v), odd, 0xAA), shift);
    }
    __m256i mix_shifts(__m256i v) const {
        const __m256i x = _mm256_sll_epi32(v, shift);
        return _mm256_sra_epi32(_mm256_add_epi32(_mm256_sra_epi32(x, down0), _mm256_sra_epi32(x, down1)), shift);
    }
    __m256i mix_halves(__m256i s) const {
        return _mm256_add_epi16(_mm256_sra_epi16(s, down0), _mm256_sra_epi16(s, down1));
    }
};

}  // namespace

#include "pipeline/simd/mono_mix_loops.inc"

}  // namespace zu::kernel::avx2

ZU_TARGET_END

ZU_TARGET_BEGIN_SSE41

namespace zu::kernel::sse41 {
namespace {

struct Lanes {
    static constexpr int32_t kStep = 8;
    __m128i g0, g1, down, shift, down0, down1;

    explicit Lanes(const MonoGains &m)
        : g0(_mm_set1_epi32(m.g0_q23)), g1(_mm_set1_epi32(m.g1_q23)),
          down(_mm_cvtsi32_si128(23 - m.shift)), shift(_mm_cvtsi32_si128(m.shift)),
          down0(_mm_cvtsi32_si128(m.down0)), down1(_mm_cvtsi32_si128(m.down1)) {}

    static __m128i load16(const int16_t *v) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(v)); }
    static __m128i load32(const int32_t *x) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(x)); }
    static void store16(int16_t *out, __m128i y) { _mm_storeu_si128(reinterpret_cast<__m128i *>(out), y); }
    static __m128i low32(__m128i s) { return _mm_cvtepi16_epi32(s); }
    static __m128i high32(__m128i s) { return _mm_cvtepi16_epi32(_mm_unpackhi_epi64(s, s)); }
    static __m128i pack(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
    __m128i narrowed(__m128i x) const {
        const __m128i t = _mm_sra_epi32(x, shift);
        return _mm_max_epi32(_mm_min_epi32(t, _mm_set1_epi32(32767)), _mm_set1_epi32(-32768));
    }
    __m128i terms(__m128i v) const {
        return _mm_add_epi32(_mm_srl_epi64(_mm_mul_epi32(v, g0), down),
                             _mm_srl_epi64(_mm_mul_epi32(v, g1), down));
    }
    __m128i mix(__m128i v) const {
        const __m128i odd = _mm_slli_epi64(terms(_mm_srli_epi64(v, 32)), 32);
        return _mm_sra_epi32(_mm_blend_epi16(terms(v), odd, 0xCC), shift);
    }
    __m128i mix_shifts(__m128i v) const {
        const __m128i x = _mm_sll_epi32(v, shift);
        return _mm_sra_epi32(_mm_add_epi32(_mm_sra_epi32(x, down0), _mm_sra_epi32(x, down1)), shift);
    }
    __m128i mix_halves(__m128i s) const {
        return _mm_add_epi16(_mm_sra_epi16(s, down0), _mm_sra_epi16(s, down1));
    }
};

}  // namespace

#include "pipeline/simd/mono_mix_loops.inc"

}  // namespace zu::kernel::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
