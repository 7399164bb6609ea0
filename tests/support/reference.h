// Reference arithmetic for the tests: plain int64 with explicit floor division and
// double-precision curves, written apart from the library so that the tests hold its
// fixed-point kernels to something they do not share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace zuref {

// floor(n / d) for either sign.
inline int64_t floor_div(int64_t n, int64_t d) {
    int64_t q = n / d;
    if (n % d != 0 && ((n < 0) != (d < 0))) --q;
    return q;
}

// n / 1024 rounded to nearest, ties up.
inline int64_t round_q10(int64_t n) { return floor_div(n + 512, 1024); }

// v reduced to 32 bits, as a 32-bit sum or difference wraps.
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF)); }

inline int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The ratio of two rates in Q20, from the rates in hundreds of hertz.
inline int32_t q20_ratio(int32_t num_hz, int32_t den_hz) {
    return static_cast<int32_t>((int64_t{num_hz / 100} << 20) / (den_hz / 100));
}

// The Q10 phases of the outputs of one input frame for a whole-number factor.
inline std::vector<int32_t> phase_table(int32_t factor, int32_t in_per_out) {
    std::vector<int32_t> t(static_cast<std::size_t>(factor));
    for (int32_t k = 0; k < factor; ++k) {
        t[static_cast<std::size_t>(k)] = ((512 + k * in_per_out) >> 10) & 1023;
    }
    return t;
}

// a + round(f (b - a) / 1024), ties up; differences and sums wrap in 32 bits.
inline int32_t lerp(int32_t a, int32_t b, int32_t f) {
    const int64_t diff = wrap32(int64_t{b} - a);
    return wrap32(int64_t{a} + wrap32(round_q10(f * diff)));
}

// The four-point cubic between p1 and p2 at Q10 phase t, each halving floored and each
// product rounded to Q10 on its own. For points of up to 17 bits nothing here leaves 32
// bits, so int64 needs no wrapping.
inline int64_t cubic(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int64_t t) {
    const int64_t a = (p1 - p2) + floor_div(p1 + p3 - p2 - p0, 2);
    const int64_t b = p0 + 2 * (p2 - p1) - floor_div(p1 + p3, 2);
    const int64_t d = floor_div(p2 - p0, 2);
    const int64_t t2 = round_q10(t * t);
    return p1 + round_q10(t2 * round_q10(a * t)) + round_q10(b * t2) + round_q10(d * t);
}

// The Catmull-Rom kernel: the weight of a sample at distance s from the position.
inline double catmull_rom_weight(double s) {
    const double a = std::abs(s);
    if (a <= 1) return 1.5 * a * a * a - 2.5 * a * a + 1;
    if (a < 2) return -0.5 * a * a * a + 2.5 * a * a - 4 * a + 2;
    return 0;
}

// The Catmull-Rom curve through p0 .. p3 at fraction tau of the way from p1 to p2.
inline double catmull_rom(double p0, double p1, double p2, double p3, double tau) {
    return p0 * catmull_rom_weight(tau + 1) + p1 * catmull_rom_weight(tau) +
           p2 * catmull_rom_weight(tau - 1) + p3 * catmull_rom_weight(tau - 2);
}

// A symmetric low-pass of 2 half + 1 Q30 taps centred on one sample, tap by tap: the
// centre and each pair of samples at(-k) + at(k) rounded once from its 64-bit product,
// the terms added with 32-bit wrap-around. at(k) is the sample k frames from the centre.
template <typename At>
int32_t symmetric_fir(const int32_t *coeffs, int32_t half, At at) {
    const auto c = [&](int32_t k) { return int64_t{coeffs[half + k]}; };
    auto y = static_cast<uint32_t>((c(0) * at(0) + (int64_t{1} << 29)) >> 30);
    for (int32_t k = 1; k <= half; ++k) {
        const int64_t pair = int64_t{at(-k)} + at(k);
        y += static_cast<uint32_t>((c(k) * pair + (int64_t{1} << 29)) >> 30);
    }
    return static_cast<int32_t>(y);
}

// The 7-term Blackman-Harris window of n points: side lobes near -180 dB, so the leakage
// of a full-scale tone stays far below 16-bit noise wherever the tone falls between bins.
inline std::vector<double> blackman_harris7(std::size_t n) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kTerms[] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                 0.06592544638803, 0.01081174209837, 0.00077658482522,
                                 0.00001388721735};
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0;
        for (std::size_t k = 0; k < std::size(kTerms); ++k) {
            v += (k % 2 ? -1.0 : 1.0) * kTerms[k] *
                 std::cos(2.0 * kPi * static_cast<double>(k * i) / static_cast<double>(n));
        }
        w[i] = v;
    }
    return w;
}

}  // namespace zuref
