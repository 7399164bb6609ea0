// Splitting the fetched frame into 16-bit channel planes and interleaving the planes
// back into work for the mixer or the rate converter.
#include "fixed_point.h"
#include "pipeline/pipeline.h"

extern "C" {

// work holds int32 samples at the input's width; plane c gets channel c narrowed to
// 16 bits (an arithmetic shift, then saturation, which never acts for widths 2 to 4).
int32_t zuSeparateChannels(ResampleInstance *inst, int16_t *planes, int32_t channels,
                           int32_t) {
    const int32_t n = inst->workCount / channels;
    const int shift = zu::narrowing_shift(inst->sampleBytes);
    const int32_t *work = inst->work;
    for (int32_t c = 0; c < channels; ++c) {
        int16_t *plane = planes + c * ZU_PLANE_SAMPLES;
        for (int32_t i = 0; i < n; ++i) {
            plane[i] = zu::sat16(zu::floor_shift(work[i * channels + c], shift));
        }
    }
    if (inst->inChannels == 1) {
        zuMemcpy(planes + ZU_PLANE_SAMPLES, planes,
                 static_cast<uint32_t>(n) * static_cast<uint32_t>(sizeof(int16_t)));
        inst->workCount *= 2;
        inst->inChannels = 2;
    }
    return 0;
}

// With mixing or channel selection to follow, work receives int32 samples scaled back to
// the input's width (the bits dropped by the separation stay 0); otherwise int16 samples.
int32_t zuMergeChannels(ResampleInstance *inst, const int16_t *planes, int32_t channels,
                        int32_t frames) {
    if (inst->mixMode != 0) {
        const int shift = zu::narrowing_shift(inst->sampleBytes);
        int32_t *work = inst->work;
        for (int32_t c = 0; c < channels; ++c) {
            const int16_t *plane = planes + c * ZU_PLANE_SAMPLES;
            for (int32_t j = 0; j < frames; ++j) {
                work[j * channels + c] = zu::shl32(plane[j], shift);
            }
        }
    } else {
        auto *work = reinterpret_cast<int16_t *>(inst->work);
        for (int32_t c = 0; c < channels; ++c) {
            const int16_t *plane = planes + c * ZU_PLANE_SAMPLES;
            for (int32_t j = 0; j < frames; ++j) {
                work[j * channels + c] = plane[j];
            }
        }
    }
    return 0;
}

}  // extern "C"
