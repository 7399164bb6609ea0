// Evaluating the low-pass at one frame of an interleaved block, for the down-sampler and
// the smoothing step (and FilterProcess, which is the same function exported).
//
// The block may be the host's output (the smoothing step's input), at any address: its
// samples are read with load_sample.
//
// Scaling: each symmetric pair is added in int32 (17 bits at most); times the Q30
// coefficient that is below 2^48 in int64, rounded once to Q0 (round_shift(.., 30), ties
// up) and kept as 32 bits; the terms add in 32-bit two's complement and the sum is
// returned unsaturated (the callers apply sat16).
#pragma once

#include "fixed_point.h"
#include "simd/unaligned.h"
#include "zuResample/zuResample.h"

namespace zu::fir {

inline int32_t term_q0(int32_t c_q30, int32_t samples) {
    return wrap32(round_shift(mul64(c_q30, samples), 30));
}

// The whole window in the block (half <= p, p + half inside it): sample k of the pair
// sums is x[(p - k) C] + x[(p + k) C] with x the channel's first sample of frame 0.
inline int32_t in_block(const int32_t *c_q30, int32_t half, const int16_t *x, int32_t p,
                        int32_t C) {
    int32_t y = term_q0(c_q30[0], load_sample(x + p * C));
    for (int32_t k = 1; k <= half; ++k) {
        y = add_wrap(y, term_q0(c_q30[k], load_sample(x + (p - k) * C) +
                                              load_sample(x + (p + k) * C)));
    }
    return y;
}

// Sample `channel` of frame m is input[m C + channel] for m >= 0 and
// histBuf[histCount + m C + channel] for m < 0. The pairs split into at most two runs by
// where their two samples lie, so no pair tests it.
inline int32_t value(const FirFilter *filter, const int16_t *input, int32_t p, int32_t channel,
                     int32_t C) {
    const int32_t half = filter->length / 2;
    const int32_t *c = filter->coeffs + half;
    const int16_t *in = input + channel;
    if (p >= half) {
        return in_block(c, half, in, p, C);
    }
    const int16_t *hist = filter->histBuf;
    const int32_t h0 = filter->histCount + channel;  // index of frame 0, one past the history
    int32_t y = 0;
    if (p >= 0) {
        y = term_q0(c[0], load_sample(in + p * C));
        int32_t k = 1;
        for (; k <= p; ++k) {
            y = add_wrap(y, term_q0(c[k], load_sample(in + (p - k) * C) +
                                              load_sample(in + (p + k) * C)));
        }
        for (; k <= half; ++k) {
            y = add_wrap(y, term_q0(c[k], hist[h0 + (p - k) * C] + load_sample(in + (p + k) * C)));
        }
    } else {
        y = term_q0(c[0], hist[h0 + p * C]);
        int32_t k = 1;
        for (; k < -p; ++k) {
            y = add_wrap(y, term_q0(c[k], hist[h0 + (p - k) * C] + hist[h0 + (p + k) * C]));
        }
        for (; k <= half; ++k) {
            y = add_wrap(y, term_q0(c[k], hist[h0 + (p - k) * C] + load_sample(in + (p + k) * C)));
        }
    }
    return y;
}

}  // namespace zu::fir
