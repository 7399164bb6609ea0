// Choosing the widest vector form of the cubic main loops the processor has.
#include "rate/simd/cubic_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {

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

}  // namespace zu::kernel
