// Channel mixing: what the other subsystems may call besides the exported functions.
#pragma once

#include "zuResample/zuResample.h"

namespace zu {

// Releases the instance's mixing matrix (each allocated row, then the row array) and
// leaves it empty: mixMatrix null, mixRows and mixCols 0.
void release_mix_matrix(ResampleInstance *inst);

// True when mixMatrix holds outChannels non-null rows of at least inChannels gains each,
// so that matrix mixing for the counts in force reads only allocated gains. False after a
// set-up that ran out of memory, before the first set-up, and after the counts grew. The
// mixer writes silence in matrix mode while this is false.
bool mix_matrix_ready(const ResampleInstance *inst);

// ChannelDownMixType for 16-bit samples, each standing for itself shifted left to the input's
// width (narrowing_shift(sampleBytes)): the same output, bit for bit, with no widening
// first. Over the same memory the output begins where the input does.
int32_t mix_narrowed(ResampleInstance *inst, const int16_t *input, int32_t frames,
                     int16_t *output);

}  // namespace zu
