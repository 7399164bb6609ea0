// The high-fidelity engine's kernels: a run of consecutive outputs, every channel, from
// the coefficient rows.
//
// Scaling: samples are int16, coefficients Q(shift) split in 16-bit halves hi
// (x 2^loBits) and lo (see coefficients.h).
// Over a chunk of `chunk` taps (at most kMaxChunkTaps) the products with hi and with lo
// are summed in 32 bits: |x| <= 2^15 and the row's |hi| sum over a chunk stays below 2^16
// (checked when the rows are made), and so does the row's |lo| sum, so no partial sum of
// any grouping overflows. Each chunk then adds hi_sum * 2^8 + lo_sum in int64. The sum
// is exact, so the order a kernel adds in does not change it; the one rounding is the
// output's.
//
// A history wider than 16 bits (samples of 17 to 32 bits in int32) goes through the same
// 16-bit products: each sample x is split as x = hi * 2^16 + lo + 2^15 with hi = floor(x /
// 2^16) and lo = (x mod 2^16) - 2^15, both in [-2^15, 2^15), the bound of a 16-bit sample.
// So each of the four sums (hi and lo of the samples by hi and lo of the coefficients)
// stays below 2^31 over a chunk, as above, and is widened to int64 chunk by chunk (below
// 2^31 per chunk, so far from 2^63 over any row). The exact sum is then, in 128 bits (it
// may reach 2^31 times a row's magnitude sum, 2^77):
//   2^(16 + loBits) hh + 2^16 hl + 2^loBits lh + ll + 2^15 * (the row's sum),
// and every row sums to exactly 1.0, 2^shift (coefficients.h; an interpolated output's two
// rows each do), so the offset's share is a constant. run_wide, the plain reference, sums
// whole products in 128 bits and needs neither the split nor the rows' sum.
//
// Mostly, though, a wider history's sums fit int64 whole: a sample of dataBits is at most
// 2^(dataBits - 1) in magnitude, so a row whose magnitudes sum to M never sums past
// 2^(dataBits - 1) M, in any order; with M below 2^(64 - dataBits), less the room the
// rounding takes, every product and partial sum is exact in int64 (a Q30 row of
// magnitude below 4.0 by 32-bit samples). whole_sums_fit() says when; the kernels for it
// take rows of whole coefficients (int32, to_whole_rows()) and multiply 32 by 32 bits into
// int64 lanes, with the same outputs as run_wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/cpu.h"

