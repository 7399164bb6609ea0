// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
const int32_t SinTab[1024] = {0};
const int32_t HammTab[127] = {0};
}  // extern "C"
