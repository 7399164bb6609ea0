// The plain kernel over a history wider than 16 bits: each product of a sample (up to 32
// bits) and a whole coefficient fits int64, and their sum is kept exactly in 128 bits
// (two 64-bit words), so the output is rounded once, as in the 16-bit kernels.
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"

namespace zu::hifi {

namespace {

// A signed 128-bit sum: hi * 2^64 + lo.
struct Sum128 {
    uint64_t lo = 0;
    int64_t hi = 0;

    void add(int64_t v) {
        const uint64_t n = lo + static_cast<uint64_t>(v);
        hi += (v < 0 ? -1 : 0) + (n < lo ? 1 : 0);
        lo = n;
    }
    void add(const Sum128 &b) {
        const uint64_t n = lo + b.lo;
        hi += b.hi + (n < lo ? 1 : 0);
        lo = n;
    }
    Sum128 negated() const {
        Sum128 r;
        r.lo = ~lo + 1;
        r.hi = ~hi + (r.lo == 0 ? 1 : 0);
        return r;
    }
    // Times 0 <= f <= 2^16 (the sum below 2^110 in magnitude).
    Sum128 times(uint32_t f) const {
        const uint64_t low = (lo & 0xFFFFFFFFu) * f, high = (lo >> 32) * f;
        Sum128 r;
        r.lo = low + (high << 32);
        r.hi = hi * int64_t{f} + static_cast<int64_t>(high >> 32) + (r.lo < low ? 1 : 0);
        return r;
    }
    // floor((this + 2^(n-1)) / 2^n) for 1 <= n <= 63, saturated to +-2^62.
    int64_t rounded(int32_t n) const {
        Sum128 t = *this;
        t.add(int64_t{1} << (n - 1));
        const int64_t high = t.hi >> n;  // arithmetic
        const auto y = static_cast<int64_t>((t.lo >> n) | (static_cast<uint64_t>(t.hi) << (64 - n)));
        const bool fits = high == (y < 0 ? -1 : 0);
        const int64_t limit = int64_t{1} << 62;
        if (!fits) return high < 0 ? -limit : limit;
        if (y > limit || y < -limit) return y < 0 ? -limit : limit;
        return y;
    }
};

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
                const Sum128 a = dot(plane, row, r.stride, r.loBits);
                Sum128 d = dot(plane, row + row_size, r.stride, r.loBits);
                d.add(a.negated());
                Sum128 s = a.times(1u << kPhaseFracBits);
                s.add(d.times(f_q16));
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
