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

// The smoothing step's buffer: room for a block of `frames` frames of C channels plus
// kSmoothSlack frames. Makes smoothBuf hold at least `need` samples, allocating only when
// it must grow; the old buffer goes first, and smoothCap only ever describes the buffer
// actually held (0 when the new one could not be had).
constexpr int32_t kSmoothSlack = 128;
bool reserve_smooth_buffer(ResampleInstance *inst, int32_t need);

}  // namespace zu
