// Choosing the widest vector form of the cubic main loops the processor has.
#include "rate/interp/simd/cubic_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {

// Tests from the widest set down, so a processor with both AVX2 and SSE4.1 takes the AVX2 loop. If
// no test succeeds, grid and out keep their values and the plain loop starts at the same output.
void cubic_fractional_vector(const int16_t *x, int32_t channels, int32_t frames,
                             interp::FracGrid &grid, int16_t *&out) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) {
        avx2::cubic_fractional(x, channels, frames, grid, out);
    } else if (simd::has(simd::kSse41)) {
        sse41::cubic_fractional(x, channels, frames, grid, out);
    }
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) {
        neon::cubic_fractional(x, channels, frames, grid, out);
    }
#else
    (void)x, (void)channels, (void)frames, (void)grid, (void)out;
#endif
}

int32_t cubic_multi_vector(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                           const CubicPhase *phases, int32_t first, int16_t *out) {
#if ZU_SIMD_X86
    // There is no SSE4.1 form here, unlike the fractional loop: without AVX2 the call falls
    // through and returns first, leaving every segment to the plain loop.
    if (simd::has(simd::kAvx2)) return avx2::cubic_multi(x, channels, frames, factor, phases, first, out);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::cubic_multi(x, channels, frames, factor, phases, first, out);
#endif
    (void)x, (void)channels, (void)frames, (void)factor, (void)phases, (void)out;
    return first;
}

}  // namespace zu::kernel
