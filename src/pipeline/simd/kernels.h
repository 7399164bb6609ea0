// The pipeline's vector kernels, one table per instruction-set level: the sample fetch,
// the plane split and merge, the half-band filters and the mono mix. The plain loops stay
// the reference: every entry gives their results bit for bit.
//
// Each fetch, plane and mono-mix entry does a leading part of the run (a multiple of its
// vector width) and returns how many samples or frames it did; the caller's plain loop
// does the rest. The plain level's entries do nothing.
#pragma once

#include <cstdint>

#include "pipeline/simd/mono_mix.h"
#include "zuResample/zuResample.h"

namespace zu::kernel {

struct PipelineKernels {
    // Sample fetch of little-endian bytes: widened to int32, or narrowed to the top two
    // bytes of each sample; never reading past the run's bytes.
    int32_t (*widen16)(const uint8_t *bytes, int32_t *dst, int32_t n);
    int32_t (*widen24)(const uint8_t *bytes, int32_t *dst, int32_t n);
    int32_t (*narrow24)(const uint8_t *bytes, int16_t *dst, int32_t n);
    int32_t (*narrow32)(const uint8_t *bytes, int16_t *dst, int32_t n);

    // plane[i] = sat16(work[i] >> shift), shift 0, 8 or 16.
    int32_t (*separate1)(const int32_t *work, int16_t *p0, int32_t n, int shift);
    // pairs[2i] = pairs[2i + 1] = sat16(work[i] >> shift); pairs may start at work (each
    // step reads its samples before writing over their own bytes).
    int32_t (*separate1_twice)(const int32_t *work, int16_t *pairs, int32_t n, int shift);
    // work[2j] = work[2j + 1] = work[j] for j < n (a multiple of 8), groups of eight from
    // the last one down, each read before its pairs are written; returns how many samples
    // at the start are left to do (n without a vector form, else 0).
    int32_t (*double8_down)(int16_t *work, int32_t n);
    // The same as separate1 for interleaved pairs: p0 takes the even samples, p1 the odd.
    int32_t (*separate2)(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift);
    // work[2j] = p0[j] << shift, work[2j + 1] = p1[j] << shift, as int32.
    int32_t (*merge2_wide)(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                           int shift);
    // Three to eight channels, as the ones above: plane c of the set at
    // planes + c * ZU_PLANE_SAMPLES; work holds interleaved frames of `channels` samples.
    int32_t (*separate_many)(const int32_t *work, int16_t *planes, int32_t channels, int32_t n,
                             int shift);
    int32_t (*merge_many_wide)(const int16_t *planes, int32_t *work, int32_t channels,
                               int32_t n, int shift);
    int32_t (*merge_many)(const int16_t *planes, int16_t *work, int32_t channels, int32_t n);

    // The half-band filters with the two branches side by side in two lanes; null without
    // a vector form. Arguments as zuUpsampleBy2 and zuDownsampleBy2 take them, counts
    // already checked (count > 0 samples in, pairs > 0 pairs in).
    void (*upsample_by2)(const int16_t *input, int32_t count, int16_t *output,
                         HalfbandState *state);
    void (*downsample_by2)(const int16_t *input, int32_t pairs, int16_t *output,
                           HalfbandState *state);

    // The mono mix (mono_mix.h) from a 16-bit plane, and from int32 samples at the input
    // width over the same memory.
    int32_t (*mono_mix_plane)(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
    int32_t (*mono_mix_wide)(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);
};

// The table of the widest level this processor has (and simd::limit_features allows).
const PipelineKernels &pipeline_kernels();

// Each level's entries, defined in simd/x86/ and simd/neon/.
namespace sse2 {
int32_t narrow32(const uint8_t *bytes, int16_t *dst, int32_t n);
int32_t separate1(const int32_t *work, int16_t *p0, int32_t n, int shift);
int32_t separate1_twice(const int32_t *work, int16_t *pairs, int32_t n, int shift);
int32_t double8_down(int16_t *work, int32_t n);
int32_t separate2(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift);
int32_t merge2_wide(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n, int shift);
}  // namespace sse2
namespace ssse3 {
int32_t widen24(const uint8_t *bytes, int32_t *dst, int32_t n);
int32_t narrow24(const uint8_t *bytes, int16_t *dst, int32_t n);
}  // namespace ssse3
namespace sse41 {
void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state);
void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state);
int32_t mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
int32_t mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);
}  // namespace sse41
namespace avx2 {
int32_t widen16(const uint8_t *bytes, int32_t *dst, int32_t n);
int32_t merge2_wide(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n, int shift);
int32_t separate_many(const int32_t *work, int16_t *planes, int32_t channels, int32_t n,
                      int shift);
int32_t merge_many_wide(const int16_t *planes, int32_t *work, int32_t channels, int32_t n,
                        int shift);
int32_t merge_many(const int16_t *planes, int16_t *work, int32_t channels, int32_t n);
void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state);
void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state);
int32_t mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
int32_t mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);
}  // namespace avx2
namespace neon {
int32_t widen16(const uint8_t *bytes, int32_t *dst, int32_t n);
int32_t widen24(const uint8_t *bytes, int32_t *dst, int32_t n);
int32_t narrow24(const uint8_t *bytes, int16_t *dst, int32_t n);
int32_t narrow32(const uint8_t *bytes, int16_t *dst, int32_t n);
int32_t separate1(const int32_t *work, int16_t *p0, int32_t n, int shift);
int32_t separate1_twice(const int32_t *work, int16_t *pairs, int32_t n, int shift);
int32_t double8_down(int16_t *work, int32_t n);
int32_t separate2(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift);
int32_t merge2_wide(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n, int shift);
void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state);
void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state);
int32_t mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
int32_t mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);
}  // namespace neon

}  // namespace zu::kernel
