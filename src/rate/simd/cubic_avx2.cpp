// AVX2 main loops of the cubic up-samplers: eight 32-bit lanes, that is four output
// frames of two channels or eight of one channel per step (see cubic_lanes.h for why
// 32-bit lanes are exact).
#include "rate/simd/cubic_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

// Evaluates a cubic through four neighbouring frames for each output and leaves whatever does not
// fill a whole vector step to the caller. For fractional ratios, a loop chosen by channel count
// tries a step on a copy of the grid, gathers and transposes the points, and has finish evaluate,
// saturate and store them. For whole-number factors, one set of segment coefficients serves all
// phases of the step. Fractional work arrives from cubic_fractional_vector, which checks for AVX2
// first.
ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

struct V {
    using T = __m256i;
    static T add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T mul(T a, T b) { return _mm256_mullo_epi32(a, b); }
    // The shift must be arithmetic: -3 becomes -2, rounding down as the scalar >> does, whereas a
    // division would give -1.
    static T sra1(T a) { return _mm256_srai_epi32(a, 1); }
    // Halves round upwards for either sign: 1536 gives 2 and -1536 gives -1.
    static T round10(T a) { return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(512)), 10); }
};

#include "rate/simd/cubic_lanes.h"

// Eight lanes of points and phases -> eight saturated samples in output order.
inline void finish(__m256i p0, __m256i p1, __m256i p2, __m256i p3, __m256i t, int16_t *out) {
    // The square is itself rounded to Q10 before use, so a phase of 512 gives 256 and 1024 gives
    // 1024.
    const __m256i t2 = V::round10(V::mul(t, t));
    const __m256i y = cubic_lanes<V>(p0, p1, p2, p3, t, t2);
    // The curve can overshoot its points: -32768, 32767, 32767, -32768 at phase 512 gives 40959,
    // which the pack clamps to 32767. Packing the two 128-bit halves keeps the lanes in output
    // order; the 256-bit pack works within each half and would need a permute.
    const __m128i packed =
        _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), packed);
}

inline __m128i load4(const int16_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// Two channels, four outputs: each output's four frames are one 16-byte load; the loads
// are transposed so that lane pair k holds frame k of the four outputs.
void fractional_c2(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    for (;;) {
        // The step is tried on a copy, so a group that does not fit leaves the caller's grid at
        // the first output not yet made.
        interp::FracGrid g = grid;
        int32_t idx[4], ph[4];
        for (int k = 0; k < 4; ++k) {
            idx[k] = g.index;
            ph[k] = g.phase_q10;
            g.advance();
        }
        // Testing the last index covers the group as long as advance() does not move the index
        // back. With frames = 10 and indices 8, 8, 9, 10 the whole group is left over, including
        // the three outputs that would fit.
        if (idx[3] >= frames) break;
        grid = g;
        // Index i is the newest of its four points, so the load covers frames i - 3 to i and ends
        // inside the block; i must be at least 3 to start inside it.
        const __m128i a = load8(x + 2 * (idx[0] - 3)), b = load8(x + 2 * (idx[1] - 3));
        const __m128i c = load8(x + 2 * (idx[2] - 3)), d = load8(x + 2 * (idx[3] - 3));
        // A 32-bit unit is one stereo frame, so both channels move together: ab_lo holds a0 b0 a1
        // b1, and joining it with cd_lo gives a0 b0 c0 d0 for p0.
        const __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
        const __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
        const __m256i p0 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(ab_lo, cd_lo));
        const __m256i p1 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(ab_lo, cd_lo));
        const __m256i p2 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(ab_hi, cd_hi));
        const __m256i p3 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(ab_hi, cd_hi));
        // Each phase appears twice because left and right of an output share it.
        const __m256i t = _mm256_setr_epi32(ph[0], ph[0], ph[1], ph[1], ph[2], ph[2], ph[3], ph[3]);
        finish(p0, p1, p2, p3, t, out);
        out += 8;
    }
}

