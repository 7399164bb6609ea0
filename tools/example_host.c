/* A complete host: converts one second of a 16-bit stereo 1 kHz tone from 44100 Hz to
 * 48000 Hz with exact timing, feeding it in pieces of 1000 frames as a decoder would, and
 * ends the stream so that every input frame comes out: 44100 frames in, 48000 out. It
 * reaches the library through its two entry tables only. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "zuResample/zuResample.h"

enum { kInRate = 44100, kOutRate = 48000, kChannels = 2, kFrames = kInRate, kPiece = 1000 };

static ResampleApi api;
static ZuResampleExtApi ext;

static int fail(const char *what, uint32_t rc) {
    fprintf(stderr, "%s: %s\n", what, ext.ErrorText(rc));
    return 1;
}

int main(void) {
    const int32_t params[][2] = {
        {PARAM_IN_SAMPLE_RATE, kInRate}, {PARAM_OUT_SAMPLE_RATE, kOutRate},
        {PARAM_IN_CHANNELS, kChannels},  {PARAM_OUT_CHANNELS, kChannels},
        {PARAM_IN_SAMPLE_BYTES, 2},      {PARAM_CONTINUOUS_TIMING, 1},
        {ZU_PARAM_TRIM_DELAY, 1},        {ZU_PARAM_STRICT, 1}};
    ResampleInstance *handle = NULL;
    int16_t *in = malloc(sizeof(int16_t) * kFrames * kChannels);
    uint8_t *out = NULL;
    int64_t room = 0, delay = 0, expected = 0;
    long frames_out = 0;
    uint32_t rc;
    size_t i;
    int at;
    if (in == NULL || zuGetResampleAPI(&api) != RESAMPLE_OK ||
        zuGetResampleExtAPI(&ext, sizeof ext) != RESAMPLE_OK) {
        fprintf(stderr, "cannot start\n");
        return 1;
    }
    if ((rc = api.Init(&handle, 0, NULL)) != RESAMPLE_OK) return fail("Init", rc);
    for (i = 0; i < sizeof params / sizeof params[0]; ++i) {
        /* Strict mode: a value the library does not take is an error, not ignored. */
        if ((rc = api.SetParam(handle, params[i][0], &params[i][1])) != RESAMPLE_OK) {
            return fail("SetParam", rc);
        }
    }
    /* The room every call asks for, the delay cut at the start, the length to expect. */
    ext.Query(handle, ZU_QUERY_OUTPUT_ROOM, &room);
    ext.Query(handle, ZU_QUERY_DELAY_FRAMES, &delay);
    ext.OutputFrames(handle, kFrames, &expected);
    out = malloc((size_t)room);
    if (out == NULL) return 1;

    for (i = 0; i < (size_t)kFrames; ++i) {
        const int16_t s = (int16_t)(16384.0 * sin(2.0 * 3.14159265358979 * 1000.0 * (double)i / kInRate));
        in[kChannels * i] = s;
        in[kChannels * i + 1] = s;
    }
    for (at = 0; at < kFrames; at += kPiece) {
        const int n = kFrames - at < kPiece ? kFrames - at : kPiece;
        CodecBuffer input = {(uint8_t *)(in + kChannels * at), (uint32_t)(sizeof(int16_t) * kChannels * n)};
        api.SetInputData(handle, &input);
        for (;;) { /* one frame per call; what is short of a frame stays inside */
            CodecBuffer output = {out, (uint32_t)room};
            rc = api.GetOutputData(handle, &output, NULL);
            if (rc == RESAMPLE_ERR_NEED_MORE_INPUT) break;
            if (rc != RESAMPLE_OK) return fail("GetOutputData", rc);
            frames_out += (long)(output.length / (2 * kChannels));
        }
    }
    for (;;) { /* the end: the frame held inside, then the filters' tail */
        CodecBuffer output = {out, (uint32_t)room};
        if ((rc = ext.Drain(handle, &output, NULL)) != RESAMPLE_OK) return fail("Drain", rc);
        if (output.length == 0) break;
        frames_out += (long)(output.length / (2 * kChannels));
    }
    printf("converted %d frames at %d Hz into %ld frames at %d Hz (%lld expected, %lld frames of "
           "delay cut)\n",
           kFrames, kInRate, frames_out, kOutRate, (long long)expected, (long long)delay);
    api.Uninit(handle);
    free(out);
    free(in);
    return frames_out == expected ? 0 : 1;
}
