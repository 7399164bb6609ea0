// The half-band ladder's run over the planes of one frame.
#include "pipeline/convert.h"

namespace {

bool same_state(const HalfbandState *a, const HalfbandState *b) {
    for (int k = 0; k < 8; ++k) {
        if (a->w[k] != b->w[k]) return false;
    }
    return true;
}

}  // namespace

namespace zu {

int16_t *run_ladder(ResampleInstance *inst, PlaneSet &a, PlaneSet &b, int32_t doublings,
                    int32_t length, bool &one_plane) {
    int16_t *src = a;
    int16_t *dst = b;
    for (int32_t d = 0; d < doublings; ++d) {
        // Each stage doubles the length: with 80 samples, three stages take in 80, 160 and 320.
        const auto count = static_cast<int16_t>(length << d);
        HalfbandState *const *states = inst->halfband[d];
        // Equal filter histories fed the same plane give equal outputs, so one run serves both
        // channels and its end state is copied to the second.
        if (one_plane && same_state(states[0], states[1])) {
            zuUpsampleBy2(src, count, dst, states[0]);
            *states[1] = *states[0];
        } else {
            if (one_plane) {
                // The histories differ, so the second channel needs its own input copy before the
                // loop; later stages keep separate planes.
                zuMemcpy(src + ZU_PLANE_SAMPLES, src,
                         static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(int16_t)));
                one_plane = false;
            }
            for (int32_t c = 0; c < inst->inChannels; ++c) {
                zuUpsampleBy2(src + c * ZU_PLANE_SAMPLES, count, dst + c * ZU_PLANE_SAMPLES,
                              states[c]);
            }
        }
        int16_t *t = src;
        src = dst;
        dst = t;
    }
    // After the last swap src is the newest output: b for an odd number of doublings, else a.
    return src;
}

}  // namespace zu
