// Rate conversion engine: what the other subsystems may call besides the exported
// functions, and what the engine's own files share.
#pragma once

#include "zuResample/zuResample.h"

namespace zu {

constexpr int32_t kSinTabSize = 1024;    // half a period of the sine, Q30
constexpr int32_t kHammTabSize = 127;    // the longest filter's window, Q30
constexpr int32_t kFirMaxLength = ZU_FIR_MAX_TAPS - 1;  // odd lengths up to 127 fit the taps

// The Q10 phase configuration and a restart give the next block's first output: the
// block-relative up-samplers then begin on the block's first frame.
constexpr int32_t kRestartPhase_q10 = 1024;

// Puts the converter's position back to a start of stream without configuring again: the
// restart phase and, in continuous timing, the grid from its reference frame with a silent
// tail at the next block. The FIR's and the interpolators' histories are the caller's.
void restart_rate_stream(ResampleInstance *inst);

// Taps on each side of the centre tap: the filter's delay in frames.
constexpr int32_t fir_half(int32_t length) { return length / 2; }

// True when the FIR state can serve a block with the given channel count: the first
// position lies within half a filter of the block start, the history holds every frame
// the first window reaches back to, and nothing exceeds histBuf. The converter's own
// blocks always leave such a state; anything else is restarted rather than read.
bool fir_history_fits(const FirFilter *filter, int32_t half, int32_t filterPos,
                      int32_t channels);

// Puts the FIR back to a start of stream for the given channel count: half a filter of
// silent frames in the history, the first output centred on frame 0 of the next block.
void restart_fir_history(FirFilter *filter, int32_t half, int32_t channels,
                         int32_t *filterPos);

// Makes frames `from` .. frames - 1 of the sequence "history, then block" the new
// history. `from` may be negative (the kept frames then begin in the old history) but not
// below -histCount / channels, nor above frames.
void keep_fir_history(FirFilter *filter, const int16_t *block, int32_t frames,
                      int32_t channels, int32_t from);

// One block of interleaved frames through the plan the instance's configuration stored:
// RateCore's result, without RateCore's checks of what the plan was made for (a record
// whose fields no longer match its plan goes through RateCore).
int32_t convert_block(ResampleInstance *inst, const int16_t *input, int32_t frames,
                      int32_t channels, int16_t *output);

// ---- Continuous timing ------------------------------------------------------------------
// Completes a configuration for continuous timing: the rates in lowest terms, a restarted
// grid, exact whole-number phases and, for lower output rates, the polyphase table (from
// the instance's memory table). Configuration calls it after its own steps.
void configure_continuous(ResampleInstance *inst);

// False only in continuous timing when the set-up needs a table that could not be
// allocated; the frame then fails and the next one configures again.
bool continuous_ready(const ResampleInstance *inst);

// Gives the continuous set-up's block back to the memory table; nothing when none is held.
void release_continuous(ResampleInstance *inst);

// Whether the configuration just made has every table its engine needs: false when one
// could not be allocated (the frame then fails and the next one configures again).
bool converter_ready(const ResampleInstance *inst);

// ---- The high-fidelity qualities (3 and 4) ---------------------------------------------------
// Quality 3, "high", and 4, "very high" (an extension value): the same converter, quality
// 4 with a longer low-pass, coefficients of more bits and 24/32-bit input kept at its width.
constexpr int32_t kQualityHigh = 3;
constexpr int32_t kQualityVeryHigh = 4;
constexpr bool is_high_fidelity(int32_t quality) {
    return quality == kQualityHigh || quality == kQualityVeryHigh;
}
// Rates it takes, in Hz; the other qualities take the fourteen of sampRateTab.
constexpr int32_t kHighMinRate = 1000;
constexpr int32_t kHighMaxRate = 768000;

// Gives the high-fidelity converter's block back; nothing when none is held.
void release_hifi(ResampleInstance *inst);
// Puts the held high-fidelity converter back to the start of a stream (restart_rate_stream).
void restart_hifi(ResampleInstance *inst);

// Whether qualities 3 and 4 take the frame's samples at their own width, for the
// configuration in force: input wider than 16 bits, and nothing mixed, or mono mixed to
// mono (its 1 x 2 row on the two equal channels is then applied at that width, not by the
// 16-bit mixer). Quality 4 keeps that width in its history; quality 3 rounds it to 16 bits.
bool hifi_takes_width(const ResampleInstance *inst);

// The bits qualities 3 and 4 round their result to, left-justified in 32: the output
// format's (24 for packed 24-bit, 32 for 32-bit integers and floats), 32 as well for
// quality 4's 16-bit output dithered from input wider than 16 bits, which it takes at its
// width (the dither then narrows the result), else 16.
int32_t hifi_output_bits(const ResampleInstance *inst);

// Where quality 3's output goes, piece by piece: `count` int32 samples rounded at
// hifi_output_bits() and left-justified, written at `out` in the host's format (dithered
// where it narrows). Returns the byte past the last one written.
using HifiSink = uint8_t *(*)(ResampleInstance *inst, int32_t *wide, int32_t count, uint8_t *out);

// Quality 3 straight to the host's format: `frames` interleaved frames of `channels`
// samples, int32 left-justified in 32 bits (a 24-bit sample << 8: input wider than 16 bits,
// unmixed) or int16, converted at the converter's own precision. `scratch` (scratchSamples
// int32, at least 8 x 772 of them) takes each piece's output before `sink` stores it.
// Returns the output frames, or -1 without a converter made for these channels.
int32_t hifi_process_wide(ResampleInstance *inst, const int32_t *in, int32_t frames,
                          int32_t channels, int32_t *scratch, int32_t scratchSamples,
                          uint8_t *out, HifiSink sink);
int32_t hifi_process_wide(ResampleInstance *inst, const int16_t *in, int32_t frames,
                          int32_t channels, int32_t *scratch, int32_t scratchSamples,
                          uint8_t *out, HifiSink sink);

// Output frames the high-fidelity converter puts ahead of a stream's first input frame at
// these rates: the held converter's when it was made for them, else one made and given
// back for the answer (0 when the memory table has nothing for it). 0 for equal rates.
int64_t hifi_delay_frames(const ResampleInstance *inst, int32_t inRate, int32_t outRate);

// What both smoothing steps (the block-relative one and continuous timing's) share: frame
// p of the result is the FIR centred on up-sampled frame p - half, so the first block after
// a reset gives n - half frames and every later one n; the FIR's history keeps the frames
// before smoothing. The results go to smoothBuf, then back over the block.
struct SmoothSpan {
    int32_t half;   // the filter's delay in frames
    int32_t first;  // the first output's frame (filterPos)
    int32_t limit;  // outputs are made while their frame lies below it
    int32_t end;    // where the next block's first output lies, from this block's start
    int32_t count;  // outputs of this block
};

// Checks the block (0 for a refused one), makes smoothBuf hold a block of `frames` frames
// of C channels plus a slack of 128 frames (-1, with the state left as it was, when it
// cannot be had: it grows only when it must, the old buffer going first, and smoothCap
// only ever describes the buffer held) and restarts a FIR history that cannot serve the
// block. 1 with the span filled, else nothing changed but the buffer.
int32_t begin_smoothing(ResampleInstance *inst, int32_t frames, int32_t channels,
                        SmoothSpan *span);

// Keeps the history and the next position, copies the results over the block; the count.
int32_t end_smoothing(ResampleInstance *inst, const SmoothSpan &span, int32_t frames,
                      int32_t channels, int16_t *buffer);

// ---- Stream timing ----------------------------------------------------------------------
// A stream as the converter receives it: blocks of `block` frames at `rate` Hz (the host's
// rate after the pipeline's doublings), already delayed by `ahead_q20` (Q20 frames of
// `rate`) by the stages before the converter.
struct StreamShape {
    int32_t rate;
    int32_t outRate;
    int32_t quality;
    int32_t continuous;  // PARAM_CONTINUOUS_TIMING
    int32_t block;
    int64_t ahead_q20;
    // Quality 3: the high-fidelity converter's delay in output frames (hifi_delay_frames).
    int64_t hifiLead = 0;
};

// What a configuration of that shape gives, from the shape alone (no instance is touched):
// the Q20 ratio the room check reads (outPerIn), `lead`, the stream's outputs that come
// before its first input frame (the delay, in whole output frames), and `frames`, the
// outputs that cover the first `inFrames` frames (at `rate`) once the lead is cut. Each
// quality states its own delay here. inFrames must lie in 0 .. kMaxStreamFrames.
struct StreamCount {
    int32_t outPerIn_q20;
    int64_t lead;
    int64_t frames;
};
constexpr int64_t kMaxStreamFrames = int64_t{1} << 40;
StreamCount count_stream(const StreamShape &shape, int64_t inFrames);

}  // namespace zu
