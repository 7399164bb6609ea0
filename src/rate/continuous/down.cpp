// Down-sampling on the exact grid through the polyphase table. An output at input position
// n + k / O (frames) is the dot product of phase k's T taps with the input frames up to
// n + h + 2 (h = L / 2; T is L + 3 rounded up to a multiple of four, the extra taps zero
// at the front; with one phase, a whole-number ratio, the frames up to n + h and T is L
// rounded up; continuous.h describes the taps' format). The tail keeps the last T - 1
// input frames, enough for any output a block leaves to the next one; outputs whose window
// starts in the tail read a joined copy of tail and block head, all others read the block
// itself.
#include <cstddef>

#include "mem/mem.h"
#include "rate/continuous/continuous.h"
#include "rate/continuous/simd/continuous_vector.h"
#include "rate/rate.h"

namespace zu::cont {
namespace {

// One output frame of C channels from a row as it is or twice over (continuous.h).
// Scaling: each Q22 tap (256 hi + lo, below 2^23) times int16 samples, summed per channel
// in 64 bits, rounded from Q22 once and saturated: the same value as the vector forms'
// split sums. The taps run outside, the channels of a frame inside.
template <int32_t C, bool kTwice>
inline void output_frame(const int16_t *row, const int16_t *x, int32_t count, int16_t *out) {
    int64_t acc[static_cast<std::size_t>(C)] = {};
    const int16_t *lo = row + (kTwice ? 2 : 1) * count;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t at = kTwice ? twice_at(j) : j;
        const int32_t tap_q22 = row[at] * (1 << kTapShift) + lo[at];
        const int16_t *frame = x + j * C;
        for (int32_t c = 0; c < C; ++c) {
            acc[c] += mul64(tap_q22, load_sample(frame + c));
        }
    }
    for (int32_t c = 0; c < C; ++c) {
        store_sample(out + c, sat16(wrap32(round_shift(acc[c], kTapFraction))));
    }
}

// The plain loop, with the channel count fixed at compile time; local copies because the
// library is built without type-based alias analysis.
template <int32_t C, bool kTwice>
void plain_outputs_of(const PolyphaseRun &ref, FramePhase &at_ref, int16_t *&out_ref) {
    const PolyphaseRun run = ref;
    FramePhase at = at_ref;
    int16_t *out = out_ref;
    for (; at.n < run.limit; at.advance(run), out += C) {
        const int16_t *row = kTwice ? twice_row(run.stereo, run.taps, at.k)
                                    : down_row(run.rows, run.taps, at.k);
        output_frame<C, kTwice>(row, run.x + (at.n - run.offset) * C, run.taps, out);
    }
    at_ref = at;
    out_ref = out;
}

template <int32_t C>
void plain_outputs(const PolyphaseRun &run, FramePhase &at, int16_t *&out) {
    if (run.rows != nullptr) {
        plain_outputs_of<C, false>(run, at, out);
    } else {
        plain_outputs_of<C, true>(run, at, out);
    }
}

FramePhase place_of(int32_t pos, int32_t step_out) {
    int32_t n = pos / step_out;
    int32_t k = pos - n * step_out;
    if (k < 0) {  // floor division for positions before the block
        k += step_out;
        --n;
    }
    return FramePhase{n, k};
}

}  // namespace

void down_outputs(const ContinuousKernels &k, const PolyphaseRun &run, FramePhase &at,
                  int16_t *&out) {
    if (run.taps % kTapGroup == 0) {
        k.down(run, at, out);  // the vector forms take whole groups of taps
    }
    switch (run.channels) {
    case 1: plain_outputs<1>(run, at, out); break;
    case 2: plain_outputs<2>(run, at, out); break;
    case 3: plain_outputs<3>(run, at, out); break;
    case 4: plain_outputs<4>(run, at, out); break;
    case 5: plain_outputs<5>(run, at, out); break;
    case 6: plain_outputs<6>(run, at, out); break;
    case 7: plain_outputs<7>(run, at, out); break;
    default: plain_outputs<ZU_MAX_CHANNELS>(run, at, out); break;
    }
}

void down_outputs_joined(const ContinuousKernels &k, const PolyphaseRun &run,
                         const int16_t *joined, int32_t keep, FramePhase &at, int16_t *&out) {
    PolyphaseRun early = run;
    early.x = joined;
    early.offset = run.offset - keep;
    early.limit = run.limit < run.offset ? run.limit : run.offset;
    down_outputs(k, early, at, out);
}

namespace {

// The last `keep` frames of tail and block become the tail.
void keep_tail(int16_t *tail, int32_t keep, const int16_t *block, int32_t frames, int32_t C) {
    if (frames >= keep) {
        zuMemcpy(tail, block + (frames - keep) * C, static_cast<uint32_t>(keep * C) * sizeof(int16_t));
        return;
    }
    const int32_t moved = (keep - frames) * C;
    for (int32_t i = 0; i < moved; ++i) {  // to lower addresses: a forward copy
        tail[i] = tail[frames * C + i];
    }
    zuMemcpy(tail + moved, block, static_cast<uint32_t>(frames * C) * sizeof(int16_t));
}

}  // namespace

void clear_tail(ResampleInstance *inst, int32_t channels) {
    if (inst->contTail != nullptr && inst->contTaps > 0) {
        zuMemset(inst->contTail, 0,
                 static_cast<uint32_t>((inst->contTaps - 1) * channels) * sizeof(int16_t));
    }
    inst->contChannels = channels;
}

int32_t downsample(ResampleInstance *inst, const rate::Kernels &k, const int16_t *input,
                   int32_t frames, int32_t channels, int16_t *output) {
    const int32_t C = channels;
    const int32_t T = inst->contTaps;
    const int32_t keep = T - 1;                                   // frames of tail
    const int32_t O = inst->contStepOut;
    const int32_t ahead = fir_half(inst->filter->length) + taps_after(O);  // frames after n
    const int32_t reach_back = T - 1 - ahead;                     // frames before n
    int16_t *tail = inst->contTail;

    // An output is made when its window ends inside the block: n + h + 2 < frames.
    const int32_t limit = frames - ahead;
    FramePhase at = place_of(inst->contPos, O);
    if (at.n < -ahead) {
        at = FramePhase{0, 0};  // no block leaves its next output further back
    }
    const TableLayout layout = down_layout(inst);
    const int32_t *table = inst->contTable;
    PolyphaseRun run{layout.plain_rows(table), layout.twice_rows(table, O, T),
                     layout.output_pairs(table, O, T), T, O,
                     inst->contStepIn / O, inst->contStepIn % O, input, reach_back, C,
                     limit};
    int16_t *o = output;

    // Windows that start in the tail (n - h - 1 < 0) read tail and block head joined.
    int16_t joined[2 * kMaxTaps * ZU_MAX_CHANNELS];
    if (at.n < reach_back && at.n < limit) {
        const int32_t head = frames < keep ? frames : keep;
        zuMemcpy(joined, tail, static_cast<uint32_t>(keep * C) * sizeof(int16_t));
        zuMemcpy(joined + keep * C, input, static_cast<uint32_t>(head * C) * sizeof(int16_t));
        down_outputs_joined(*k.cont, run, joined, keep, at, o);
    }
    down_outputs(*k.cont, run, at, o);
    keep_tail(tail, keep, input, frames, C);
    inst->contPos = narrow32((int64_t{at.n} - frames) * O + at.k);
    return static_cast<int32_t>((o - output) / C);
}

}  // namespace zu::cont
