// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
int32_t DefaultChannelMask(int32_t) { return 0; }
const int32_t DefaultMaskTab[9] = {0};
const int32_t SpeakerAzimuthTab[11] = {0};
int32_t lookup_sine(int32_t) { return 0; }
const uint16_t sine_table[258] = {0};
void DumbBubble(int32_t *, int32_t *, int32_t) {}
void GetChannelNumAtSpeakerPosition(int32_t, int32_t, int16_t *) {}
}  // extern "C"
