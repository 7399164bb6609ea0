// The smoothing step of continuous timing at quality 2: the low-pass over every up-sampled
// frame, as the block-relative step runs it (frame p of the result is the FIR centred on
// up-sampled frame p - h, h = L / 2; the first block after a reset gives n - h frames and
// every later one n; the FIR's history keeps the frames before smoothing), but through the
// one-phase table of the low-pass (continuous.h): every product of a Q22 tap and a sample
// summed exactly, the sum rounded once, where the block-relative step rounds every pair.
#include "mem/mem.h"
#include "rate/continuous/continuous.h"
#include "rate/continuous/simd/continuous_vector.h"
#include "rate/rate.h"

namespace zu::cont {
namespace {

// The last `frames` frames before the block (history where it has them, silence before),
// then the block's first `head` frames.
void join(const FirFilter *filter, int32_t frames, const int16_t *block, int32_t head, int32_t C,
          int16_t *joined) {
    const int32_t held = filter->histCount / C;
    const int32_t kept = held < frames ? held : frames;
    const int32_t silent = (frames - kept) * C;
    zuMemset(joined, 0, static_cast<uint32_t>(silent) * sizeof(int16_t));
    zuMemcpy(joined + silent, filter->histBuf + filter->histCount - kept * C,
             static_cast<uint32_t>(kept * C) * sizeof(int16_t));
    zuMemcpy(joined + frames * C, block, static_cast<uint32_t>(head * C) * sizeof(int16_t));
}

}  // namespace

int32_t smooth(ResampleInstance *inst, const rate::Kernels &k, int32_t frames, int32_t channels,
               int16_t *buffer) {
    SmoothSpan span;
    if (const int32_t status = begin_smoothing(inst, frames, channels, &span); status != 1) {
        return status;
    }
    const FirFilter *filter = inst->filter;
    const int32_t n = frames;
    const int32_t C = channels;
    const int32_t half = span.half, limit = span.limit;

    // Output p reads the frames p - h - pad .. p + h (the pad taps are zero).
    const int32_t T = inst->contTaps;
    const int32_t keep = T - 1;
    const int32_t reach_back = keep - half;
    const int32_t *table = inst->contTable + smooth_offset(inst);
    const PolyphaseRun run{kSmoothLayout.plain_rows(table), kSmoothLayout.twice_rows(table, 1, T),
                           kSmoothLayout.output_pairs(table, 1, T), T, 1, 1, 0, buffer,
                           reach_back, C, limit};
    int16_t *out = inst->smoothBuf;
    FramePhase at{span.first, 0};

    // Windows that start before the block read the frames before it and its head joined.
    int16_t joined[2 * kMaxTaps * ZU_MAX_CHANNELS];
    if (at.n < reach_back && at.n < limit) {
        join(filter, keep, buffer, n < keep ? n : keep, C, joined);
        down_outputs_joined(*k.cont, run, joined, keep, at, out);
    }
    down_outputs(*k.cont, run, at, out);

    return end_smoothing(inst, span, n, C, buffer);
}

}  // namespace zu::cont
