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

constexpr int32_t sat32(int64_t x) {
    return x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : static_cast<int32_t>(x);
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

// A 32-bit float's bits (IEEE 754 binary32) as a Q31 sample, 1.0 = 2^31: rounded to the
// nearest, halves away from zero, and saturated; NaN is 0 and the infinities full scale.
// Integer arithmetic only, so every platform reads a float input alike.
constexpr int32_t q31_from_float_bits(uint32_t bits) {
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t fraction = bits & 0x7FFFFFu;
    const bool negative = (bits >> 31) != 0;
    if (exponent == 0xFFu && fraction != 0) return 0;  // NaN
    if (exponent == 0) return 0;                       // zero and subnormals (below 2^-126)
    // The value is m x 2^(exponent - 150); in Q31 units m x 2^(exponent - 119).
    const int64_t m = int64_t{fraction | 0x800000u};
    const int e = static_cast<int>(exponent) - 119;
    int64_t magnitude = 0;
    if (e >= 8) {
        magnitude = int64_t{1} << 31;  // |value| >= 1.0, the infinities included
    } else if (e >= 0) {
        magnitude = m << e;
    } else if (e > -26) {
        magnitude = (m + (int64_t{1} << (-e - 1))) >> -e;
    }
    if (negative) return magnitude >= (int64_t{1} << 31) ? INT32_MIN : static_cast<int32_t>(-magnitude);
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

// A sample of `bits` bits (16 to 32) as a float of full scale 1.0: x / 2^(bits - 1), exact
// up to 24 bits, rounded to the nearest float (ties to even) above.
inline float float_from_fixed(int32_t x, int bits) {
    constexpr float kUnit[] = {1.0f / 32768.0f, 1.0f / 65536.0f, 1.0f / 131072.0f,
                               1.0f / 262144.0f, 1.0f / 524288.0f, 1.0f / 1048576.0f,
                               1.0f / 2097152.0f, 1.0f / 4194304.0f, 1.0f / 8388608.0f,
                               1.0f / 16777216.0f, 1.0f / 33554432.0f, 1.0f / 67108864.0f,
                               1.0f / 134217728.0f, 1.0f / 268435456.0f, 1.0f / 536870912.0f,
                               1.0f / 1073741824.0f, 1.0f / 2147483648.0f};
    return static_cast<float>(x) * kUnit[bits - 16];
}

// Saturation to a signed range of `bits` bits (2 to 32).
constexpr int32_t sat_bits(int64_t x, int bits) {
    const int64_t high = (int64_t{1} << (bits - 1)) - 1;
    return static_cast<int32_t>(x > high ? high : x < -high - 1 ? -high - 1 : x);
}

static_assert(q31_from_float_bits(0x3F800000u) == INT32_MAX);   // 1.0
static_assert(q31_from_float_bits(0xBF800000u) == INT32_MIN);   // -1.0
static_assert(q31_from_float_bits(0x3F000000u) == 0x40000000);  // 0.5
static_assert(q31_from_float_bits(0xBE800000u) == -0x20000000); // -0.25
static_assert(q31_from_float_bits(0x7F800000u) == INT32_MAX && q31_from_float_bits(0xFF800000u) == INT32_MIN);
static_assert(q31_from_float_bits(0x7FC00000u) == 0 && q31_from_float_bits(0x80000000u) == 0);
static_assert(q31_from_float_bits(0x2F800000u) == 1);  // 2^-32: half a unit, away from zero
static_assert(q31_from_float_bits(0x2F7FFFFFu) == 0);  // just below it
static_assert(sat_bits(int64_t{1} << 23, 24) == 0x7FFFFF && sat_bits(-(int64_t{1} << 40), 32) == INT32_MIN);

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
