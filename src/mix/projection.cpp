// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
uint32_t InitNonLFEChDnMixThroughProjections(int32_t, int32_t, int32_t, int32_t, int32_t[8][8]) { return RESAMPLE_ERR_INVALID_ARG; }
uint32_t InitChDnMixThroughProjections(int32_t, int32_t, int32_t, int32_t, int32_t **) { return RESAMPLE_ERR_INVALID_ARG; }
}  // extern "C"
