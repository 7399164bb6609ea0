// Mixing mono to mono through a 1 x 2 gain row: the duplicated channel puts the same
// sample in both columns, so each mixed value is a function of one 16-bit sample v.
//
// Scaling: x = v << s is the sample at the input width (s = 0, 8 or 16); each term
// floor(x gain_q23 / 2^23) comes from the exact 64-bit product and keeps its low 32 bits,
// the two terms add in 32 bits with wrap-around, and the sum is shifted right by s (toward
// minus infinity) and saturated to 16 bits: the mixer's arithmetic for any gains.
#pragma once

#include <cstdint>

#include "fixed_point.h"

namespace zu::kernel {

struct MonoGains {
    int32_t g0_q23, g1_q23;  // the row's two gains
    int shift;               // s: 0, 8 or 16
};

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

// Vector forms: each does a leading part of the run and returns how many samples it did.
namespace avx2 {
int32_t mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
int32_t mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);
}
namespace sse41 {
int32_t mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
int32_t mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);
}
namespace neon {
int32_t mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
int32_t mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);
}

}  // namespace zu::kernel
