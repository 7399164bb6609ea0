// The pipeline's kernel tables, one per instruction-set level (simd::Level), each level
// the one below it with the entries its instructions add.
#include "pipeline/simd/kernels.h"

#include "simd/cpu.h"

namespace zu::kernel {
namespace {

int32_t none(const uint8_t *, int32_t *, int32_t) { return 0; }
int32_t none(const uint8_t *, int16_t *, int32_t) { return 0; }
int32_t none(const int32_t *, int16_t *, int32_t, int) { return 0; }
// Unlike the other overloads this one returns n, so doing nothing is reported here as n and not as
// 0.
int32_t none(int16_t *, int32_t n) { return n; }
int32_t none(const int32_t *, int16_t *, int16_t *, int32_t, int) { return 0; }
int32_t none(const int16_t *, const int16_t *, int32_t *, int32_t, int) { return 0; }
int32_t none(const int32_t *, int16_t *, int32_t, int32_t, int) { return 0; }
int32_t none(const int16_t *, int32_t *, int32_t, int32_t, int) { return 0; }
int32_t none(const int16_t *, int16_t *, int32_t, int32_t) { return 0; }
int32_t none(const int16_t *, int32_t, const MonoGains &, int16_t *) { return 0; }
int32_t none(const int32_t *, int32_t, const MonoGains &, int16_t *) { return 0; }

// Filled by position: each field's pointer type picks the matching overload of none. The two
// nullptr entries are upsample_by2 and downsample_by2, which must be tested before a call.
constexpr PipelineKernels kPlain{none, none, none, none, none, none, none, none,
                                 none, none, none, none, nullptr, nullptr, none, none};

#if ZU_SIMD_X86
using simd::Level;
constexpr Level kSsse3 = simd::kSsse3Level, kSse41 = simd::kSse41Level, kAvx2 = simd::kAvx2Level;

// The half-band filters and the mono mix have an SSE4.1 and an AVX2 form.
template <typename Fn>
constexpr Fn *sse41_avx2(Level l, Fn *below, Fn *sse41, Fn *avx2) {
    // Level 2 gives below, level 3 the SSE4.1 form, levels 4 and 5 the AVX2 form. The half-band
    // entries name Fn explicitly because it can't be deduced from nullptr.
    return l >= kAvx2 ? avx2 : l >= kSse41 ? sse41 : below;
}

// Each entry of a level: the widest of the kernels that the level's instructions allow.
constexpr PipelineKernels x86_level(Level l) {
    // Must not be used for level 0, since the SSE2 entries are set without a test. At level 2, for
    // example, widen24 is the SSSE3 kernel, widen16 is still none and both half-band entries are
    // null.
    return PipelineKernels{
        .widen16 = l >= kAvx2 ? fetch::avx2::widen16 : kPlain.widen16,
        .widen24 = l >= kSsse3 ? fetch::ssse3::widen24 : kPlain.widen24,
        .narrow24 = l >= kSsse3 ? fetch::ssse3::narrow24 : kPlain.narrow24,
        .narrow32 = fetch::sse2::narrow32,  // SSE2 is every level's baseline
        .separate1 = planes::sse2::separate1,
        .separate1_twice = planes::sse2::separate1_twice,
        .double8_down = planes::sse2::double8_down,
        .separate2 = planes::sse2::separate2,
        .merge2_wide = l >= kAvx2 ? planes::avx2::merge2_wide : planes::sse2::merge2_wide,
        .separate_many = l >= kAvx2 ? planes::avx2::separate_many : kPlain.separate_many,
        .merge_many_wide = l >= kAvx2 ? planes::avx2::merge_many_wide : kPlain.merge_many_wide,
        .merge_many = l >= kAvx2 ? planes::avx2::merge_many : kPlain.merge_many,
        .upsample_by2 = sse41_avx2<HalfbandFn>(l, nullptr, sse41::upsample_by2, avx2::upsample_by2),
        .downsample_by2 =
            sse41_avx2<HalfbandFn>(l, nullptr, sse41::downsample_by2, avx2::downsample_by2),
        .mono_mix_plane = sse41_avx2(l, kPlain.mono_mix_plane, sse41::mono_mix_plane,
                                     avx2::mono_mix_plane),
        .mono_mix_wide =
            sse41_avx2(l, kPlain.mono_mix_wide, sse41::mono_mix_wide, avx2::mono_mix_wide),
    };
}
// The AVX-512 level takes the AVX2 kernels.
static_assert(simd::kSse2Level == 1 && kSsse3 == 2 && kSse41 == 3 && kAvx2 == 4 &&
              simd::kAvx512Level == 5 && simd::kLevels == 6);
// Indexed by the level's number, so the order here must follow the values asserted above.
constexpr PipelineKernels kByLevel[simd::kLevels] = {kPlain,           x86_level(simd::kSse2Level),
                                                     x86_level(kSsse3), x86_level(kSse41),
                                                     x86_level(kAvx2),  x86_level(simd::kAvx512Level)};
#elif ZU_SIMD_NEON
constexpr PipelineKernels kNeon{
    .widen16 = fetch::neon::widen16,
    .widen24 = fetch::neon::widen24,
    .narrow24 = fetch::neon::narrow24,
    .narrow32 = fetch::neon::narrow32,
    .separate1 = planes::neon::separate1,
    .separate1_twice = planes::neon::separate1_twice,
    .double8_down = planes::neon::double8_down,
    .separate2 = planes::neon::separate2,
    .merge2_wide = planes::neon::merge2_wide,
    .separate_many = kPlain.separate_many,
    .merge_many_wide = kPlain.merge_many_wide,
    .merge_many = kPlain.merge_many,
    .upsample_by2 = neon::upsample_by2,
    .downsample_by2 = neon::downsample_by2,
    .mono_mix_plane = neon::mono_mix_plane,
    .mono_mix_wide = neon::mono_mix_wide,
};
constexpr PipelineKernels kByLevel[simd::kLevels] = {kPlain, kNeon};
#else
constexpr PipelineKernels kByLevel[simd::kLevels] = {kPlain};
#endif

}  // namespace

// The level is used as an index unchecked, so it must be below simd::kLevels and one the processor
// supports. The reference stays valid for the whole run.
const PipelineKernels &pipeline_kernels_at(simd::Level level) { return kByLevel[level]; }

}  // namespace zu::kernel
