// The one place that spells out products, rounding shifts and saturation.
//
// Formats used across the library: Q10 interpolation phase (1024 = one interval), Q15
// speaker sines, Q16 half-band coefficients, Q20 rate ratios and cut-offs, Q23 mixing
// gains (1.0 = 8388608), Q30 FIR coefficients, window values and SinTab.
#pragma once

#include <cstdint>

#if defined(ZU_CHECKED)
#include <cstdlib>
#define ZU_CHECK(cond) ((cond) ? (void)0 : std::abort())
#else
#define ZU_CHECK(cond) ((void)0)
#endif

namespace zu {

// Every product of two 32-bit values is formed in 64 bits.
constexpr int64_t mul64(int32_t a, int32_t b) { return int64_t{a} * b; }

// Adds half of the last kept unit, then shifts arithmetically: ties go up.
constexpr int64_t round_shift(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// Plain arithmetic shift, toward minus infinity (halvings, the mixer's shift).
constexpr int32_t floor_shift(int32_t x, int n) { return x >> n; }
constexpr int64_t floor_shift64(int64_t x, int n) { return x >> n; }

// Outside the int16 range, the value becomes the nearer end of the range.
constexpr int16_t sat16(int32_t x) {
    return x > 32767 ? int16_t{32767} : x < -32768 ? int16_t{-32768} : static_cast<int16_t>(x);
}

constexpr int16_t sat16_64(int64_t x) {
    return x > 32767 ? int16_t{32767} : x < -32768 ? int16_t{-32768} : static_cast<int16_t>(x);
}

// wrap32 keeps the low 32 bits on purpose (two's complement); narrow32's value must fit.
constexpr int32_t wrap32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); }
constexpr int32_t narrow32(int64_t x) {
    ZU_CHECK(x >= INT32_MIN && x <= INT32_MAX);
    return wrap32(x);
}

// 32-bit two's-complement sum and difference, wrapping where the format says it may.
constexpr int32_t add_wrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t sub_wrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Division of 64-bit values with b > 0: toward minus infinity, and to the nearest with
// ties going up (the exact rational positions and the coefficient normalisation).
constexpr int64_t floor_div64(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
constexpr int64_t round_div64(int64_t a, int64_t b) { return floor_div64(a + b / 2, b); }
constexpr int64_t ceil_div64(int64_t a, int64_t b) { return -floor_div64(-a, b); }
// Greatest common divisor of two positive rates (Euclid); rates reduce to lowest terms by it.
constexpr int32_t gcd32(int32_t a, int32_t b) {
    while (b != 0) {
        const int32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}
static_assert(gcd32(44100, 48000) == 300 && gcd32(8000, 7999) == 1);

// Left shift of a signed value as a multiplication by 2^n (defined for negative values).
constexpr int32_t shl32(int32_t x, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) << n);
}

// Samples of 2, 3 and 4 bytes hold a 16-bit value shifted left by this many bits (0, 8 or
// 16): narrowing to 16 bits is the arithmetic shift right by it.
constexpr int narrowing_shift(int32_t sample_bytes) { return (sample_bytes - 2) * 8; }

static_assert(round_shift(-512, 10) == 0 && round_shift(-513, 10) == -1);  // ties go up
static_assert(round_shift(512, 10) == 1 && round_shift(511, 10) == 0);
static_assert(floor_shift(-1, 1) == -1 && floor_shift(1, 1) == 0);
static_assert(sat16(40959) == 32767 && sat16(-32769) == -32768 && sat16(-32768) == -32768);
static_assert(sat16_64(int64_t{1} << 40) == 32767 && sat16_64(-(int64_t{1} << 40)) == -32768);
static_assert(wrap32(int64_t{1} << 32) == 0 && wrap32(0x80000000LL) == INT32_MIN);
static_assert(floor_div64(-7, 2) == -4 && floor_div64(7, 2) == 3 && floor_div64(-6, 2) == -3);
static_assert(round_div64(5, 2) == 3 && round_div64(-5, 2) == -2 && ceil_div64(-7, 2) == -3);
static_assert(add_wrap(INT32_MAX, 1) == INT32_MIN && shl32(-1, 8) == -256);

}  // namespace zu
