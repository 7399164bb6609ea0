// Choosing the vector forms of the linear up-samplers.
#include "rate/interp/simd/linear_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {

// Runs a linear up-sampler's vector loop when the build has one and the processor reports support
// at run time; otherwise all the work stays with the plain loop. Progress comes back through grid
// and out here, and as the return value in the other two.
void linear_fractional_vector(const int16_t *x, int32_t channels, int32_t frames,
                              interp::FracGrid &grid, int16_t *&out) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) avx2::linear_fractional(x, channels, frames, grid, out);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) neon::linear_fractional(x, channels, frames, grid, out);
#else
    (void)x, (void)channels, (void)frames, (void)grid, (void)out;
#endif
}

int32_t linear_multi_vector(const int16_t *x, int32_t channels, int32_t frames, int32_t factor,
                            const int32_t *phases_q10, int32_t first, int16_t *out) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) return avx2::linear_multi(x, channels, frames, factor, phases_q10, first, out);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::linear_multi(x, channels, frames, factor, phases_q10, first, out);
#endif
    (void)x, (void)channels, (void)frames, (void)factor, (void)phases_q10, (void)out;
    // No interval done, so the plain loop starts at first. Since out is a copy, a result j means
    // the caller must itself skip (j - first) * factor output frames.
    return first;
}

int32_t up2x_vector(const int16_t *x, int32_t channels, int32_t frames, int32_t first,
                    int16_t *out) {
#if ZU_SIMD_X86
    // SSE2 is enough here because the midpoint is computed in 16-bit lanes.
    if (simd::has(simd::kSse2)) return sse2::up2x(x, channels, frames, first, out);
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return neon::up2x(x, channels, frames, first, out);
#endif
    (void)x, (void)channels, (void)frames, (void)out;
    return first;
}

}  // namespace zu::kernel
