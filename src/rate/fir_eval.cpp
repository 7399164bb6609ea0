// Evaluation of the low-pass at one frame of an interleaved block.
#include "fixed_point.h"
#include "rate/rate.h"

namespace {

// One tap or symmetric pair: the two samples add in 32 bits (17 bits at most); times the
// Q30 coefficient that is below 2^47 in 64 bits, rounded once to Q0 and kept as 32 bits.
inline int32_t term_q0(int32_t c_q30, int32_t samples) {
    return zu::wrap32(zu::round_shift(zu::mul64(c_q30, samples), 30));
}

}  // namespace

extern "C" {

// Sample `channel` of frame m is input[m C + channel] for m >= 0 and
// histBuf[histCount + m C + channel] for m < 0. The pairs split into at most two runs by
// where their two samples lie, so no pair tests it; the terms add in 32-bit two's
// complement and the sum is returned unsaturated (the caller applies sat16).
int32_t FilterProcess(const FirFilter *filter, const int16_t *input, int32_t position,
                      int32_t channel, int32_t channels) {
    const int32_t half = zu::fir_half(filter->length);
    const int32_t *c = filter->coeffs + half;
    const int32_t p = position;
    const int32_t C = channels;
    const int16_t *in = input + channel;
    const int16_t *hist = filter->histBuf;
    const int32_t h0 = filter->histCount + channel;  // index of frame 0, one past the history

    int32_t y = 0;
    if (p >= half) {
        y = term_q0(c[0], in[p * C]);
        for (int32_t k = 1; k <= half; ++k) {
            y = zu::add_wrap(y, term_q0(c[k], in[(p - k) * C] + in[(p + k) * C]));
        }
    } else if (p >= 0) {
        y = term_q0(c[0], in[p * C]);
        int32_t k = 1;
        for (; k <= p; ++k) {
            y = zu::add_wrap(y, term_q0(c[k], in[(p - k) * C] + in[(p + k) * C]));
        }
        for (; k <= half; ++k) {
            y = zu::add_wrap(y, term_q0(c[k], hist[h0 + (p - k) * C] + in[(p + k) * C]));
        }
    } else {
        y = term_q0(c[0], hist[h0 + p * C]);
        int32_t k = 1;
        for (; k < -p; ++k) {
            y = zu::add_wrap(y, term_q0(c[k], hist[h0 + (p - k) * C] + hist[h0 + (p + k) * C]));
        }
        for (; k <= half; ++k) {
            y = zu::add_wrap(y, term_q0(c[k], hist[h0 + (p - k) * C] + in[(p + k) * C]));
        }
    }
    return y;
}

}  // extern "C"
