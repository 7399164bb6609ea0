// Short unaligned loads of 16-bit samples into the low end of a 128-bit register (the rest
// zero): two, four or eight samples. SSE2 instructions, shared by the AVX2 and SSE4.1 lane
// headers; included by them inside an unnamed namespace, after <immintrin.h>.
#ifndef ZU_RATE_SIMD_LOADS_X86_H
#define ZU_RATE_SIMD_LOADS_X86_H

inline __m128i load2(const int16_t *p) {
    int32_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}
inline __m128i load4(const int16_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

#endif
