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

// Fills window with the 2 half + 1 frames around p (-half <= p < half): half - p frames
// from the history, p + half + 1 from the block. Frame half of the window is frame p.
inline const int16_t *gather_window(const FirRun &run, int32_t p, int16_t *window) {
    const int32_t C = run.channels;
    const int32_t from_history = run.half - p;
    std::memcpy(window, run.history - from_history * C,
                static_cast<std::size_t>(from_history * C) * sizeof(int16_t));
    std::memcpy(window + from_history * C, run.x,
                static_cast<std::size_t>((p + run.half + 1) * C) * sizeof(int16_t));
    return window;
}

}  // namespace zu::kernel

#endif
