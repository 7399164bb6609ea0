// The conversion path's steps, each in its own file: the half-band ladder's run, the
// configuration a frame needs, and the frame brought into the form the core takes.
#pragma once

#include <cstdint>

#include "zuResample/zuResample.h"

namespace zu {

using PlaneSet = int16_t[ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES];

// Runs every channel through each doubling in turn, alternating between the two plane
// sets; returns the set that holds the result. Mono input stands in two equal channels:
// while the two states of a stage are equal as well, the second channel's run would repeat
// the first one's, so only the first runs and its state is copied. one_plane says whether
// the second plane is still only implied by the first (in and out).
int16_t *run_ladder(ResampleInstance *inst, PlaneSet &a, PlaneSet &b, int32_t doublings,
                    int32_t length, bool &one_plane);

// The channel set-up a configuration was made for no longer holds.
bool channels_changed(const ResampleInstance *inst, int32_t hostInChannels);

// Configures the converter when the frame needs it. False when the mixing matrix or the
// continuous down-sampler's table could not be allocated: the instance then stays
// unconfigured so that the next frame retries.
bool configure_if_needed(ResampleInstance *inst, int32_t hostInChannels);

// The frame in work as the core takes it, straight from the fetched samples, then the
// core: narrowed is null for int32 samples in work, else the frame's narrowed samples.
// Mono input is doubled, or mixed straight from its one channel.
int32_t direct_core(ResampleInstance *inst, bool mono, const int16_t *narrowed, int32_t frames,
                    int16_t *output);

// The ladder's result interleaved into work, then the core; a mono result that is still
// one plane is mixed or doubled from that plane.
int32_t ladder_core(ResampleInstance *inst, const int16_t *planes, bool one_plane,
                    int32_t frames, int16_t *output);

}  // namespace zu
