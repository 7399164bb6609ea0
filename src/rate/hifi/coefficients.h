// The coefficient rows of one rate pair, derived from a prototype in integers.
//
// Format: Q(coefBits), 22 bits, or up to kMaxExtraBits more when the output is the lower
// rate by a large ratio (its many taps are small, and their rounding would otherwise rise
// above the stop band). Each coefficient is kept as c = hi * 2^loBits + lo with lo in
// [-2^(loBits-1), 2^(loBits-1)), so that the vector kernels multiply 16-bit samples by
// 16-bit halves; the extra bits go to lo (loBits = 8 + extra), which keeps hi as large as
// in Q22. A row holds `stride` hi values, then `stride` lo values; taps past `taps` are
// zero.
#pragma once

#include <cstdint>

#include "rate/hifi/prototype.h"

namespace zu::hifi {

constexpr int kCoefBits = 22;
constexpr int kMaxExtraBits = 8;
constexpr int kLoBits = 8;  // with no extra bits

// Where the rows sample the prototype. Row r is the phase r / phases of an input frame:
// its tap k weighs the input frame (taps/2 - 1 - k) frames away from the output instant's
// frame, and lies scaleNum / scaleDen lower-rate periods per input frame (1 when the
// input is the lower rate, out/in in lowest terms when it is the higher).
struct RowGeometry {
    int32_t phases;
    int32_t rows;  // phases, or phases + 1 when rows are interpolated
    int32_t taps;  // even
    int32_t stride;
    int64_t scaleNum;
    int64_t scaleDen;
    int32_t coefBits;
    int32_t loBits;
    int32_t chunk;  // the kernels' chunk of taps (kernel.h)
    // The magnitudes of a row's coefficients must sum below 2^rowSumBits: 31 for rows that
    // are interpolated (their sums are scaled by 2^16 in int64), else coefBits + 16, so
    // that every 16-bit output, rounded, fits 32 bits (the kernels' four at a time).
    int32_t rowSumBits;
};

// A divisor 0 < den < 2^30 with its reciprocal, for the table fractions of one row.
struct Divisor {
    explicit Divisor(int64_t d);
    // floor(rem * 2^16 / den) for 0 <= rem < den, without a division.
    int64_t fraction_q16(int64_t rem) const;
    int64_t den;
    int64_t inv;  // ceil(2^46 / den)
};

// The prototype at u = num / den lower-rate periods, Q30 (four-point Catmull-Rom between
// the table's points; 0 past the support). |num| * density below 2^62.
int32_t prototype_at(const Prototype &proto, int64_t num, const Divisor &den);

// Writes geometry.rows rows of 2 * stride values. Each row sums to exactly 1.0 (its
// rounding residue goes to its largest tap). False when a row breaks a bound: the
// magnitudes of hi, and those of lo, summed over any chunk of taps, must stay below 2^16 so that the
// 16-bit products add in 32 bits without overflow (see kernel.h), and those of the whole
// row below 2^rowSumBits.
bool design_rows(const Prototype &proto, const RowGeometry &geometry, int16_t *rows);

}  // namespace zu::hifi
