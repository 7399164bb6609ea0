// AVX2 main loops of the linear up-samplers: eight 32-bit lanes, four output frames of two
// channels or eight of one per step (see linear_vector.h for why 32-bit lanes are exact).
#include "rate/simd/linear_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstddef>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load4(const int16_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load2(const int16_t *p) {
    int32_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

// a + ((t (b - a) + 512) >> 10) in eight lanes, saturated to eight int16.
inline __m128i lerp(__m128i a16, __m128i b16, __m256i t) {
    const __m256i a = _mm256_cvtepi16_epi32(a16), b = _mm256_cvtepi16_epi32(b16);
    const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(b, a), t);
    const __m256i y = _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_add_epi32(d, _mm256_set1_epi32(512)), 10));
    return _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
}

// The grid's next n outputs: their interval indices and phases; false when the last one
// leaves the block (the grid is then left as it was).
template <std::size_t N>
inline bool next(interp::FracGrid &grid, int32_t frames, int32_t (&idx)[N], int32_t (&ph)[N]) {
    interp::FracGrid g = grid;
    for (std::size_t k = 0; k < N; ++k) {
        idx[k] = g.index;
        ph[k] = g.phase_q10;
        g.advance();
    }
    if (idx[N - 1] >= frames) return false;
    grid = g;
    return true;
}

void fractional_c2(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    int32_t idx[4], ph[4];
    while (next(grid, frames, idx, ph)) {
        // Each output's two frames (left then right end) are one 8-byte load.
        const __m128i lo = _mm_unpacklo_epi32(load4(x + 2 * (idx[0] - 1)), load4(x + 2 * (idx[1] - 1)));
        const __m128i hi = _mm_unpacklo_epi32(load4(x + 2 * (idx[2] - 1)), load4(x + 2 * (idx[3] - 1)));
        const __m128i a = _mm_unpacklo_epi64(lo, hi), b = _mm_unpackhi_epi64(lo, hi);
        const __m256i t = _mm256_setr_epi32(ph[0], ph[0], ph[1], ph[1], ph[2], ph[2], ph[3], ph[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lerp(a, b, t));
        out += 8;
    }
}

void fractional_c1(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    // Each output's two samples are one 4-byte load; the shuffle separates left and right.
    const __m128i split = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    int32_t idx[8], ph[8];
    while (next(grid, frames, idx, ph)) {
        __m128i w[4];
        for (int k = 0; k < 4; ++k) {
            w[k] = _mm_unpacklo_epi32(load2(x + idx[2 * k] - 1), load2(x + idx[2 * k + 1] - 1));
        }
        const __m128i q0 = _mm_shuffle_epi8(_mm_unpacklo_epi64(w[0], w[1]), split);
        const __m128i q1 = _mm_shuffle_epi8(_mm_unpacklo_epi64(w[2], w[3]), split);
        const __m128i a = _mm_unpacklo_epi64(q0, q1), b = _mm_unpackhi_epi64(q0, q1);
        const __m256i t = _mm256_setr_epi32(ph[0], ph[1], ph[2], ph[3], ph[4], ph[5], ph[6], ph[7]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lerp(a, b, t));
        out += 8;
    }
}

// Whole-number factor: eight (one channel) or four (two channels) consecutive intervals per
// step; their ends are two overlapping loads. Output k of every interval is one vector;
// the N vectors interleave into the output order.
template <int32_t C>
int32_t multi(const int16_t *x, int32_t frames, int32_t factor, const int32_t *phases,
              int32_t j, int16_t *out) {
    constexpr int32_t kIntervals = C == 1 ? 8 : 4;
    for (; j + kIntervals <= frames; j += kIntervals) {
        const __m128i a = load8(x + C * (j - 1)), b = load8(x + C * j);
        __m128i r[ZU_PHASE_TABLE_SIZE];
        r[0] = a;
        for (int32_t k = 1; k < factor; ++k) r[k] = lerp(a, b, _mm256_set1_epi32(phases[k]));
        __m128i *o = reinterpret_cast<__m128i *>(out);
        if (factor == 2) {
            _mm_storeu_si128(o, C == 1 ? _mm_unpacklo_epi16(r[0], r[1]) : _mm_unpacklo_epi32(r[0], r[1]));
            _mm_storeu_si128(o + 1, C == 1 ? _mm_unpackhi_epi16(r[0], r[1]) : _mm_unpackhi_epi32(r[0], r[1]));
        } else {
            int16_t v[ZU_PHASE_TABLE_SIZE][8];
            for (int32_t k = 0; k < factor; ++k) _mm_storeu_si128(reinterpret_cast<__m128i *>(v[k]), r[k]);
            for (int32_t i = 0; i < kIntervals; ++i) {
                for (int32_t k = 0; k < factor; ++k) {
                    for (int32_t c = 0; c < C; ++c) out[(i * factor + k) * C + c] = v[k][i * C + c];
                }
            }
        }
        out += kIntervals * factor * C;
    }
    return j;
}

}  // namespace

void linear_fractional(const int16_t *x, int32_t channels, int32_t frames,
                       interp::FracGrid &grid, int16_t *&out) {
    if (channels == 2) {
        fractional_c2(x, frames, grid, out);
    } else if (channels == 1) {
        fractional_c1(x, frames, grid, out);
    }
}

int32_t linear_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                     const int32_t *phases_q10, int32_t first, int16_t *out) {
    if (channels == 1) return multi<1>(x, frames, factor, phases_q10, first, out);
    if (channels == 2) return multi<2>(x, frames, factor, phases_q10, first, out);
    return first;
}

}  // namespace zu::kernel::avx2

ZU_TARGET_END

// By 2 with SSE2: the midpoint floor((a + b) / 2) in 16-bit lanes as
// (a >> 1) + (b >> 1) + (a & b & 1), then the midpoints and the samples interleaved.
namespace zu::kernel::sse2 {

int32_t up2x(const int16_t *x, int32_t channels, int32_t frames, int32_t m, int16_t *out) {
    if (channels != 1 && channels != 2) return m;
    const __m128i one = _mm_set1_epi16(1);
    const int32_t per_step = 8 / channels;  // frames per step
    for (; m + per_step <= frames; m += per_step) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + channels * (m - 1)));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + channels * m));
        const __m128i mid = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(a, 1), _mm_srai_epi16(b, 1)),
                                          _mm_and_si128(_mm_and_si128(a, b), one));
        __m128i *o = reinterpret_cast<__m128i *>(out);
        _mm_storeu_si128(o, channels == 1 ? _mm_unpacklo_epi16(mid, b) : _mm_unpacklo_epi32(mid, b));
        _mm_storeu_si128(o + 1, channels == 1 ? _mm_unpackhi_epi16(mid, b) : _mm_unpackhi_epi32(mid, b));
        out += 16;
    }
    return m;
}

}  // namespace zu::kernel::sse2

#endif  // ZU_SIMD_X86
