// The high-fidelity engine's inner products: one output frame of every channel from one
// coefficient row.
//
// Scaling: samples are int16, coefficients Q22 split in 16-bit halves hi (x 2^8) and lo.
// Over a chunk of at most kChunkTaps taps the products with hi and with lo are summed in
// 32 bits: |x| <= 2^15 and the row's |hi| sum over a chunk stays below 2^16 (checked when
// the rows are made), |lo| <= 128 gives at most 2^15 * 128 * 256 = 2^30, so no partial sum
// of any grouping overflows. Each chunk then adds hi_sum * 2^8 + lo_sum in int64. The sum
// is exact, so the order a kernel adds in does not change it.
#pragma once

#include <cstdint>

namespace zu::hifi {

constexpr int32_t kStepTaps = 16;    // a row's stride is a multiple of this
constexpr int32_t kChunkTaps = 256;  // taps summed in 32 bits before widening

// acc[c] = sum over k < stride of x[c * chanStride + k] * (hi[k] * 2^8 + lo[k]), Q22, for
// c < channels, where hi = row and lo = row + stride.
using FrameKernel = void (*)(const int16_t *x, int32_t chanStride, int32_t channels,
                             const int16_t *row, int32_t stride, int64_t *acc);

// The plain kernel: the reference every vector kernel matches bit for bit.
void frame_plain(const int16_t *x, int32_t chanStride, int32_t channels, const int16_t *row,
                 int32_t stride, int64_t *acc);

// The best kernel this processor allows (simd::features()), chosen once per engine.
FrameKernel select_kernel();

#if defined(__x86_64__) || defined(_M_X64)
void frame_avx2(const int16_t *, int32_t, int32_t, const int16_t *, int32_t, int64_t *);
void frame_sse41(const int16_t *, int32_t, int32_t, const int16_t *, int32_t, int64_t *);
#endif
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
void frame_neon(const int16_t *, int32_t, int32_t, const int16_t *, int32_t, int64_t *);
#endif

}  // namespace zu::hifi
