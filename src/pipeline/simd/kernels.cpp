// The pipeline's kernel tables, one per instruction-set level, each level the one below
// it with the entries its instructions add; and the pick among them. Levels are taken as
// cumulative (a processor with AVX2 has SSE4.1, SSSE3 and SSE2), as every x86-64
// processor with AVX2 is.
#include "pipeline/simd/kernels.h"

#include "simd/cpu.h"

namespace zu::kernel {
namespace {

int32_t none(const uint8_t *, int32_t *, int32_t) { return 0; }
int32_t none(const uint8_t *, int16_t *, int32_t) { return 0; }
int32_t none(const int32_t *, int16_t *, int32_t, int) { return 0; }
int32_t none(int16_t *, int32_t n) { return n; }
int32_t none(const int32_t *, int16_t *, int16_t *, int32_t, int) { return 0; }
int32_t none(const int16_t *, const int16_t *, int32_t *, int32_t, int) { return 0; }
int32_t none(const int32_t *, int16_t *, int32_t, int32_t, int) { return 0; }
int32_t none(const int16_t *, int32_t *, int32_t, int32_t, int) { return 0; }
int32_t none(const int16_t *, int16_t *, int32_t, int32_t) { return 0; }
int32_t none(const int16_t *, int32_t, const MonoGains &, int16_t *) { return 0; }
int32_t none(const int32_t *, int32_t, const MonoGains &, int16_t *) { return 0; }

constexpr PipelineKernels kPlain{none, none, none, none, none, none, none, none,
                                 none, none, none, none, nullptr, nullptr, none, none};

#if ZU_SIMD_X86
constexpr PipelineKernels with_sse2(PipelineKernels k) {
    k.narrow32 = sse2::narrow32;
    k.separate1 = sse2::separate1;
    k.separate1_twice = sse2::separate1_twice;
    k.double8_down = sse2::double8_down;
    k.separate2 = sse2::separate2;
    k.merge2_wide = sse2::merge2_wide;
    return k;
}
constexpr PipelineKernels with_ssse3(PipelineKernels k) {
    k.widen24 = ssse3::widen24;
    k.narrow24 = ssse3::narrow24;
    return k;
}
constexpr PipelineKernels with_sse41(PipelineKernels k) {
    k.upsample_by2 = sse41::upsample_by2;
    k.downsample_by2 = sse41::downsample_by2;
    k.mono_mix_plane = sse41::mono_mix_plane;
    k.mono_mix_wide = sse41::mono_mix_wide;
    return k;
}
constexpr PipelineKernels with_avx2(PipelineKernels k) {
    k.widen16 = avx2::widen16;
    k.merge2_wide = avx2::merge2_wide;
    k.separate_many = avx2::separate_many;
    k.merge_many_wide = avx2::merge_many_wide;
    k.merge_many = avx2::merge_many;
    k.upsample_by2 = avx2::upsample_by2;
    k.downsample_by2 = avx2::downsample_by2;
    k.mono_mix_plane = avx2::mono_mix_plane;
    k.mono_mix_wide = avx2::mono_mix_wide;
    return k;
}
constexpr PipelineKernels kSse2 = with_sse2(kPlain);
constexpr PipelineKernels kSsse3 = with_ssse3(kSse2);
constexpr PipelineKernels kSse41 = with_sse41(kSsse3);
constexpr PipelineKernels kAvx2 = with_avx2(kSse41);
#elif ZU_SIMD_NEON
constexpr PipelineKernels kNeon{neon::widen16,         neon::widen24,   neon::narrow24,
                                neon::narrow32,        neon::separate1, neon::separate1_twice,
                                neon::double8_down,    neon::separate2, neon::merge2_wide,
                                none,                  none,            none,
                                neon::upsample_by2,    neon::downsample_by2,
                                neon::mono_mix_plane,  neon::mono_mix_wide};
#endif

}  // namespace

const PipelineKernels &pipeline_kernels() {
#if ZU_SIMD_X86
    const uint32_t f = simd::features();
    if ((f & simd::kAvx2) != 0) return kAvx2;
    if ((f & simd::kSse41) != 0) return kSse41;
    if ((f & simd::kSsse3) != 0) return kSsse3;
    if ((f & simd::kSse2) != 0) return kSse2;
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) return kNeon;
#endif
    return kPlain;
}

}  // namespace zu::kernel
