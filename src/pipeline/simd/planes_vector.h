// Vector forms of the plane split and merge for one and two channels. Each does a leading
// part of the run (a multiple of its vector width) and returns how many frames it did;
// the plain loops of planes.cpp finish the rest and are the reference.
#pragma once

#include <cstdint>

namespace zu::planes {

// plane[i] = sat16(work[i] >> shift), shift 0, 8 or 16.
int32_t separate1_vector(const int32_t *work, int16_t *p0, int32_t n, int shift);
// pairs[2i] = pairs[2i + 1] = sat16(work[i] >> shift); pairs may start at work (each step
// reads its samples before writing over their own bytes).
int32_t separate1_twice_vector(const int32_t *work, int16_t *pairs, int32_t n, int shift);
// work[2j] = work[2j + 1] = work[j] for j < n (a multiple of 8), groups of eight from the
// last one down, each read before its pairs are written; returns how many samples at the
// start are left to do (n without a vector form, else 0).
int32_t double8_down(int16_t *work, int32_t n);
// The same for interleaved pairs: p0 takes the even samples, p1 the odd ones.
int32_t separate2_vector(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift);
// work[2j] = p0[j] << shift, work[2j + 1] = p1[j] << shift, as int32; shift 0, 8 or 16.
int32_t merge2_wide_vector(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                           int shift);

// Any count from 3 to 8 channels, as the three above: plane c of the set at
// planes + c * ZU_PLANE_SAMPLES; work holds interleaved frames of `channels` samples.
int32_t separate_many_vector(const int32_t *work, int16_t *planes, int32_t channels, int32_t n,
                             int shift);
int32_t merge_many_wide_vector(const int16_t *planes, int32_t *work, int32_t channels,
                               int32_t n, int shift);
int32_t merge_many_vector(const int16_t *planes, int16_t *work, int32_t channels, int32_t n);

}  // namespace zu::planes
