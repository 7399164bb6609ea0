/* A minimal host: converts one second of a 16-bit stereo 1 kHz tone at 48000 Hz through
 * the library and prints what came out. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "zuResample/zuResample.h"

int main(void) {
    enum { kRate = 48000, kChannels = 2, kFrames = kRate };
    ResampleApi api;
    ResampleInstance *handle = NULL;
    int32_t v;
    if (zuGetResampleAPI(&api) != RESAMPLE_OK || api.Init(&handle, 0, NULL) != RESAMPLE_OK) {
        fprintf(stderr, "cannot create a converter\n");
        return 1;
    }
    v = kRate;      api.SetParam(handle, PARAM_IN_SAMPLE_RATE, &v);
    v = kRate;      api.SetParam(handle, PARAM_OUT_SAMPLE_RATE, &v);
    v = kChannels;  api.SetParam(handle, PARAM_IN_CHANNELS, &v);
    v = kChannels;  api.SetParam(handle, PARAM_OUT_CHANNELS, &v);
    v = 2;          api.SetParam(handle, PARAM_IN_SAMPLE_BYTES, &v);

    int16_t *in = malloc(sizeof(int16_t) * kFrames * kChannels);
    int16_t out[8192];
    for (int i = 0; i < kFrames; ++i) {
        int16_t s = (int16_t)(16384.0 * sin(2.0 * 3.14159265358979 * 1000.0 * i / kRate));
        in[2 * i] = s;
        in[2 * i + 1] = s;
    }
    CodecBuffer input = {(uint8_t *)in, (uint32_t)(sizeof(int16_t) * kFrames * kChannels)};
    api.SetInputData(handle, &input);
    long total = 0;
    for (;;) {
        CodecBuffer output = {(uint8_t *)out, sizeof out};
        OutputInfo info;
        uint32_t rc = api.GetOutputData(handle, &output, &info);
        if (rc == RESAMPLE_ERR_NEED_MORE_INPUT) break;
        if (rc != RESAMPLE_OK) {
            fprintf(stderr, "conversion failed: 0x%08x\n", (unsigned)rc);
            break;
        }
        total += (long)output.length;
    }
    printf("converted %d frames at %d Hz into %ld bytes of 16-bit PCM\n", kFrames, kRate, total);
    api.Uninit(handle);
    free(in);
    return 0;
}
