// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
int32_t InitResample(ResampleInstance *) { return 0; }
const int32_t FilterLength[12] = {31, 15, 7, 7, 63, 31, 15, 7, 127, 63, 31, 15};
}  // extern "C"
