// The conversion path's steps, each in its own file: the half-band ladder's run and the
// configuration a frame needs (core_input.h brings the frame into the core's form).
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"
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

// Configures the converter for hostInChannels host channels. False when the mixing matrix
// or the continuous down-sampler's table could not be allocated: the instance then stays
// unconfigured so that the next frame retries.
bool configure(ResampleInstance *inst, int32_t hostInChannels);

// Configures the converter when the frame needs it (as configure does).
inline bool configure_if_needed(ResampleInstance *inst, int32_t hostInChannels) {
    return (inst->configured != 0 && !channels_changed(inst, hostInChannels)) ||
           configure(inst, hostInChannels);
}

}  // namespace zu
