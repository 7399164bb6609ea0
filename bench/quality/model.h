// A double-precision model of our continuous timing: the same interpolator or filter at
// the same exact output positions, on the same input after the same half-band ladder.
//
// The ladder (low input rates raised to 48 or 64 kHz) is the library's own: its exported
// half-band doubling is run on the input, frame by frame, as the converter runs it. The
// rate step after it is modelled in double precision at position o x I / O (I / O the
// raised input rate over the output rate in lowest terms):
//  - up, quality 0: the line through the two frames around the position;
//  - up, quality 1: the Catmull-Rom cubic through the four frames around it;
//  - up, quality 2: that cubic, then the configured low-pass run over every output;
//  - down: the configured low-pass, continued between input frames by the Catmull-Rom
//    cubic, centred on the position.
// With Q10 phases, the up-samplers' fraction is rounded to the nearest 1/1024 of a frame
// as the library's interpolators take it; the position itself stays exact.
// Frames before the stream are silent; the taps are the ones the library configured for
// the same pair and quality (read from an instance after its first frame). Only the
// output is rounded to 16 bits, so the model shows what the algorithm reaches without
// fixed-point arithmetic inside.
#pragma once

#include "common/engine.h"

namespace zuquality {

// The ratio of the rate step, after the ladder, is not a whole number, or the host's is
// not: the paths on which continuous timing moves output instants.
bool fractional_pair(int in_rate, int out_rate);

// The pairs the model is measured on: every pair whose rate step converts (all but
// those the half-band ladder alone takes to the output rate); with Q10 phases, only
// those whose rate step goes up (down, both models are the same).
bool model_covers(int in_rate, int out_rate, bool q10_phase);

// The model at quality q, for 16-bit stereo input with the same signal in both channels
// ("model q1", with Q10 phases "model q1 Q10"); channel 0 is modelled and written to
// both output channels.
zubench::EngineSpec model_spec(int q, bool q10_phase);

// `e` is a model with Q10 phases.
bool q10_model(const zubench::EngineSpec &e);

}  // namespace zuquality
