// The frames around the block start that the outputs reaching back into the history need,
// gathered into one run, so that the block's vector evaluation serves those outputs too.
#ifndef ZU_RATE_SIMD_FIR_WINDOW_H
#define ZU_RATE_SIMD_FIR_WINDOW_H

#include <cstdint>
#include <cstring>

#include "rate/fir/simd/fir_vector.h"
#include "simd/unaligned.h"

namespace zu::kernel {

// Samples of the longest span: outputs from -half up to half need frames -2 half .. 2 half
// - 1, for the 127-tap filter of one or two channels.
constexpr int32_t kSpanSamples = 4 * 63 * 2;

// n samples in runs of eight (16 bytes), the last run overlapping the one before it; a
// library call would cost more than these few moves.
inline void copy_samples(int16_t *dst, const int16_t *src, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) dst[i] = load_sample(src + i);
        return;
    }
    int64_t run[2];
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        std::memcpy(run, src + i, sizeof run);
        std::memcpy(dst + i, run, sizeof run);
    }
    std::memcpy(run, src + n - 8, sizeof run);
    std::memcpy(dst + n - 8, run, sizeof run);
}

// Frames first .. last (first < 0 <= last) in one run: those before frame 0 from the
// history's end, the others from the block. Returns where frame 0 lies in span.
inline const int16_t *gather_span(const FirRun &run, int32_t first, int32_t last, int16_t *span) {
    const int32_t C = run.channels;
    copy_samples(span, run.history + first * C, -first * C);
    copy_samples(span - first * C, run.x, (last + 1) * C);
    return span - first * C;
}

}  // namespace zu::kernel

#endif
