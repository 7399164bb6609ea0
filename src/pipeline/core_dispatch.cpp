// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
int32_t ResampleCore(ResampleInstance *, int16_t *) { return 0; }
}  // extern "C"
