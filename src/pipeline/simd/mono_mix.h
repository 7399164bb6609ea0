// Mixing mono to mono through a 1 x 2 gain row: the duplicated channel puts the same
// sample in both columns, so each mixed value is a function of one 16-bit sample v.
//
// Scaling: x = v << s is the sample at the input width (s = 0, 8 or 16); each term
// floor(x gain_q23 / 2^23) comes from the exact 64-bit product and keeps its low 32 bits,
// the two terms add in 32 bits with wrap-around, and the sum is shifted right by s (toward
// minus infinity) and saturated to 16 bits: the mixer's arithmetic for any gains.
#pragma once

#include <bit>
#include <cstdint>

#include "fixed_point.h"

namespace zu::kernel {

struct MonoGains {
    int32_t g0_q23, g1_q23;  // the row's two gains
    int shift;               // s: 0, 8 or 16
    // Gains that are powers of two from 2^0 to 2^23 make each term a plain arithmetic
    // shift, floor(x 2^k / 2^23) = x >> (23 - k), which the vector forms then use:
    // down0 and down1 are those shifts, or -1 when a gain is not such a power.
    int down0, down1;
    // shifts: both gains are such powers (down0, down1 >= 0). halves: besides, 16-bit
    // input (s = 0) and both shifts at least 1, so that each term stays within 15 bits and
    // their sum within 16, and the vector forms need no more than 16-bit lanes.
    bool shifts, halves;
};

// The shift of a gain 2^k (0 <= k <= 23) as the term needs it, 23 - k; else -1.
constexpr int term_shift(int32_t gain_q23) {
    const auto g = static_cast<uint32_t>(gain_q23);
    if (gain_q23 <= 0 || gain_q23 > (1 << 23) || (g & (g - 1)) != 0) return -1;
    return 23 - std::countr_zero(g);
}

constexpr MonoGains mono_gains(int32_t g0_q23, int32_t g1_q23, int shift) {
    const int d0 = term_shift(g0_q23), d1 = term_shift(g1_q23);
    const bool both = d0 >= 0 && d1 >= 0;
    const bool halves = both && shift == 0 && d0 >= 1 && d1 >= 1;
    return MonoGains{g0_q23, g1_q23, shift, both ? d0 : -1, both ? d1 : -1, both, halves};
}
static_assert(mono_gains(4194304, 4194304, 0).down0 == 1 && mono_gains(1, 8388608, 0).down1 == 0);
static_assert(mono_gains(3, 1, 0).down1 == -1 && mono_gains(16777216, 1, 0).down0 == -1);
static_assert(mono_gains(4194304, 4194304, 0).halves && !mono_gains(4194304, 4194304, 8).halves);
static_assert(!mono_gains(1, 8388608, 0).halves && mono_gains(1, 8388608, 0).shifts);

inline int16_t mono_mix_sample(int16_t v, const MonoGains &m) {
    const int32_t x = shl32(v, m.shift);
    const int32_t t0 = wrap32(floor_shift64(mul64(x, m.g0_q23), 23));
    const int32_t t1 = wrap32(floor_shift64(mul64(x, m.g1_q23), 23));
    return sat16(floor_shift(add_wrap(t0, t1), m.shift));
}

// From a 16-bit plane: out[i] = mono_mix_sample(v[i]).
void mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);

// From int32 samples at the input width, each first narrowed as the plane split narrows
// it (sat16(x >> s)). out may start at x (int16 results over the int32 samples).
void mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);

}  // namespace zu::kernel
