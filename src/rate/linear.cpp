// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
int32_t LinerInterpolation(int32_t, int32_t, int32_t) { return 0; }
int32_t RateUp2x(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *) { return 0; }
int32_t RateUpLowMulti(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *) { return 0; }
int32_t RateUpLow(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *) { return 0; }
}  // extern "C"
