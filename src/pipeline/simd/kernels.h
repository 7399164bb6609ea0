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
#include "simd/cpu.h"
#include "zuResample/zuResample.h"

namespace zu::kernel {

// The entries' types, each as one of the table's entries below describes it.
using WidenFn = int32_t(const uint8_t *bytes, int32_t *dst, int32_t n);
using NarrowFn = int32_t(const uint8_t *bytes, int16_t *dst, int32_t n);
using SeparateFn = int32_t(const int32_t *work, int16_t *p0, int32_t n, int shift);
using DoubleFn = int32_t(int16_t *work, int32_t n);
using Separate2Fn = int32_t(const int32_t *work, int16_t *p0, int16_t *p1, int32_t n, int shift);
using Merge2WideFn = int32_t(const int16_t *p0, const int16_t *p1, int32_t *work, int32_t n,
                             int shift);
using SeparateManyFn = int32_t(const int32_t *work, int16_t *planes, int32_t channels,
                               int32_t n, int shift);
using MergeManyWideFn = int32_t(const int16_t *planes, int32_t *work, int32_t channels,
                                int32_t n, int shift);
using MergeManyFn = int32_t(const int16_t *planes, int16_t *work, int32_t channels, int32_t n);
using HalfbandFn = void(const int16_t *input, int32_t count, int16_t *output,
                        HalfbandState *state);
using MonoPlaneFn = int32_t(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out);
using MonoWideFn = int32_t(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out);

struct PipelineKernels {
    // Sample fetch of little-endian bytes: widened to int32, or narrowed to the top two
    // bytes of each sample; never reading past the run's bytes.
    WidenFn *widen16, *widen24;
    NarrowFn *narrow24, *narrow32;

    // plane[i] = sat16(work[i] >> shift), shift 0, 8 or 16.
    SeparateFn *separate1;
    // pairs[2i] = pairs[2i + 1] = sat16(work[i] >> shift); pairs may start at work (each
    // step reads its samples before writing over their own bytes).
    SeparateFn *separate1_twice;
    // work[2j] = work[2j + 1] = work[j] for j < n (a multiple of 8), groups of eight from
    // the last one down, each read before its pairs are written; returns how many samples
    // at the start are left to do (n without a vector form, else 0).
    DoubleFn *double8_down;
    // The same as separate1 for interleaved pairs: p0 takes the even samples, p1 the odd.
    Separate2Fn *separate2;
    // work[2j] = p0[j] << shift, work[2j + 1] = p1[j] << shift, as int32.
    Merge2WideFn *merge2_wide;
    // Three to eight channels, as the ones above: plane c of the set at
    // planes + c * ZU_PLANE_SAMPLES; work holds interleaved frames of `channels` samples.
    SeparateManyFn *separate_many;
    MergeManyWideFn *merge_many_wide;
    MergeManyFn *merge_many;

    // The half-band filters with the two branches side by side in two lanes; null without
    // a vector form. Arguments as zuUpsampleBy2 and zuDownsampleBy2 take them, counts
    // already checked (count > 0 samples in; for the halving, count is pairs > 0 in).
    HalfbandFn *upsample_by2, *downsample_by2;

    // The mono mix (mono_mix.h) from a 16-bit plane, and from int32 samples at the input
    // width over the same memory.
    MonoPlaneFn *mono_mix_plane;
    MonoWideFn *mono_mix_wide;
};

// The table of a level, and of the level this processor has (and simd::limit_features
// allows), which simd::level() keeps worked out.
const PipelineKernels &pipeline_kernels_at(simd::Level level);
inline const PipelineKernels &pipeline_kernels() { return pipeline_kernels_at(simd::level()); }

}  // namespace zu::kernel

// Each level's entries, defined in simd/x86/ and simd/neon/: the fetch's and the planes'
// (which move samples) apart from those that compute.
namespace zu::fetch {
using kernel::NarrowFn, kernel::WidenFn;
namespace sse2 {
NarrowFn narrow32;
}
namespace ssse3 {
WidenFn widen24;
NarrowFn narrow24;
}  // namespace ssse3
namespace avx2 {
WidenFn widen16;
}
namespace neon {
WidenFn widen16, widen24;
NarrowFn narrow24, narrow32;
}  // namespace neon
}  // namespace zu::fetch

namespace zu::planes {
using kernel::SeparateFn, kernel::DoubleFn, kernel::Separate2Fn, kernel::Merge2WideFn;
using kernel::SeparateManyFn, kernel::MergeManyWideFn, kernel::MergeManyFn;
namespace sse2 {
SeparateFn separate1, separate1_twice;
DoubleFn double8_down;
Separate2Fn separate2;
Merge2WideFn merge2_wide;
}  // namespace sse2
namespace avx2 {
Merge2WideFn merge2_wide;
SeparateManyFn separate_many;
MergeManyWideFn merge_many_wide;
MergeManyFn merge_many;
}  // namespace avx2
namespace neon {
SeparateFn separate1, separate1_twice;
DoubleFn double8_down;
Separate2Fn separate2;
Merge2WideFn merge2_wide;
}  // namespace neon
}  // namespace zu::planes

namespace zu::kernel {
namespace sse41 {
HalfbandFn upsample_by2, downsample_by2;
MonoPlaneFn mono_mix_plane;
MonoWideFn mono_mix_wide;
}  // namespace sse41
namespace avx2 {
HalfbandFn upsample_by2, downsample_by2;
MonoPlaneFn mono_mix_plane;
MonoWideFn mono_mix_wide;
}  // namespace avx2
namespace neon {
HalfbandFn upsample_by2, downsample_by2;
MonoPlaneFn mono_mix_plane;
MonoWideFn mono_mix_wide;
}  // namespace neon

}  // namespace zu::kernel
