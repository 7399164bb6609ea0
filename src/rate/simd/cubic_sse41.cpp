// SSE4.1 main loops of the cubic up-samplers: four 32-bit lanes, that is two output
// frames of two channels or four of one channel per step (see cubic_lanes.h for why
// 32-bit lanes are exact).
#include "rate/simd/cubic_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

// Produces fractional-ratio outputs two stereo frames or four mono samples at a time, for
// processors where cubic_fractional_vector finds SSE4.1 but not AVX2. The loops look ahead on a
// copy of the grid, bring equal points of the outputs together, and evaluate them through the
// shared cubic in eval. The grid and output pointer move in step, so the plain loop can carry on
// from them.
ZU_TARGET_BEGIN_SSE41

namespace zu::kernel::sse41 {
namespace {

struct V {
    using T = __m128i;
    static T add(T a, T b) { return _mm_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi32(a, b); }
    static T mul(T a, T b) { return _mm_mullo_epi32(a, b); }
    static T sra1(T a) { return _mm_srai_epi32(a, 1); }
    static T round10(T a) { return _mm_srai_epi32(_mm_add_epi32(a, _mm_set1_epi32(512)), 10); }
};

#include "rate/simd/cubic_lanes.h"

// Returns 32-bit lanes that may lie outside the 16-bit range; the callers saturate them when
// packing.
inline __m128i eval(__m128i p0, __m128i p1, __m128i p2, __m128i p3, __m128i t) {
    return cubic_lanes<V>(p0, p1, p2, p3, t, V::round10(V::mul(t, t)));
}

inline __m128i load4(const int16_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// Two channels, two outputs: each output's four frames are one 16-byte load.
void fractional_c2(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    for (;;) {
        interp::FracGrid g = grid;
        const int32_t i0 = g.index, t0 = g.phase_q10;
        g.advance();
        const int32_t i1 = g.index, t1 = g.phase_q10;
        // The second output decides for both. On a break the caller's grid has not moved, even if
        // the first output would have fitted.
        if (i1 >= frames) break;
        // This second advance puts the copy on the output after the pair, which is where the
        // committed grid must stand.
        g.advance();
        grid = g;
        const __m128i a = load8(x + 2 * (i0 - 3)), b = load8(x + 2 * (i1 - 3));
        const __m128i lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
        // The widening reads the low four samples, so the byte shift by 8 first brings the upper
        // half, points 1 or 3, down.
        const __m128i p0 = _mm_cvtepi16_epi32(lo), p1 = _mm_cvtepi16_epi32(_mm_srli_si128(lo, 8));
        const __m128i p2 = _mm_cvtepi16_epi32(hi), p3 = _mm_cvtepi16_epi32(_mm_srli_si128(hi, 8));
        const __m128i y = eval(p0, p1, p2, p3, _mm_setr_epi32(t0, t0, t1, t1));
        // Four results fill half a register; packing y with itself and storing the low 8 bytes
        // writes exactly two frames and nothing beyond them.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(y, y));
        out += 4;
    }
}

// One channel, four outputs: four 8-byte loads of four samples, transposed.
void fractional_c1(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    for (;;) {
        interp::FracGrid g = grid;
        int32_t idx[4], ph[4];
        for (int k = 0; k < 4; ++k) {
            idx[k] = g.index;
            ph[k] = g.phase_q10;
            g.advance();
        }
        // Indices 7, 8, 9, 10 with frames = 10 end the loop with none of the four made, as a step
        // is whole or not taken.
        if (idx[3] >= frames) break;
        grid = g;
        // The 16-bit and then 32-bit unpacks turn four runs of samples into four points: lo holds
        // point 0 of all four outputs, then point 1, and hi holds points 2 and 3.
        const __m128i ab = _mm_unpacklo_epi16(load4(x + idx[0] - 3), load4(x + idx[1] - 3));
        const __m128i cd = _mm_unpacklo_epi16(load4(x + idx[2] - 3), load4(x + idx[3] - 3));
        const __m128i lo = _mm_unpacklo_epi32(ab, cd), hi = _mm_unpackhi_epi32(ab, cd);
        const __m128i p0 = _mm_cvtepi16_epi32(lo), p1 = _mm_cvtepi16_epi32(_mm_srli_si128(lo, 8));
        const __m128i p2 = _mm_cvtepi16_epi32(hi), p3 = _mm_cvtepi16_epi32(_mm_srli_si128(hi, 8));
        const __m128i y = eval(p0, p1, p2, p3, _mm_setr_epi32(ph[0], ph[1], ph[2], ph[3]));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(y, y));
        out += 4;
    }
}

}  // namespace

void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out) {
    // Other channel counts leave both grid and out as they were.
    if (channels == 2) {
        fractional_c2(x, frames, grid, out);
    } else if (channels == 1) {
        fractional_c1(x, frames, grid, out);
    }
}

}  // namespace zu::kernel::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
