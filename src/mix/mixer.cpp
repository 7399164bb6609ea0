// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
int32_t ChannelDownMixType(ResampleInstance *, const int32_t *, int32_t frames, int16_t *) { return frames; }
}  // extern "C"
