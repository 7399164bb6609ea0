// Placeholder so that the tree links; being written.
#include "zuResample/zuResample.h"

extern "C" {
int32_t zuUpsampleBy2(const int16_t *, int16_t, int16_t *, HalfbandState *) { return 0; }
const int16_t *zuDownsampleBy2(const int16_t *input, int32_t, int16_t *, HalfbandState *) { return input; }
}  // extern "C"
