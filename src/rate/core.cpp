// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
int32_t RateCore(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *) { return 0; }
}  // extern "C"
