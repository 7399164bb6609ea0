// Whole coefficients for a wider history whose sums fit int64: the check and the rows.
#include "rate/hifi/kernel.h"

namespace zu::hifi {

namespace {

// The rounding of an output adds at most 2^(shift + dataBits - 16 - 1) <= 2^45 (a Q30 row,
// 32-bit samples, 16-bit outputs).
constexpr int kRoundRoomBits = 46;

int64_t whole(const int16_t *row, int32_t stride, int32_t k, int32_t lo_bits) {
    return int64_t{row[k]} * (int64_t{1} << lo_bits) + row[stride + k];
}

}  // namespace

bool whole_sums_fit(const int16_t *rows, int32_t count, int32_t stride, int32_t lo_bits, int32_t data_bits) {
    const int64_t limit = (INT64_MAX - (int64_t{1} << kRoundRoomBits)) >> (data_bits - 1);
    for (int32_t r = 0; r < count; ++r) {
        const int16_t *row = rows + int64_t{2} * stride * r;
        int64_t magnitude = 0;
        for (int32_t k = 0; k < stride; ++k) {
            const int64_t c = whole(row, stride, k, lo_bits);
            if (c < INT32_MIN || c > INT32_MAX) return false;
            magnitude += c < 0 ? -c : c;
        }
        if (magnitude > limit) return false;
    }
    return true;
}

void to_whole_rows(const int16_t *rows, int32_t count, int32_t stride, int32_t lo_bits, int32_t *whole_rows) {
    for (int32_t r = 0; r < count; ++r) {
        const int16_t *row = rows + int64_t{2} * stride * r;
        int32_t *to = whole_rows + int64_t{stride} * r;
        for (int32_t k = 0; k < stride; ++k) to[k] = static_cast<int32_t>(whole(row, stride, k, lo_bits));
    }
}

}  // namespace zu::hifi
