// AVX2 main loops of the linear up-samplers: eight 32-bit lanes, four output frames of two
// channels or eight of one per step (see interp_kernels.h for why 32-bit lanes are exact).
#include "rate/interp/simd/interp_kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

#include "rate/interp/simd/x86/lanes_avx2.h"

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
        for (int32_t k = 1; k < factor; ++k) r[k] = lerp8(a, b, _mm256_set1_epi32(phases[k]));
        __m128i *o = reinterpret_cast<__m128i *>(out);
        if (factor == 2) {
            _mm_storeu_si128(o, C == 1 ? _mm_unpacklo_epi16(r[0], r[1]) : _mm_unpacklo_epi32(r[0], r[1]));
            _mm_storeu_si128(o + 1, C == 1 ? _mm_unpackhi_epi16(r[0], r[1]) : _mm_unpackhi_epi32(r[0], r[1]));
        } else {
            int16_t v[ZU_PHASE_TABLE_SIZE][8];
            for (int32_t k = 0; k < factor; ++k) _mm_storeu_si128(reinterpret_cast<__m128i *>(v[k]), r[k]);
            interleave_phases<C, kIntervals>(v, factor, out);
        }
        out += kIntervals * factor * C;
    }
    return j;
}

}  // namespace

#include "rate/interp/simd/linear_entries.inc"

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
