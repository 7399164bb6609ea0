/* Compiled as C: the public header must stand on its own in a C program. */
#include "zuResample/zuResample.h"

int main(void) {
    ResampleApi api;
    ResampleInstance *handle = 0;
    if (zuGetResampleAPI(&api) != RESAMPLE_OK) return 1;
    if (api.Init(&handle, 0, 0) != RESAMPLE_OK) return 1;
    return api.Uninit(handle) == RESAMPLE_OK ? 0 : 1;
}
