// Little-endian integer samples of 2, 3 or 4 bytes as the bench's engines read and write
// them: left-justified in 32 bits (a 16-bit sample << 16, a 24-bit one << 8), or as a
// value of full scale 1.0.
#pragma once

#include <cmath>
#include <cstdint>

namespace zubench {

inline int32_t load_left(const uint8_t *p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * (4 - bytes + i));
    return static_cast<int32_t>(v);
}

// Writes the low `bytes` bytes of `v` (already at that width's scale).
inline void store_raw(uint8_t *p, int bytes, int64_t v) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

// `x` (full scale 1.0) rounded to the nearest step of a `bytes`-byte sample, saturated.
inline void store_unit(uint8_t *p, int bytes, double x) {
    const double full = std::ldexp(1.0, 8 * bytes - 1);
    store_raw(p, bytes, static_cast<int64_t>(std::fmax(-full, std::fmin(full - 1.0, std::nearbyint(x * full)))));
}

// A left-justified 32-bit sample rounded to the nearest step of a `bytes`-byte sample,
// saturated.
inline void store_left(uint8_t *p, int bytes, int32_t v) {
    const int shift = 32 - 8 * bytes;
    if (shift == 0) {
        store_raw(p, bytes, v);
        return;
    }
    const int64_t top = (int64_t{1} << (8 * bytes - 1)) - 1;
    int64_t r = (static_cast<int64_t>(v) + (int64_t{1} << (shift - 1))) >> shift;
    store_raw(p, bytes, r > top ? top : r);
}

inline double unit_of(const uint8_t *p, int bytes) { return load_left(p, bytes) * 0x1p-31; }

}  // namespace zubench
