// AVX2 main loops of the cubic up-samplers: eight 32-bit lanes, that is four output
// frames of two channels or eight of one channel per step (see interp_lanes.h for why
// 32-bit lanes are exact).
#include "rate/interp/simd/interp_kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

#include "rate/interp/simd/x86/lanes_avx2.h"

// Whole-number factor N, one or two channels: eight or four consecutive segments per step,
// their four points four overlapping loads (no transposition). Output k of every segment
// of the step comes out as one vector; the N vectors interleave into the output order.
template <int32_t C>
int32_t multi(const int16_t *x, int32_t frames, int32_t factor, const CubicPhase *phases,
              int32_t g, int16_t *out) {
    constexpr int32_t kSegments = C == 1 ? 8 : 4;
    for (; g + kSegments <= frames; g += kSegments) {
        const __m256i p0 = _mm256_cvtepi16_epi32(load8(x + C * (g - 3)));
        const __m256i p1 = _mm256_cvtepi16_epi32(load8(x + C * (g - 2)));
        const __m256i p2 = _mm256_cvtepi16_epi32(load8(x + C * (g - 1)));
        const __m256i p3 = _mm256_cvtepi16_epi32(load8(x + C * g));
        const CubicCoeffs<V> seg = cubic_coeffs<V>(p0, p1, p2, p3);
        __m128i r[ZU_PHASE_TABLE_SIZE];
        r[0] = load8(x + C * (g - 2));  // phase 0: the segment's first point itself
        for (int32_t k = 1; k < factor; ++k) {
            const __m256i y = cubic_at<V>(seg, _mm256_set1_epi32(phases[k].t_q10),
                                          _mm256_set1_epi32(phases[k].t2_q10));
            r[k] = pack8(y);
        }
        __m128i *o = reinterpret_cast<__m128i *>(out);
        if (factor == 2) {
            _mm_storeu_si128(o, C == 1 ? _mm_unpacklo_epi16(r[0], r[1]) : _mm_unpacklo_epi32(r[0], r[1]));
            _mm_storeu_si128(o + 1, C == 1 ? _mm_unpackhi_epi16(r[0], r[1]) : _mm_unpackhi_epi32(r[0], r[1]));
        } else if (factor == 4 && C == 1) {
            const __m128i a = _mm_unpacklo_epi16(r[0], r[1]), b = _mm_unpackhi_epi16(r[0], r[1]);
            const __m128i c = _mm_unpacklo_epi16(r[2], r[3]), d = _mm_unpackhi_epi16(r[2], r[3]);
            _mm_storeu_si128(o, _mm_unpacklo_epi32(a, c));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(a, c));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(b, d));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(b, d));
        } else if (factor == 4) {
            const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpackhi_epi32(r[0], r[1]);
            const __m128i c = _mm_unpacklo_epi32(r[2], r[3]), d = _mm_unpackhi_epi32(r[2], r[3]);
            _mm_storeu_si128(o, _mm_unpacklo_epi64(a, c));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi64(a, c));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi64(b, d));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi64(b, d));
        } else {
            int16_t v[ZU_PHASE_TABLE_SIZE][8];
            for (int32_t k = 0; k < factor; ++k) _mm_storeu_si128(reinterpret_cast<__m128i *>(v[k]), r[k]);
            interleave_phases<C, kSegments>(v, factor, out);
        }
        out += kSegments * factor * C;
    }
    return g;
}

}  // namespace

#include "rate/interp/simd/cubic_entries.inc"

}  // namespace zu::kernel::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