// One channel, eight outputs: eight 8-byte loads of four samples, transposed.
void fractional_c1(const int16_t *x, int32_t frames, interp::FracGrid &grid, int16_t *&out) {
    for (;;) {
        interp::FracGrid g = grid;
        int32_t idx[8], ph[8];
        for (int k = 0; k < 8; ++k) {
            idx[k] = g.index;
            ph[k] = g.phase_q10;
            g.advance();
        }
        if (idx[7] >= frames) break;
        grid = g;
        __m128i s[8];
        for (int k = 0; k < 8; ++k) s[k] = load4(x + idx[k] - 3);
        // Each load fills just its low four samples, so the low unpack takes them all. After the
        // 32-bit step lo0 holds point 0 of outputs 0 to 3, then their point 1; lo1 holds the same
        // for outputs 4 to 7.
        const __m128i ab = _mm_unpacklo_epi16(s[0], s[1]), cd = _mm_unpacklo_epi16(s[2], s[3]);
        const __m128i ef = _mm_unpacklo_epi16(s[4], s[5]), gh = _mm_unpacklo_epi16(s[6], s[7]);
        const __m128i lo0 = _mm_unpacklo_epi32(ab, cd), hi0 = _mm_unpackhi_epi32(ab, cd);
        const __m128i lo1 = _mm_unpacklo_epi32(ef, gh), hi1 = _mm_unpackhi_epi32(ef, gh);
        const __m256i p0 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(lo0, lo1));
        const __m256i p1 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(lo0, lo1));
        const __m256i p2 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(hi0, hi1));
        const __m256i p3 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(hi0, hi1));
        const __m256i t = _mm256_setr_epi32(ph[0], ph[1], ph[2], ph[3], ph[4], ph[5], ph[6], ph[7]);
        finish(p0, p1, p2, p3, t, out);
        out += 8;
    }
}

// Whole-number factor N, one or two channels: eight or four consecutive segments per step,
// their four points four overlapping loads (no transposition). Output k of every segment
// of the step comes out as one vector; the N vectors interleave into the output order.
template <int32_t C>
int32_t multi(const int16_t *x, int32_t frames, int32_t factor, const CubicPhase *phases,
              int32_t g, int16_t *out) {
    constexpr int32_t kSegments = C == 1 ? 8 : 4;
    // A step reads frames g - 3 to g + kSegments - 1, so the bound keeps the last load inside the
    // block, and the caller must provide the three frames before the first g.
    for (; g + kSegments <= frames; g += kSegments) {
        const __m256i p0 = _mm256_cvtepi16_epi32(load8(x + C * (g - 3)));
        const __m256i p1 = _mm256_cvtepi16_epi32(load8(x + C * (g - 2)));
        const __m256i p2 = _mm256_cvtepi16_epi32(load8(x + C * (g - 1)));
        const __m256i p3 = _mm256_cvtepi16_epi32(load8(x + C * g));
        const CubicCoeffs<V> seg = cubic_coeffs<V>(p0, p1, p2, p3);
        __m128i r[ZU_PHASE_TABLE_SIZE];
        // At t = 0 every term but the base p1 vanishes, so copying is exact and phases[0] is not
        // read.
        r[0] = load8(x + C * (g - 2));  // phase 0: the segment's first point itself
        for (int32_t k = 1; k < factor; ++k) {
            const __m256i y = cubic_at<V>(seg, _mm256_set1_epi32(phases[k].t_q10),
                                          _mm256_set1_epi32(phases[k].t2_q10));
            r[k] = _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
        }
        __m128i *o = reinterpret_cast<__m128i *>(out);
        // r[k] holds output k of successive segments, while the stream needs all outputs of one
        // segment before the next. Mono interleaves 16-bit samples, stereo 32-bit frames.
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
            // Other factors are interleaved one sample at a time. For stereo with factor 3,
            // segment 1, output 2, left channel goes from v[2][2] to out[10]. The factor must not
            // exceed ZU_PHASE_TABLE_SIZE, the size of both r and v.
            int16_t v[ZU_PHASE_TABLE_SIZE][8];
            for (int32_t k = 0; k < factor; ++k) _mm_storeu_si128(reinterpret_cast<__m128i *>(v[k]), r[k]);
            for (int32_t i = 0; i < kSegments; ++i) {
                for (int32_t k = 0; k < factor; ++k) {
                    for (int32_t c = 0; c < C; ++c) out[(i * factor + k) * C + c] = v[k][i * C + c];
                }
            }
        }
        out += kSegments * factor * C;
    }
    // The first segment not done. The output pointer was passed by value, so the caller has to
    // work out its own position: (g - first) * factor * C samples further on.
    return g;
}

}  // namespace

int32_t cubic_multi(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                    const CubicPhase *phases, int32_t first, int16_t *out) {
    if (channels == 1) return multi<1>(x, frames, factor, phases, first, out);
    if (channels == 2) return multi<2>(x, frames, factor, phases, first, out);
    // Returning first unchanged tells the caller that no segment was done.
    return first;
}

void cubic_fractional(const int16_t *x, int32_t channels, int32_t frames,
                      interp::FracGrid &grid, int16_t *&out) {
    if (channels == 2) {
        fractional_c2(x, frames, grid, out);
    } else if (channels == 1) {
        fractional_c1(x, frames, grid, out);
    }
}

}  // namespace zu::kernel::avx2

// Closes the target options opened above the namespace, so functions using AVX2 intrinsics must
// stay before it.
ZU_TARGET_END

#endif  // ZU_SIMD_X86
