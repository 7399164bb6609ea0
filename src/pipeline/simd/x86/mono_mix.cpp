// Mono mix on x86-64, AVX2 and SSE4.1. pmuldq forms the exact 64-bit product of v and a
// gain in the even 32-bit lanes (the odd lanes after a shift by 32); shifting it right by
// 23 - s is floor(x gain / 2^23) with x = v << s, and a logical shift leaves the same low
// 32 bits as the arithmetic one for shifts up to 32. The low halves of the two terms add in
// 32 bits, then the arithmetic shift by s and the saturating pack (sat16 exactly). Gains
// that are powers of two take 32-bit shifts for the terms instead of the products.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

struct Lanes {
    __m256i g0, g1;
    __m128i down, shift;  // 23 - s and s
    __m128i down0, down1; // the shift form's term shifts

    explicit Lanes(const MonoGains &m)
        : g0(_mm256_set1_epi32(m.g0_q23)), g1(_mm256_set1_epi32(m.g1_q23)),
          down(_mm_cvtsi32_si128(23 - m.shift)), shift(_mm_cvtsi32_si128(m.shift)),
          down0(_mm_cvtsi32_si128(m.down0)), down1(_mm_cvtsi32_si128(m.down1)) {}

    // The two terms of the even lanes of v, added in the low halves of the 64-bit lanes.
    __m256i terms(__m256i v) const {
        return _mm256_add_epi32(_mm256_srl_epi64(_mm256_mul_epi32(v, g0), down),
                                _mm256_srl_epi64(_mm256_mul_epi32(v, g1), down));
    }
    // Eight samples (int32 lanes holding 16-bit values) -> eight shifted sums.
    __m256i mix(__m256i v) const {
        const __m256i even = terms(v);
        const __m256i odd = terms(_mm256_srli_epi64(v, 32));
        return _mm256_sra_epi32(_mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA), shift);
    }
    // The same for gains that are powers of two: x = v << s, terms x >> down0, x >> down1.
    __m256i mix_shifts(__m256i v) const {
        const __m256i x = _mm256_sll_epi32(v, shift);
        return _mm256_sra_epi32(_mm256_add_epi32(_mm256_sra_epi32(x, down0), _mm256_sra_epi32(x, down1)), shift);
    }
    // Sixteen results as int16, in order.
    __m256i pack(__m256i a, __m256i b) const {
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    }
    // int32 samples at the input width -> their 16-bit values, sat16(x >> s).
    __m256i narrowed(const int32_t *x) const {
        const __m256i t = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x)), shift);
        return _mm256_max_epi32(_mm256_min_epi32(t, _mm256_set1_epi32(32767)), _mm256_set1_epi32(-32768));
    }
};

template <bool Shifts>
int32_t plane_run(const Lanes &lanes, const int16_t *v, int32_t n, int16_t *out) {
    const auto mix = [&](__m256i s) { return Shifts ? lanes.mix_shifts(s) : lanes.mix(s); };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + i));
        const __m256i a = mix(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(s)));
        const __m256i b = mix(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(s, 1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), lanes.pack(a, b));
    }
    return i;
}

// Over the same memory, each step reads its 64 bytes before writing 32 bytes at half the
// offset, which never reaches samples still to be read.
template <bool Shifts>
int32_t wide_run(const Lanes &lanes, const int32_t *x, int32_t n, int16_t *out) {
    const auto mix = [&](__m256i s) { return Shifts ? lanes.mix_shifts(s) : lanes.mix(s); };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i a = mix(lanes.narrowed(x + i));
        const __m256i b = mix(lanes.narrowed(x + i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), lanes.pack(a, b));
    }
    return i;
}

// 16-bit input with both term shifts at least 1: sixteen samples per vector.
int32_t plane_halves(const Lanes &l, const int16_t *v, int32_t n, int16_t *out) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + i));
        const __m256i y = _mm256_add_epi16(_mm256_sra_epi16(s, l.down0), _mm256_sra_epi16(s, l.down1));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), y);
    }
    return i;
}

