// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
uint32_t InitChanDnUpMix(ResampleInstance *) { return RESAMPLE_ERR_INVALID_ARG; }
}  // extern "C"
