// The down-sampler: the low-pass evaluated at the input frame nearest to each output
// instant, with the position and the input tail carried to the next block.
#include "fixed_point.h"
#include "rate/fir/kernel.h"
#include "rate/rate.h"
#include "rate/fir/simd/fir_vector.h"
#include "rate/plan.h"

namespace zu::rate {

// Output j is centred on input frame filterPos + round(j inPerOut / 2^20): the Q20 offset
// j x inPerOut (64 bits) rounded to a whole frame, ties upward. A position below
// frames - half has its whole window inside the history and the block. Every channel of
// an output frame is computed at once: first the frames whose window reaches into the
// history, then those wholly in the block (vector lanes where there is a form for the
// channel count).
int32_t down_fir(ResampleInstance *inst, const Kernels &k, const int16_t *input, int32_t frames,
                 int32_t channels, int16_t *output) {
    FirFilter *filter = inst->filter;
    const int32_t half = fir_half(inst->filterLength);
    const int32_t step_q20 = inst->inPerOut;
    if (step_q20 <= 0 || frames < 1 || channels < 1 || channels > ZU_MAX_CHANNELS) {
        return 0;
    }
    if (!fir_history_fits(filter, half, inst->filterPos, channels)) {
        restart_fir_history(filter, half, channels, &inst->filterPos);
    }
    const kernel::FirRun run{filter->coeffs + half, half, input,
                             filter->histBuf + filter->histCount, channels, inst->filterPos,
                             step_q20, frames - half, output};

    const kernel::FirKernels &fir = *k.fir;
    int32_t j = kernel::fir_history_run(fir, run, 0);
    int32_t p = kernel::fir_position(run.start, step_q20, j);
    for (; p < run.limit && p < half; p = kernel::fir_position(run.start, step_q20, ++j)) {
        for (int32_t c = 0; c < channels; ++c) {
            store_sample(output + j * channels + c, sat16(fir::value(filter, input, p, c, channels)));
        }
    }
    if (p < run.limit) {
        j = fir.run(run, j);
    }
    for (p = kernel::fir_position(run.start, step_q20, j); p < run.limit;
         p = kernel::fir_position(run.start, step_q20, ++j)) {
        for (int32_t c = 0; c < channels; ++c) {
            store_sample(output + j * channels + c,
                         sat16(fir::in_block(run.centre_q30, half, input + c, p, channels)));
        }
    }
    const int32_t count = j;
    int32_t end = p;
    // The configured steps never carry the next position more than half a filter past the
    // block; a larger step would leave frames that no history can hold.
    if (end > frames + half) {
        end = frames + half;
    }
    inst->filterPos = end - frames;
    keep_fir_history(filter, input, frames, channels, end - half);
    return count;
}

}  // namespace zu::rate
