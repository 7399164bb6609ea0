// The frame in work in the mixer's or the rate converter's form, in place.
#include "pipeline/core_input_in_place.h"

#include "fixed_point.h"
#include "pipeline/simd/kernels.h"

namespace zu {

namespace {

inline int16_t narrowed(int32_t x, int shift) { return sat16(floor_shift(x, shift)); }

}  // namespace

// int16 results over int32 samples, first to last: result i lies below sample i + 1.
void narrow_in_place(int32_t *work, int32_t n, int shift) {
    auto *out = reinterpret_cast<int16_t *>(work);
    for (int32_t i = kernel::pipeline_kernels().separate1(work, out, n, shift); i < n; ++i) {
        const int32_t x = work[i];
        out[i] = narrowed(x, shift);
    }
}

// Two int16 results take the bytes of their own int32 sample.
void narrow_twice_in_place(int32_t *work, int32_t n, int shift) {
    auto *out = reinterpret_cast<int16_t *>(work);
    for (int32_t i = kernel::pipeline_kernels().separate1_twice(work, out, n, shift); i < n; ++i) {
        const int16_t v = narrowed(work[i], shift);
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
}

// Last to first, as each pair lies at or above its sample: a remainder one by one at the
// top, then groups of eight, each read before its pairs are written.
void double_in_place(int16_t *work, int32_t n) {
    const auto one = [work](int32_t i) {
        const int16_t v = work[i];
        work[2 * i + 1] = v;
        work[2 * i] = v;
    };
    const int32_t whole = n - n % 8;
    for (int32_t i = n - 1; i >= whole; --i) one(i);
    for (int32_t i = kernel::pipeline_kernels().double8_down(work, whole) - 1; i >= 0; --i) one(i);
}

void merge_twice(const int16_t *plane, int16_t *work, int32_t frames) {
    for (int32_t j = 0; j < frames; ++j) {
        work[2 * j] = plane[j];
        work[2 * j + 1] = plane[j];
    }
}

}  // namespace zu
