// Coefficient rows from the prototype, in integers only.
#include "rate/hifi/coefficients.h"

#include <bit>

#include "fixed_point.h"
#include "rate/hifi/kernel.h"

namespace zu::hifi {

namespace {

constexpr int kFracBits = 16;  // the interpolation fraction between table points, Q16

int64_t table_point(const Prototype &proto, int64_t i) {
    const int64_t mirrored = i < 0 ? -i : i;  // p is even
    return mirrored < proto.count ? proto.table_q30[mirrored] : 0;
}

}  // namespace

Divisor::Divisor(int64_t d) : den(d), inv(ceil_div64(int64_t{1} << 46, d)) {}

int64_t Divisor::fraction_q16(int64_t rem) const {
    // rem * inv is at most den * (2^46 / den + 1) < 2^47; the estimate is floor(rem 2^16 / den)
    // or one more, which the check takes back.
    const int64_t f = (rem * inv) >> 30;
    return f - static_cast<int64_t>(f * den > (rem << 16));
}

namespace {

// The prototype between table points i and i + 1, f_q16 / 2^16 of the way, Q30.
int32_t prototype_between(const Prototype &proto, int64_t i, int64_t f_q16) {
    if (i >= proto.count - 1) return 0;
    const int64_t t0 = table_point(proto, i - 1);
    const int64_t t1 = table_point(proto, i);
    const int64_t t2 = table_point(proto, i + 1);
    const int64_t t3 = table_point(proto, i + 2);
    // Catmull-Rom: t1 + f/2 (t2 - t0 + f (2 t0 - 5 t1 + 4 t2 - t3 + f (3 (t1 - t2) + t3 - t0))),
    // each product with the Q16 fraction rounded back to Q30. The terms stay below 2^34,
    // their products with f below 2^50.
    int64_t v = round_shift((3 * (t1 - t2) + t3 - t0) * f_q16, kFracBits);
    v = round_shift((v + 2 * t0 - 5 * t1 + 4 * t2 - t3) * f_q16, kFracBits);
    v = round_shift((v + t2 - t0) * f_q16, kFracBits + 1);
    return narrow32(t1 + v);
}

}  // namespace

int32_t prototype_at(const Prototype &proto, int64_t num, const Divisor &den) {
    const int64_t scaled = (num < 0 ? -num : num) * proto.density;
    const int64_t i = scaled / den.den;
    if (i >= proto.count - 1) return 0;
    return prototype_between(proto, i, den.fraction_q16(scaled - i * den.den));
}

namespace {

// Splits a coefficient into hi * 2^lo_bits + lo with |lo| <= 2^(lo_bits - 1); false when
// hi does not fit 16 bits.
bool split(int64_t c, int lo_bits, int16_t *hi, int16_t *lo) {
    const int64_t h = floor_shift64(c + (int64_t{1} << (lo_bits - 1)), lo_bits);
    if (h < INT16_MIN || h > INT16_MAX) return false;
    *hi = static_cast<int16_t>(h);
    *lo = static_cast<int16_t>(c - h * (int64_t{1} << lo_bits));
    return true;
}

// The kernels' bound: the magnitudes of hi over every chunk of taps sum below 2^16; and
// the row's magnitudes below 2^rowSumBits.
bool within_bounds(const int16_t *hi, const int16_t *lo, int32_t stride, int lo_bits, int32_t chunk,
                   int32_t rowSumBits) {
    int64_t row = 0;
    for (int32_t k = 0; k < stride; ++k) {
        const int64_t c = int64_t{hi[k]} * (int64_t{1} << lo_bits) + lo[k];
        row += c < 0 ? -c : c;
    }
    if (row >= (int64_t{1} << rowSumBits)) return false;
    for (int32_t start = 0; start < stride; start += chunk) {
        int32_t hi_sum = 0, lo_sum = 0;
        for (int32_t k = start; k < stride && k < start + chunk; ++k) {
            hi_sum += hi[k] < 0 ? -hi[k] : hi[k];
            lo_sum += lo[k] < 0 ? -lo[k] : lo[k];
        }
        if (hi_sum >= (int32_t{1} << 16) || lo_sum >= (int32_t{1} << 16)) return false;
    }
    return true;
}

}  // namespace

namespace {

// round(x * 2^bits / d) for a fixed d > 0, as round_div64 gives it, without a division:
// an estimate from a 32-bit reciprocal, then the residue brings it to the exact quotient.
class RoundingQuotient {
public:
    RoundingQuotient(int64_t d, int bits) : d_(d), bits_(bits) {
        // inv = floor(2^(bits + shift) / d) below 2^32, so that x inv fits 63 bits for any
        // |x| < 2^31; the estimate is then within |x| / 2^shift + 1 of the quotient.
        const int log2_d = static_cast<int>(std::bit_width(static_cast<uint64_t>(d))) - 1;
        shift_ = log2_d + 31 - bits < 62 - bits ? log2_d + 31 - bits : 62 - bits;
        inv_ = shift_ >= 24 ? (int64_t{1} << (bits + shift_)) / d : 0;
    }
    int64_t operator()(int32_t x) const {
        const int64_t t = int64_t{x} * (int64_t{1} << bits_) + d_ / 2;
        if (inv_ == 0) return floor_div64(t, d_);
        int64_t q = floor_shift64(int64_t{x} * inv_, shift_);
        int64_t rest = t - q * d_;
        // The estimate is mostly one off either way: corrected without a branch, which the
        // data would make unpredictable; further steps are rare.
        for (int n = 0; n < 2; ++n) {
            const int64_t under = rest >> 63;  // -1 when rest < 0
            q += under;
            rest += d_ & under;
            const int64_t over = -static_cast<int64_t>(rest >= d_);
            q -= over;
            rest -= d_ & over;
        }
        while (rest < 0) --q, rest += d_;
        while (rest >= d_) ++q, rest -= d_;
        return q;
    }

private:
    int64_t d_;
    int bits_;
    int shift_;
    int64_t inv_;
};

// One row: the prototype's values, each scaled so that the row sums to 1.0 and rounded;
// the residue of the roundings goes to the largest tap, so that every row has a gain of
// exactly 1.
bool design_row(const Prototype &proto, const RowGeometry &g, int32_t r, int16_t *hi, int16_t *lo) {
    const int32_t half = g.taps / 2;
    const Divisor den(int64_t{g.phases} * g.scaleDen);
    const int64_t one = int64_t{1} << g.coefBits;
    // Tap k weighs the frame (half - 1 - k) away: u = (r / phases + half - 1 - k) * scale,
    // at den * i + rem table points (rem in [0, den)), which fall by a fixed step from tap
    // to tap: walked, not divided. The Q30 values wait in the row's two halves (high and
    // low 16 bits) until their sum is known.
    const int64_t start = (r + int64_t{half - 1} * g.phases) * g.scaleNum * proto.density;
    const int64_t step = int64_t{g.phases} * g.scaleNum * proto.density;
    const int64_t step_whole = step / den.den, step_part = step % den.den;
    int64_t i = start / den.den, rem = start % den.den;
    int64_t sum_q30 = 0;
    for (int32_t k = 0; k < g.taps; ++k) {
        // Past u = 0 the prototype is read at |u| (it is even).
        const bool negative = i < 0;
        const int64_t at = negative ? (rem > 0 ? -i - 1 : -i) : i;
        const int64_t at_rem = negative && rem > 0 ? den.den - rem : rem;
        const int32_t v = prototype_between(proto, at, den.fraction_q16(at_rem));
        sum_q30 += v;
        hi[k] = static_cast<int16_t>(floor_shift(v, 16));
        lo[k] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
        i -= step_whole;
        rem -= step_part;
        const int64_t borrow = rem >> 63;  // -1 when rem < 0, without a branch
        rem += den.den & borrow;
        i += borrow;
    }
    if (sum_q30 <= 0) return false;
    const RoundingQuotient scaled(sum_q30, g.coefBits);
    int64_t total = 0;
    int32_t largest = 0;
    int64_t largest_c = INT64_MIN;
    for (int32_t k = 0; k < g.stride; ++k) {
        int64_t c = 0;  // round(v * one / sum), Q(coefBits)
        if (k < g.taps) c = scaled(shl32(hi[k], 16) | static_cast<int32_t>(static_cast<uint16_t>(lo[k])));
        if (c > largest_c) {
            largest_c = c;
            largest = k;
        }
        total += c;
        if (!split(c, g.loBits, &hi[k], &lo[k])) return false;
    }
    if (!split(largest_c + one - total, g.loBits, &hi[largest], &lo[largest])) return false;
    return within_bounds(hi, lo, g.stride, g.loBits, g.chunk, g.rowSumBits);
}

}  // namespace

bool design_rows(const Prototype &proto, const RowGeometry &g, int16_t *rows) {
    // The prototype is even, so row phases - r holds row r's taps in reverse order: the
    // first half of the rows is designed, the rest mirrored.
    const auto row = [&](int32_t r) { return rows + int64_t{2} * g.stride * r; };
    for (int32_t r = 0; 2 * r <= g.phases; ++r) {
        int16_t *hi = row(r);
        if (!design_row(proto, g, r, hi, hi + g.stride)) return false;
        const int32_t mirror = g.phases - r;
        if (mirror == r || mirror >= g.rows) continue;
        int16_t *mhi = row(mirror);
        for (int32_t k = 0; k < g.stride; ++k) {
            const bool inside = k < g.taps;
            mhi[k] = inside ? hi[g.taps - 1 - k] : int16_t{0};
            mhi[g.stride + k] = inside ? hi[g.stride + g.taps - 1 - k] : int16_t{0};
        }
    }
    return true;
}

}  // namespace zu::hifi
