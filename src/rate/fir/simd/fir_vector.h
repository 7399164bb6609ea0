// Vector forms of the FIR runs of the down-sampler and the smoothing step, for one and two
// channels: output j is centred on frame start + round(j step / 2^20) of the block and
// written to out[j C ..]; each output takes its taps in vector lanes (the pairs of both
// channels side by side for two). They return the first output not done: `first` when
// there is no vector form for this channel count or processor.
#pragma once

#include <cstdint>

#include "fixed_point.h"
#include "simd/cpu.h"
#include "zuResample/zuResample.h"

namespace zu::kernel {

struct FirRun {
    const int32_t *centre_q30;  // coefficient of the centre tap; the others follow it
    int32_t half;               // pairs on each side of the centre
    const int16_t *x;           // the block, interleaved
    const int16_t *history;     // the history's end: frame -m is history[-m C ..]
    int32_t channels;
    int32_t start;              // frame of output 0
    int32_t step_q20;           // frames per output, Q20
    int32_t limit;              // first position whose window leaves the block
    int16_t *out;               // output 0, channel 0
};

// Position of output j, as the down-sampler defines it (64-bit product, ties up).
constexpr int32_t fir_position(int32_t start, int32_t step_q20, int32_t j) {
    return add_wrap(start, wrap32(round_shift(mul64(j, step_q20), 20)));
}

// The FIR's vector entries at one instruction-set level. run: outputs from `first` on
// whose window lies in the block, while the position is below limit (the caller has
// checked that the first one is at least half); the plain entry does none. vector: whether
// run has a vector form, so that the outputs reaching back into the history are worth
// gathering for it.
using FirLoop = int32_t(const FirRun &run, int32_t first);
struct FirKernels {
    FirLoop *run;
    bool vector;
};

// Outputs from `first` on whose window reaches back into the history: while the position
// is below both half and limit. The history holds what FilterProcess requires.
int32_t fir_history_run(const FirKernels &k, const FirRun &run, int32_t first);

// The loops each instruction set's files define.
namespace avx2 {
FirLoop fir_run;
}
namespace sse41 {
FirLoop fir_run;
}
namespace neon {
FirLoop fir_run;
}

}  // namespace zu::kernel
