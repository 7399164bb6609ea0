/* Built against the installed package with pkg-config: one second of 44.1 kHz input,
 * drained, gives one second at 48 kHz. */
#include <stdio.h>

#include <zuResample/zuResample.h>

int main(void) {
    /* Static storage starts at zero, so the program converts one second of mono silence: only the
       number of frames is checked, not their values. */
    static int16_t in[44100];
    static int16_t out[4096];
    ResampleInstance *h = NULL;
    const int32_t params[][2] = {{PARAM_IN_SAMPLE_RATE, 44100}, {PARAM_OUT_SAMPLE_RATE, 48000},
                                 {PARAM_IN_CHANNELS, 1},        {PARAM_OUT_CHANNELS, 1},
                                 {PARAM_IN_SAMPLE_BYTES, 2},    {PARAM_CONTINUOUS_TIMING, 1},
                                 {ZU_PARAM_TRIM_DELAY, 1}};
    long frames = 0;
    uint32_t rc;
    size_t i;
    CodecBuffer input = {(uint8_t *)in, sizeof in};
    if (zuResampleInit(&h, 0, NULL) != RESAMPLE_OK) return 1;
    for (i = 0; i < sizeof params / sizeof params[0]; ++i) {
        zuResampleSetParam(h, params[i][0], &params[i][1]);
    }
    zuResampleSetInputData(h, &input);
    /* Ends on the first result other than RESAMPLE_OK, once the whole frames are used up. With
       mono frames of 512, 86 of them take 44032 samples and leave 68 for the drain. */
    for (;;) {
        /* Set up anew on each pass, because the call replaces length, the room in bytes, with the
           bytes it wrote. */
        CodecBuffer output = {(uint8_t *)out, sizeof out};
        rc = zuResampleGetOutputData(h, &output, NULL);
        if (rc != RESAMPLE_OK) break;
        frames += (long)(output.length / 2);
    }
    for (;;) {
        CodecBuffer output = {(uint8_t *)out, sizeof out};
        rc = zuResampleDrain(h, &output, NULL);
        /* A drain that has nothing left still returns RESAMPLE_OK, so the zero length is what ends
           this loop. */
        if (rc != RESAMPLE_OK || output.length == 0) break;
        frames += (long)(output.length / 2);
    }
    printf("%ld frames (%s)\n", frames, zuResampleErrorText(rc));
    zuResampleUninit(h);
    return frames == 48000 ? 0 : 1;
}