// The same from int32 samples: the saturating pack is the narrowing (s = 0).
int32_t wide_halves(const Lanes &l, const int32_t *x, int32_t n, int16_t *out) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i + 8));
        const __m256i s = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i y = _mm256_add_epi16(_mm256_sra_epi16(s, l.down0), _mm256_sra_epi16(s, l.down1));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), y);
    }
    return i;
}

}  // namespace

#include "pipeline/simd/mono_mix_entries.inc"

}  // namespace zu::kernel::avx2

ZU_TARGET_END

ZU_TARGET_BEGIN_SSE41

namespace zu::kernel::sse41 {
namespace {

struct Lanes {
    __m128i g0, g1, down, shift, down0, down1;

    explicit Lanes(const MonoGains &m)
        : g0(_mm_set1_epi32(m.g0_q23)), g1(_mm_set1_epi32(m.g1_q23)),
          down(_mm_cvtsi32_si128(23 - m.shift)), shift(_mm_cvtsi32_si128(m.shift)),
          down0(_mm_cvtsi32_si128(m.down0)), down1(_mm_cvtsi32_si128(m.down1)) {}

    __m128i terms(__m128i v) const {
        return _mm_add_epi32(_mm_srl_epi64(_mm_mul_epi32(v, g0), down),
                             _mm_srl_epi64(_mm_mul_epi32(v, g1), down));
    }
    __m128i mix(__m128i v) const {
        const __m128i even = terms(v);
        const __m128i odd = terms(_mm_srli_epi64(v, 32));
        return _mm_sra_epi32(_mm_blend_epi16(even, _mm_slli_epi64(odd, 32), 0xCC), shift);
    }
    __m128i mix_shifts(__m128i v) const {
        const __m128i x = _mm_sll_epi32(v, shift);
        return _mm_sra_epi32(_mm_add_epi32(_mm_sra_epi32(x, down0), _mm_sra_epi32(x, down1)), shift);
    }
    __m128i narrowed(const int32_t *x) const {
        const __m128i t = _mm_sra_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x)), shift);
        return _mm_max_epi32(_mm_min_epi32(t, _mm_set1_epi32(32767)), _mm_set1_epi32(-32768));
    }
};

template <bool Shifts>
int32_t plane_run(const Lanes &lanes, const int16_t *v, int32_t n, int16_t *out) {
    const auto mix = [&](__m128i s) { return Shifts ? lanes.mix_shifts(s) : lanes.mix(s); };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i));
        const __m128i a = mix(_mm_cvtepi16_epi32(s));
        const __m128i b = mix(_mm_cvtepi16_epi32(_mm_unpackhi_epi64(s, s)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packs_epi32(a, b));
    }
    return i;
}

template <bool Shifts>
int32_t wide_run(const Lanes &lanes, const int32_t *x, int32_t n, int16_t *out) {
    const auto mix = [&](__m128i s) { return Shifts ? lanes.mix_shifts(s) : lanes.mix(s); };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = mix(lanes.narrowed(x + i));
        const __m128i b = mix(lanes.narrowed(x + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packs_epi32(a, b));
    }
    return i;
}

int32_t plane_halves(const Lanes &l, const int16_t *v, int32_t n, int16_t *out) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i));
        const __m128i y = _mm_add_epi16(_mm_sra_epi16(s, l.down0), _mm_sra_epi16(s, l.down1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), y);
    }
    return i;
}

int32_t wide_halves(const Lanes &l, const int32_t *x, int32_t n, int16_t *out) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i + 4));
        const __m128i s = _mm_packs_epi32(a, b);
        const __m128i y = _mm_add_epi16(_mm_sra_epi16(s, l.down0), _mm_sra_epi16(s, l.down1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), y);
    }
    return i;
}

}  // namespace

#include "pipeline/simd/mono_mix_entries.inc"

}  // namespace zu::kernel::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
