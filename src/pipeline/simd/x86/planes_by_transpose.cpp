// Plane split and merge for three to eight channels with AVX2: eight frames at a time pass
// through an 8 x 8 transpose (planes missing from a count below eight are zero rows and
// their lanes are not kept). Frame rows are stored whole, in frame order, so a row's spare
// lanes run into the next frame and are overwritten by its row; the loops stop while the
// last row of a step still ends within the frames, and the plain loops of planes.cpp do
// the rest. Narrowing uses the saturating packs, sat16 exactly.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"
#include "zuResample/zuResample.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_AVX2

namespace zu::planes::avx2 {
namespace {

// The first two steps of an 8 x 8 transpose: pairs of rows interleaved by element, then
// the results interleaved by pairs of elements. Ops gives both interleaves of a row type.
template <typename Ops, typename T>
inline void interleave_twice(const T (&r)[8], T (&u)[8]) {
    T t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = Ops::lo1(r[i], r[i + 1]);
        t[i + 1] = Ops::hi1(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = Ops::lo2(t[i], t[i + 2]);
        u[i + 1] = Ops::hi2(t[i], t[i + 2]);
        u[i + 2] = Ops::lo2(t[i + 1], t[i + 3]);
        u[i + 3] = Ops::hi2(t[i + 1], t[i + 3]);
    }
}

// Rows of eight 32-bit lanes (two 128-bit halves, each interleaved on its own).
struct Ops32 {
    static __m256i lo1(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
    static __m256i hi1(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
    static __m256i lo2(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
    static __m256i hi2(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
};

// Rows of eight int16.
struct Ops16 {
    static __m128i lo1(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
    static __m128i hi1(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
    static __m128i lo2(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
    static __m128i hi2(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
};

// Rows r[0..7] of eight 32-bit lanes become columns: r[k] lane j <- old r[j] lane k. The
// last step joins the 128-bit halves.
inline void transpose8(__m256i (&r)[8]) {
    __m256i u[8];
    interleave_twice<Ops32>(r, u);
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// Rows p[0..7] of eight int16 become columns (frames); the last step interleaves by
// 64-bit halves.
inline void transpose8(__m128i (&p)[8]) {
    __m128i b[8];
    interleave_twice<Ops16>(p, b);
    for (int i = 0; i < 4; ++i) {
        p[2 * i] = _mm_unpacklo_epi64(b[i], b[i + 4]);
        p[2 * i + 1] = _mm_unpackhi_epi64(b[i], b[i + 4]);
    }
}

// Eight plane rows of frames j .. j + 7, zero beyond the channel count.
inline void load_planes(const int16_t *planes, int32_t channels, int32_t j, __m128i (&p)[8]) {
    for (int32_t c = 0; c < 8; ++c) {
        p[c] = c < channels ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes + c * ZU_PLANE_SAMPLES + j))
                            : _mm_setzero_si128();
    }
}

// While frame i + 7's row of eight lanes ends within the n frames.
inline bool room_for_step(int32_t i, int32_t channels, int32_t n) {
    return (i + 7) * channels + 8 <= n * channels;
}

}  // namespace

int32_t separate_many(const int32_t *work, int16_t *planes, int32_t channels, int32_t n,
                      int shift) {
    if (channels < 3 || channels > 8) return 0;
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    for (; room_for_step(i, channels, n); i += 8) {
        __m256i r[8];
        for (int32_t f = 0; f < 8; ++f) {
            r[f] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(work + (i + f) * channels));
        }
        transpose8(r);
        for (int32_t c = 0; c < channels; ++c) {
            const __m256i v = _mm256_sra_epi32(r[c], count);
            const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(planes + c * ZU_PLANE_SAMPLES + i), packed);
        }
    }
    return i;
}

namespace {

// One frame's row of the transposed planes into work: widened to int32 and shifted, or as
// int16.
inline void store_row(int32_t *frame, __m128i row, __m128i count) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(frame), _mm256_sll_epi32(_mm256_cvtepi16_epi32(row), count));
}
inline void store_row(int16_t *frame, __m128i row, __m128i) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(frame), row);
}

template <typename T>
int32_t merge_rows(const int16_t *planes, T *work, int32_t channels, int32_t n, int shift) {
    if (channels < 3 || channels > 8) return 0;
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t j = 0;
    for (; room_for_step(j, channels, n); j += 8) {
        __m128i p[8];
        load_planes(planes, channels, j, p);
        transpose8(p);
        for (int32_t f = 0; f < 8; ++f) store_row(work + (j + f) * channels, p[f], count);
    }
    return j;
}

}  // namespace

int32_t merge_many_wide(const int16_t *planes, int32_t *work, int32_t channels, int32_t n,
                        int shift) {
    return merge_rows(planes, work, channels, n, shift);
}

int32_t merge_many(const int16_t *planes, int16_t *work, int32_t channels, int32_t n) {
    return merge_rows(planes, work, channels, n, 0);
}

}  // namespace zu::planes::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
