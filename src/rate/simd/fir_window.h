// The window of one FIR output whose taps reach back into the history, gathered into one
// run of frames so that the block's vector evaluation serves it: frames p - half .. p +
// half, those before frame 0 from the history's end, the others from the block. Included
// by the vector FIR files; plain C++.
#ifndef ZU_RATE_SIMD_FIR_WINDOW_H
#define ZU_RATE_SIMD_FIR_WINDOW_H

#include <cstdint>
#include <cstring>

#include "rate/simd/fir_vector.h"

namespace zu::kernel {

// Frames of the longest window (127 taps) of one or two channels.
constexpr int32_t kWindowSamples = 2 * 127;

// n samples in runs of eight (16 bytes), the last run overlapping the one before it; a
// library call would cost more than these few moves.
inline void copy_samples(int16_t *dst, const int16_t *src, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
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

// Fills window with the 2 half + 1 frames around p (-half <= p < half): half - p frames
// from the history, p + half + 1 from the block. Frame half of the window is frame p.
inline const int16_t *gather_window(const FirRun &run, int32_t p, int16_t *window) {
    const int32_t C = run.channels;
    const int32_t from_history = run.half - p;
    copy_samples(window, run.history - from_history * C, from_history * C);
    copy_samples(window + from_history * C, run.x, (p + run.half + 1) * C);
    return window;
}

}  // namespace zu::kernel

#endif
