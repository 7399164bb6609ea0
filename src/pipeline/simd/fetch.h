// Reading a run of little-endian input samples of one width: widened to int32 (the frame
// in work) or narrowed to int16 by dropping the low bytes (the pass-through). Narrowing
// keeps the top two bytes of each sample, which is the arithmetic shift by
// (width - 2) x 8 bits; the result always fits 16 bits, so no saturation can act.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "fixed_point.h"
#include "pipeline/simd/kernels.h"

namespace zu::fetch {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

inline int32_t sample16(const uint8_t *b) {
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}
inline int32_t sample24(const uint8_t *b) {
    const uint32_t u = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16);
    return static_cast<int32_t>(u << 8) >> 8;  // sign-extend from bit 23
}
inline int32_t sample32(const uint8_t *b) {
    return static_cast<int32_t>(uint32_t{b[0]} | (uint32_t{b[1]} << 8) |
                                (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24));
}

template <int32_t Width>
void widen(const uint8_t *bytes, int32_t *dst, int32_t n) {
    int32_t i = 0;
    if constexpr (Width == 2) {
        if constexpr (kLittleEndian) {
            for (i = kernel::pipeline_kernels().widen16(bytes, dst, n); i < n; ++i) {
                int16_t v;
                std::memcpy(&v, bytes + 2 * i, 2);
                dst[i] = v;
            }
        }
        for (; i < n; ++i) dst[i] = sample16(bytes + 2 * i);
    } else if constexpr (Width == 3) {
        if constexpr (kLittleEndian) i = kernel::pipeline_kernels().widen24(bytes, dst, n);
        for (; i < n; ++i) dst[i] = sample24(bytes + 3 * i);
    } else {
        if constexpr (kLittleEndian) {
            std::memcpy(dst, bytes, static_cast<std::size_t>(n) * 4);
            return;
        }
        for (; i < n; ++i) dst[i] = sample32(bytes + 4 * i);
    }
}

template <int32_t Width>
void narrow(const uint8_t *bytes, int16_t *dst, int32_t n) {
    int32_t i = 0;
    if constexpr (Width == 2) {
        if constexpr (kLittleEndian) {
            std::memcpy(dst, bytes, static_cast<std::size_t>(n) * 2);
            return;
        }
    } else if constexpr (Width == 3) {
        if constexpr (kLittleEndian) i = kernel::pipeline_kernels().narrow24(bytes, dst, n);
    } else {
        if constexpr (kLittleEndian) i = kernel::pipeline_kernels().narrow32(bytes, dst, n);
    }
    // The top two bytes of the sample are its 16-bit value.
    for (; i < n; ++i) dst[i] = static_cast<int16_t>(sample16(bytes + Width * i + Width - 2));
}

// 32-bit float input (native byte order) read as Q31 samples, as 4-byte integers are.
inline int32_t sample_float(const uint8_t *b) {
    uint32_t bits;
    std::memcpy(&bits, b, sizeof bits);
    return q31_from_float_bits(bits);
}

inline void widen_float(const uint8_t *bytes, int32_t *dst, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = sample_float(bytes + 4 * i);
}

inline void narrow_float(const uint8_t *bytes, int16_t *dst, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        dst[i] = static_cast<int16_t>(floor_shift(sample_float(bytes + 4 * i), 16));
    }
}

// The fetch by the destination's type: int32 at the input's width, or narrowed to int16.
template <int32_t Width, bool Float>
inline void fetch(const uint8_t *bytes, int32_t *dst, int32_t n) {
    Float ? widen_float(bytes, dst, n) : widen<Width>(bytes, dst, n);
}
template <int32_t Width, bool Float>
inline void fetch(const uint8_t *bytes, int16_t *dst, int32_t n) {
    Float ? narrow_float(bytes, dst, n) : narrow<Width>(bytes, dst, n);
}

}  // namespace zu::fetch
