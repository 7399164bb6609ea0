// A signed 128-bit sum for the kernels over a history wider than 16 bits, whose exact sums
// pass 64 bits (a 32-bit sample times a row whose magnitudes sum up to 2^46). Plain words
// and carries: 32-bit ARM has no 128-bit integer type.
#pragma once

#include <cstdint>

namespace zu::hifi {

// hi * 2^64 + lo.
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
    // Adds v * 2^n, 1 <= n <= 63.
    void add_shifted(int64_t v, int32_t n) {
        Sum128 t;
        t.lo = static_cast<uint64_t>(v) << n;
        t.hi = v >> (64 - n);  // arithmetic
        add(t);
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

// The sum of an output between two rows, a 2^f_bits + (b - a) f for the row sums a and b
// and 0 <= f <= 2^f_bits <= 2^16: exact, as the rows' products are.
inline Sum128 between(const Sum128 &a, const Sum128 &b, uint32_t f, int32_t f_bits) {
    Sum128 d = b;
    d.add(a.negated());
    Sum128 s = a.times(uint32_t{1} << f_bits);
    s.add(d.times(f));
    return s;
}

}  // namespace zu::hifi
