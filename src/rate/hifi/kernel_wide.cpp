// The plain kernel over a history wider than 16 bits: each product of a sample (up to 32
// bits) and a whole coefficient fits int64, and their sum is kept exactly in 128 bits
// (two 64-bit words), so the output is rounded once, as in the 16-bit kernels.
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"
#include "rate/hifi/sum128.h"

namespace zu::hifi {

namespace {

Sum128 dot(const int32_t *x, const int16_t *row, int32_t stride, int32_t lo_bits) {
    Sum128 s;
    for (int32_t k = 0; k < stride; ++k) {
        const int64_t c = int64_t{row[k]} * (int64_t{1} << lo_bits) + row[stride + k];
        s.add(x[k] * c);
    }
    return s;
}

}  // namespace

void run_wide(const Run &r) {
    const std::ptrdiff_t row_size = std::ptrdiff_t{2} * r.stride;
    const int32_t out_bits = r.outWide != nullptr ? r.outBits : 16;
    const int32_t round_bits = r.shift + r.dataBits - out_bits;
    const int32_t *x = r.xWide;
    int32_t phase = r.phase;
    int16_t *out = r.out;
    int32_t *out_wide = r.outWide;
    for (int32_t n = 0; n < r.count; ++n) {
        for (int32_t c = 0; c < r.channels; ++c) {
            const int32_t *plane = x + std::ptrdiff_t{c} * r.chanStride;
            int64_t y;
            if (r.phases == 0) {
                y = dot(plane, r.coef + row_size * phase, r.stride, r.loBits).rounded(round_bits);
            } else {
                // a 2^16 + (b - a) f, as in the 16-bit kernels.
                const int64_t at = int64_t{phase} * r.phases;
                const auto f_q16 = static_cast<uint32_t>(((at % r.up) << kPhaseFracBits) / r.up);
                const int16_t *row = r.coef + row_size * (at / r.up);
                const Sum128 s = between(dot(plane, row, r.stride, r.loBits),
                                         dot(plane, row + row_size, r.stride, r.loBits), f_q16, kPhaseFracBits);
                y = s.rounded(round_bits + kPhaseFracBits);
            }
            if (out_wide != nullptr) {
                out_wide[c] = saturate_left(y, out_bits);
            } else {
                out[c] = saturate16(y);
            }
        }
        if (out_wide != nullptr) {
            out_wide += r.channels;
        } else {
            out += r.channels;
        }
        x += r.stepWhole;
        phase += r.stepPart;
        if (phase >= r.up) {
            phase -= r.up;
            ++x;
        }
    }
}

}  // namespace zu::hifi
