// The plain inner product and the choice of kernel.
#include "rate/hifi/coefficients.h"
#include "rate/hifi/kernel.h"
#include "fixed_point.h"
#include "simd/cpu.h"

namespace zu::hifi {

void frame_plain(const int16_t *x, int32_t chanStride, int32_t channels, const int16_t *row,
                 int32_t stride, int64_t *acc) {
    const int16_t *hi = row;
    const int16_t *lo = row + stride;
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t *xc = x + c * chanStride;
        int64_t sum = 0;
        for (int32_t k = 0; k < stride; ++k) {
            sum += mul64(xc[k], hi[k] * (int32_t{1} << kLoBits) + lo[k]);
        }
        acc[c] = sum;
    }
}

FrameKernel select_kernel() {
#if defined(__x86_64__) || defined(_M_X64)
    if (simd::has(simd::kAvx2)) return frame_avx2;
    if (simd::has(simd::kSse41)) return frame_sse41;
#elif defined(__ARM_NEON) || defined(__ARM_NEON__)
    if (simd::has(simd::kNeon)) return frame_neon;
#endif
    return frame_plain;
}

}  // namespace zu::hifi
