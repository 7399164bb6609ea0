// SSE4.1 main loops of the continuous converter: the up-samplers in four 32-bit lanes (two
// output frames of two channels or four of one), the down-sampler's dot products with
// pmaddwd, eight 16-bit products per instruction (interp_lanes.h says why 32-bit lanes
// are exact for the interpolators, continuous.h why the dot products' 32-bit sums are;
// integer sums are the same in any order).
#include "rate/continuous/simd/continuous_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstring>

ZU_TARGET_BEGIN_SSE41

namespace zu::cont::sse41 {
namespace {

#include "rate/interp/simd/x86/lanes_sse41.h"

// ---- Down-sampling: 16-bit tap parts times samples with pmaddwd, 32-bit lane sums
// (continuous.h bounds them and says how they combine).

// (sum_hi + (sum_lo >> 8) + 2^13) >> 14 in 32-bit lanes, saturated to 16 bits.
inline __m128i combine(__m128i sum_hi, __m128i sum_lo) {
    const __m128i q = _mm_add_epi32(sum_hi, _mm_srai_epi32(sum_lo, kTapShift));
    const __m128i y = _mm_srai_epi32(_mm_add_epi32(q, _mm_set1_epi32(kHalfUnit)), kTapFraction - kTapShift);
    return _mm_packs_epi32(y, y);
}

// The lanes of the one-channel loop (down_lanes.h): pmaddwd products in four 32-bit sums.
struct D {
    using Sum = __m128i;
    using S8 = __m128i;
    using S4 = __m128i;
    static Sum zero() { return _mm_setzero_si128(); }
    static S8 load8(const int16_t *p) { return ::zu::cont::sse41::load8(p); }
    static S4 load4(const int16_t *p) { return ::zu::cont::sse41::load4(p); }
    static Sum dot8(Sum acc, S8 s, S8 t) { return _mm_add_epi32(acc, _mm_madd_epi16(s, t)); }
    static Sum dot4(Sum acc, S4 s, S4 t) { return _mm_add_epi32(acc, _mm_madd_epi16(s, t)); }
    static int16_t finish(Sum hi, Sum lo) {
        const __m128i sums = _mm_hadd_epi32(_mm_hadd_epi32(hi, lo), _mm_setzero_si128());  // hi lo
        return static_cast<int16_t>(_mm_extract_epi16(combine(sums, _mm_srli_si128(sums, 4)), 0));
    }
};

#include "rate/continuous/simd/down_lanes.h"

template <int32_t kTaps>
void down_c1(const PolyphaseRun &run, FramePhase &at, int16_t *&out) {
    down_c1_lanes<D, kTaps>(run, at, out);
}

// Four frames of two channels per step, put in the order L0 L1 L2 L3 R0 R1 R2 R3 against
// the rows' second copy, t0 t1 t2 t3 t0 t1 t2 t3 (continuous.h): left sums in lanes 0 and
// 1, right in 2 and 3. kTaps: the row length when it is known at compile time (the loops
// then unroll), or 0.
template <int32_t kTaps>
void down_c2(const PolyphaseRun &ref, FramePhase &at_ref, int16_t *&out_ref) {
    if (ref.stereo == nullptr) {
        return;  // the plain loop does them
    }
    // Local copies (see in_groups in interp/simd/interp_lanes.h); the taps are whole groups of four.
    const PolyphaseRun run = ref;
    FramePhase at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    const __m128i order = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    for (; at.n < run.limit; at.advance(run), out += 2) {
        const int16_t *hi = twice_row(run.stereo, T, at.k), *lo = hi + 2 * T;
        const int16_t *x = run.x + 2 * (at.n - run.offset);
        __m128i sum_hi = _mm_setzero_si128(), sum_lo = _mm_setzero_si128();
        for (int32_t j = 0; j < 2 * T; j += 8) {
            const __m128i s = _mm_shuffle_epi8(load8(x + j), order);
            sum_hi = _mm_add_epi32(sum_hi, _mm_madd_epi16(s, load8(hi + j)));
            sum_lo = _mm_add_epi32(sum_lo, _mm_madd_epi16(s, load8(lo + j)));
        }
        const __m128i h2 = _mm_hadd_epi32(sum_hi, sum_hi);  // hL hR
        const __m128i l2 = _mm_hadd_epi32(sum_lo, sum_lo);  // lL lR
        const int32_t packed = _mm_cvtsi128_si32(combine(h2, l2));
        std::memcpy(out, &packed, sizeof packed);
    }
    at_ref = at;
    out_ref = out;
}

}  // namespace

#include "rate/continuous/simd/up_entries.inc"
#include "rate/continuous/simd/down_entries.inc"

}  // namespace zu::cont::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
