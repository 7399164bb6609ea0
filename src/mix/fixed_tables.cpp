// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
const int32_t rgrgfltChDnMix8_6[6][8] = {{0}};
const int32_t rgrgfltChDnMix8_2[2][8] = {{0}};
const int32_t rgrgfltChDnMix6_2[2][6] = {{0}};
}  // extern "C"