namespace zu::hifi {

constexpr int32_t kStepTaps = 16;    // a row's stride is a multiple of this
constexpr int32_t kMaxChunkTaps = 256;  // taps the rows are designed to sum in 32 bits at most
constexpr int32_t kMinChunkTaps = 32;   // a multiple of two steps of every kernel
constexpr int kPhaseFracBits = 16;   // the fraction between interpolated rows, Q16

// `count` outputs from the instant x + phase / up on, one step of stepWhole + stepPart / up
// frames apart. x is the first frame of the first output's window in channel 0's plane;
// channel c's plane starts chanStride samples further. With `phases` 0 the row of an
// output is its phase; otherwise the output interpolates between rows
// floor(phase * phases / up) and the next, by the Q16 remainder. Outputs are interleaved.
struct Run {
    const int16_t *x;
    int32_t chanStride;
    int32_t channels;
    const int16_t *coef;  // rows of stride hi values, then stride lo values
    int32_t stride;
    int32_t phase;
    int32_t up;
    int32_t stepWhole;
    int32_t stepPart;
    int32_t phases;
    int32_t shift;   // the coefficients' fraction bits
    int32_t loBits;  // c = hi * 2^loBits + lo
    int32_t chunk;  // taps summed in 32 bits at a time: a multiple of kMinChunkTaps, or stride
    int32_t count;
    int16_t *out;  // 16-bit outputs, or null for outWide
    // 32-bit outputs instead: rounded to outBits, left-justified, low bits zero.
    int32_t *outWide = nullptr;
    int32_t outBits = 16;
    // The samples' bits: 16 for x; more for xWide, the samples of a wider history (planes
    // of int32 in place of x's, for the wide kernels only).
    int32_t dataBits = 16;
    const int32_t *xWide = nullptr;
    // For the kernels over whole coefficients (select_whole_kernel): rows of stride int32
    // coefficients c = hi * 2^loBits + lo, in place of coef's halves.
    const int32_t *coefWhole = nullptr;
};

using RunKernel = void (*)(const Run &run);

// Output rounding, shared by every kernel: y, already rounded to outBits, saturated; and
// the exact sum v (samples of dataBits times coefficients of `shift` fraction bits, or
// that times 2^extra) rounded once, round_bits dropped.
inline int16_t saturate16(int64_t y) {
    return y > INT16_MAX ? INT16_MAX : y < INT16_MIN ? INT16_MIN : static_cast<int16_t>(y);
}
inline int32_t saturate_left(int64_t y, int32_t out_bits) {
    const int64_t top = (int64_t{1} << (out_bits - 1)) - 1;
    y = y > top ? top : y < -top - 1 ? -top - 1 : y;
    return static_cast<int32_t>(static_cast<uint32_t>(y) << (32 - out_bits));
}
inline int16_t output16(int64_t v, int32_t round_bits) {
    return saturate16((v + (int64_t{1} << (round_bits - 1))) >> round_bits);
}
inline int32_t output32(int64_t v, int32_t round_bits, int32_t out_bits) {
    return saturate_left((v + (int64_t{1} << (round_bits - 1))) >> round_bits, out_bits);
}

// The plain kernel: the reference every vector kernel matches bit for bit.
void run_plain(const Run &run);
// The plain kernel over a wider history (xWide, dataBits above 16), summed in 128 bits:
// the reference of the wide vector kernels.
void run_wide(const Run &run);

// The kernel of the instruction-set level in force (simd::level()), chosen once per engine:
// for a 16-bit history, and for a wider one (xWide; rows that each sum to 1.0).
RunKernel select_kernel();
RunKernel select_wide_kernel();

// True when every sum of the rows (count rows of 2 * stride halves, coefficients.h) by
// samples of data_bits, and that sum's rounding, fits int64.
bool whole_sums_fit(const int16_t *rows, int32_t count, int32_t stride, int32_t lo_bits, int32_t data_bits);
// The longest chunk of taps that every one of `count` rows (of 2 * stride halves) sums in
// 32 bits, its magnitudes of hi, and those of lo, below 2^16 over each chunk: the whole
// row, or a multiple of kMinChunkTaps not below `designed` (the chunk the rows were made
// for, which they keep). Long rows mostly sum whole, in one chunk, where the design's
// power of two would split them (266 taps at 44.1 -> 16 k, 384 at 192 -> 48 k).
int32_t longest_chunk(const int16_t *rows, int32_t count, int32_t stride, int32_t designed);
// The rows as whole coefficients: count rows of stride int32 into `whole`.
void to_whole_rows(const int16_t *rows, int32_t count, int32_t stride, int32_t lo_bits, int32_t *whole);
// The plain kernel over whole coefficients (coefWhole; rows that fit whole_sums_fit), and
// the one of the instruction-set level in force.
void run_whole(const Run &run);
RunKernel select_whole_kernel();

#if ZU_SIMD_X86
void run_avx512(const Run &run);
void run_wide_avx512(const Run &run);
void run_whole_avx512(const Run &run);
void run_whole_avx2(const Run &run);
void run_whole_sse41(const Run &run);
void run_avx2(const Run &run);
void run_sse41(const Run &run);
void run_wide_avx2(const Run &run);
void run_wide_sse41(const Run &run);
#endif
#if ZU_SIMD_NEON
void run_neon(const Run &run);
void run_wide_neon(const Run &run);
void run_whole_neon(const Run &run);
#endif

}  // namespace zu::hifi
