// The frame in work brought into the form the mixer and the rate converter take, without
// the round trip through channel planes where no half-band stage runs. Each gives exactly
// what splitting into planes and merging them again would give: the sample narrowed to
// 16 bits (sat16(x >> s)) as int16; mono duplicated into two equal channels.
#pragma once

#include "zuResample/zuResample.h"

namespace zu {

// The frame in work (workCount samples of `channels` channels) into 16-bit planes, plane c
// at planes + c x ZU_PLANE_SAMPLES; mono stays one plane.
void split_planes(const ResampleInstance *inst, int16_t *planes, int32_t channels);

// work[0 .. n) int32 -> int16 at the start of work.
void narrow_in_place(int32_t *work, int32_t n, int shift);
// The same, each sample twice (left and right).
void narrow_twice_in_place(int32_t *work, int32_t n, int shift);
// From narrowed samples: int16 work[0 .. n) into pairs of equal samples, in place.
void double_in_place(int16_t *work, int32_t n);

// One plane into interleaved pairs of equal samples.
void merge_twice(const int16_t *plane, int16_t *work, int32_t frames);
// The planes of `channels` channels interleaved as int16 frames.
void merge_planes(const int16_t *planes, int16_t *work, int32_t channels, int32_t frames);

}  // namespace zu
