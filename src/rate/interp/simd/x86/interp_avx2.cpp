// AVX2 main loops of the cubic and linear up-samplers: eight 32-bit lanes, four output
// frames of two channels or eight of one per step (interp_kernels.h and interp_lanes.h say
// why 32-bit lanes are exact), from the lane operations of lanes_avx2.h; and the doubler
// with SSE2.
#include "rate/interp/simd/interp_kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {
namespace {

#include "rate/interp/simd/x86/lanes_avx2.h"

}  // namespace

#include "rate/interp/simd/cubic_entries.inc"
#include "rate/interp/simd/linear_entries.inc"

}  // namespace zu::kernel::avx2

ZU_TARGET_END

// By 2 with SSE2: the midpoint floor((a + b) / 2) in 16-bit lanes as
// (a >> 1) + (b >> 1) + (a & b & 1), then the midpoints and the samples interleaved.
namespace zu::kernel::sse2 {
namespace {

struct Doubler {
    static constexpr int32_t kSamples = 8;
    static void step(const int16_t *a_at, const int16_t *b_at, int32_t channels, int16_t *out) {
        const __m128i one = _mm_set1_epi16(1);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a_at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b_at));
        const __m128i mid = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(a, 1), _mm_srai_epi16(b, 1)),
                                          _mm_and_si128(_mm_and_si128(a, b), one));
        __m128i *o = reinterpret_cast<__m128i *>(out);
        _mm_storeu_si128(o, channels == 1 ? _mm_unpacklo_epi16(mid, b) : _mm_unpacklo_epi32(mid, b));
        _mm_storeu_si128(o + 1, channels == 1 ? _mm_unpackhi_epi16(mid, b) : _mm_unpackhi_epi32(mid, b));
    }
};

#include "rate/interp/simd/up2x_lanes.inc"

}  // namespace

int32_t up2x(const int16_t *x, int32_t channels, int32_t frames, int32_t m, int16_t *out) {
    return up2x_lanes<Doubler>(x, channels, frames, m, out);
}

}  // namespace zu::kernel::sse2

#endif  // ZU_SIMD_X86
