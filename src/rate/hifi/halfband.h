// The high-fidelity engine's half-band stages: a decimator by 2 before the polyphase stage
// when the input is the higher rate by more than about 2, an interpolator by 2 after it when
// the output is. A half-band filter keeps its centre tap at 1/2 and every other even tap
// zero, so only its taps at odd offsets are stored and summed, each once for the two
// samples it weighs (the filter is even).
//
// Samples are int32 of up to kMaxHalfbandBits bits in planes (one per channel); the pairs
// added before the products stay in int32, the products with the Q30 taps in int64, and the
// sum is exact, rounded once per output. The result is therefore the same whatever the
// kernel and however the stream is cut.
#pragma once

#include <cstdint>

namespace zu::hifi {

constexpr int32_t kMaxHalfbandBits = 30;  // a pair of samples fits int32
constexpr int kHalfbandTapBits = 30;       // the taps' fraction bits
constexpr int32_t kHalfbandStopDb = 122;   // every filter's stop band, dB (gen_hifi_halfband)

// A filter of 4 pairs - 1 taps: taps[i] at offsets +-(2i + 1) from the centre, Q30, summing
// to exactly 1/4. It passes up to passQ20 / 2^20 of its higher rate (and stops from 1/2 of
// that rate less as much).
struct HalfbandFilter {
    int32_t pairs;
    int64_t passQ20;
    const int32_t *taps;
};

constexpr int32_t kHalfbandFilterCount = 47;
extern const HalfbandFilter kHalfbandFilters[kHalfbandFilterCount];

// The shortest filter whose pass band reaches keepNum / keepDen of its higher rate (what
// the engine must keep free of what folds or images onto it): null when none does.
const HalfbandFilter *halfband_for(int64_t keepNum, int64_t keepDen);

// `count` outputs of every channel. Decimating: output j lies at window frame 2j + 2 pairs
// - 1 (its centre), the window of 4 pairs - 1 frames starting at x + 2j. Interpolating:
// outputs come in pairs, the first at the instant between window frames pairs - 1 and pairs
// (x + j being the j-th pair's window of 2 pairs frames), the second the centre frame
// `pairs` itself; `count` counts the pairs. Each sum is rounded by roundBits (the input's
// bits + 30 - the output's) and saturated to outBits.
struct HalfbandRun {
    const int32_t *x;
    int32_t inStride;  // between the channels' input planes
    int32_t channels;
    const int32_t *taps;
    int32_t pairs;
    int32_t count;
    int32_t roundBits;
    int32_t outBits;
    int32_t *out;
    int32_t outStride;  // between the channels' output planes
};

using HalfbandKernel = void (*)(const HalfbandRun &run);

struct HalfbandKernels {
    HalfbandKernel decimate;
    HalfbandKernel interpolate;
};

// The plain kernels, the reference every vector kernel matches bit for bit.
HalfbandKernels halfband_plain();
// The kernels of the instruction-set level in force (simd::level()), chosen once per engine.
HalfbandKernels select_halfband();

}  // namespace zu::hifi
