// Half-band by-2 filters: doubling and halving the rate of one channel of int16 samples
// with two polyphase branches, each a cascade of three first-order all-pass sections.
//
// Scaling: a sample s enters as s * 1024 (Q10 of a sample). Every state word holds a
// section's last input or output in that same scale. A section multiplies a 32-bit
// difference by an unsigned Q16 coefficient (below 2^16): the product needs at most 48
// bits and is formed exactly in 64 bits, then shifted right by 16 (toward minus
// infinity). Differences and sums wrap in 32 bits; with int16 input every word stays
// below 2^29 in magnitude (an all-pass section with coefficient c amplifies a bounded
// input by at most 1 + 2c), so the wrap never acts on a state these functions made.
#include "fixed_point.h"
#include "pipeline/simd/kernels.h"
#include "zuResample/zuResample.h"

namespace {

// Q16 coefficients of sections 1, 2 and 3 of each branch.
struct Coeffs {
    int32_t c1_q16, c2_q16, c3_q16;
};
constexpr Coeffs kSetA{3284, 24441, 49528};
constexpr Coeffs kSetB{12199, 37471, 60255};

// One branch's four words: its last input and the last outputs of its three sections.
struct Branch {
    int32_t in, y1, y2, y3;
};

// One first-order all-pass section, (c + z^-1) / (1 + c z^-1), in the form
// y = x[-1] + floor((x - y[-1]) * c / 2^16).
inline int32_t allpass_section(int32_t x, int32_t x_prev, int32_t y_prev, int32_t c_q16) {
    const int64_t product = zu::mul64(zu::sub_wrap(x, y_prev), c_q16);
    return zu::add_wrap(x_prev, zu::wrap32(zu::floor_shift64(product, 16)));
}

// Runs the three sections of a branch on the scaled input u; returns the branch output.
inline int32_t branch_step(Branch &b, int32_t u, const Coeffs &c) {
    const int32_t y1 = allpass_section(u, b.in, b.y1, c.c1_q16);
    const int32_t y2 = allpass_section(y1, b.y1, b.y2, c.c2_q16);
    const int32_t y3 = allpass_section(y2, b.y2, b.y3, c.c3_q16);
    b = Branch{u, y1, y2, y3};
    return y3;
}

constexpr int kSampleShift = 10;  // a sample is held as s * 1024

inline int32_t scaled(int16_t s) { return zu::shl32(s, kSampleShift); }

// Q10 sample -> int16, rounded to nearest (ties up) in 32 bits, then saturated.
inline int16_t q10_to_sample(int32_t x_q10) {
    return zu::sat16(zu::floor_shift(zu::add_wrap(x_q10, 1 << (kSampleShift - 1)), kSampleShift));
}

// The mean of two Q10 branch outputs -> int16: (p + q + 1024) >> 11 in 32 bits, saturated.
inline int16_t q10_mean_to_sample(int32_t p_q10, int32_t q_q10) {
    const int32_t sum = zu::add_wrap(zu::add_wrap(p_q10, q_q10), 1 << kSampleShift);
    return zu::sat16(zu::floor_shift(sum, kSampleShift + 1));
}

inline Branch load(const HalfbandState *s, int first) {
    return Branch{s->w[first], s->w[first + 1], s->w[first + 2], s->w[first + 3]};
}

inline void store(HalfbandState *s, int first, const Branch &b) {
    s->w[first] = b.in;
    s->w[first + 1] = b.y1;
    s->w[first + 2] = b.y2;
    s->w[first + 3] = b.y3;
}

}  // namespace

extern "C" {

// Doubling: words w0..w3 are branch A (even outputs), w4..w7 branch B (odd outputs); both
// branches see every input sample.
int32_t zuUpsampleBy2(const int16_t *input, int16_t count, int16_t *output,
                      HalfbandState *state) {
    if (count <= 0) return state->w[3];
    const zu::kernel::PipelineKernels &kernels = zu::kernel::pipeline_kernels();
    if (kernels.upsample_by2 != nullptr) {
        kernels.upsample_by2(input, count, output, state);
        return state->w[3];
    }
    Branch a = load(state, 0);
    Branch b = load(state, 4);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t u = scaled(input[n]);
        output[2 * n] = q10_to_sample(branch_step(a, u, kSetA));
        output[2 * n + 1] = q10_to_sample(branch_step(b, u, kSetB));
    }
    store(state, 0, a);
    store(state, 4, b);
    return a.y3;
}

// Halving: words w0..w3 are branch B on the even-numbered inputs, w4..w7 branch A on the
// odd-numbered ones; each pair gives the rounded mean of the two branch outputs. An odd
// last sample is left unread; the result points just past the last sample read.
const int16_t *zuDownsampleBy2(const int16_t *input, int32_t count, int16_t *output,
                               HalfbandState *state) {
    const int32_t pairs = count / 2;
    if (pairs <= 0) return input;
    const zu::kernel::PipelineKernels &kernels = zu::kernel::pipeline_kernels();
    if (kernels.downsample_by2 != nullptr) {
        kernels.downsample_by2(input, pairs, output, state);
        return input + 2 * pairs;
    }
    Branch b = load(state, 0);
    Branch a = load(state, 4);
    for (int32_t m = 0; m < pairs; ++m) {
        const int32_t p = branch_step(b, scaled(input[2 * m]), kSetB);
        const int32_t q = branch_step(a, scaled(input[2 * m + 1]), kSetA);
        output[m] = q10_mean_to_sample(p, q);
    }
    store(state, 0, b);
    store(state, 4, a);
    return input + 2 * pairs;
}

}  // extern "C"
