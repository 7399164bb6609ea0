// Vector forms of the FIR runs of the down-sampler and the smoothing step, for one and two
// channels: output j is centred on frame start + round(j step / 2^20) of the block and
// written to out[j C ..]; each output takes its taps in vector lanes (the pairs of both
// channels side by side for two). The runs start at output `first` and go on while the
// window lies in the block (position below limit, and at least half from its start, which
// the caller has checked for `first`). They return the first output not done: `first`
// when there is no vector form for this channel count or processor.
#pragma once

#include <cstdint>

#include "fixed_point.h"
#include "zuResample/zuResample.h"

namespace zu::kernel {

struct FirRun {
    const int32_t *centre_q30;  // coefficient of the centre tap; the others follow it
    int32_t half;               // pairs on each side of the centre
    const int16_t *x;           // the block, interleaved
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

int32_t fir_run_vector(const FirRun &run, int32_t first);

// One output centred on frame p of x whose window reaches into the filter's history
// (-half <= p < half, the history as FilterProcess requires it), every channel, saturated
// into out[0 .. channels - 1]. False, having done nothing, without a vector form.
bool fir_history_vector(const FirFilter *filter, const int16_t *x, int32_t p, int32_t channels,
                        int16_t *out);

namespace avx2 {
int32_t fir_run(const FirRun &run, int32_t first);
bool fir_history(const FirFilter *filter, const int16_t *x, int32_t p, int32_t channels,
                 int16_t *out);
}
namespace neon {
int32_t fir_run(const FirRun &run, int32_t first);
bool fir_history(const FirFilter *filter, const int16_t *x, int32_t p, int32_t channels,
                 int16_t *out);
}

}  // namespace zu::kernel
