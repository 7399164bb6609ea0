// The interpolators' tables of vector entries, one per instruction-set level.
#include "rate/interp/simd/interp_kernels.h"

namespace zu::kernel {
namespace {

// The plain entries: no vector group done.
void no_fractional(const int16_t *, int32_t, int32_t, interp::FracGrid &, int16_t *&) {}
// Returning first unchanged reports no segment done; a larger value would make the caller skip
// output frames that nobody wrote.
int32_t no_cubic_multi(const int16_t *, int32_t, int32_t, int32_t, const CubicPhase *,
                       int32_t first, int16_t *) {
    return first;
}
int32_t no_linear_multi(const int16_t *, int32_t, int32_t, int32_t, const int32_t *,
                        int32_t first, int16_t *) {
    return first;
}
int32_t no_up2x(const int16_t *, int32_t, int32_t, int32_t first, int16_t *) { return first; }

// Initialisers follow the field order of InterpKernels. Both fractional entries have the same
// type, so swapping cubic and linear would still compile.
constexpr InterpKernels kPlain{&no_fractional, &no_cubic_multi, &no_fractional,
                               &no_linear_multi, &no_up2x};

#if ZU_SIMD_X86
constexpr InterpKernels kSse2{&no_fractional, &no_cubic_multi, &no_fractional,
                              &no_linear_multi, &sse2::up2x};
constexpr InterpKernels kSse41{&sse41::cubic_fractional, &no_cubic_multi, &no_fractional,
                               &no_linear_multi, &sse2::up2x};
constexpr InterpKernels kAvx2{&avx2::cubic_fractional, &avx2::cubic_multi,
                              &avx2::linear_fractional, &avx2::linear_multi, &sse2::up2x};
// Indexed by the level's numeric value, so the order must match simd::Level: levels 1 and 2 share
// kSse2, level 3 gives kSse41. A missing trailing entry would be a null pointer.
constexpr const InterpKernels *kByLevel[simd::kLevels] = {&kPlain, &kSse2, &kSse2, &kSse41,
                                                          &kAvx2};
#elif ZU_SIMD_NEON
constexpr InterpKernels kNeon{&neon::cubic_fractional, &neon::cubic_multi,
                              &neon::linear_fractional, &neon::linear_multi, &neon::up2x};
constexpr const InterpKernels *kByLevel[simd::kLevels] = {&kPlain, &kNeon};
#else
constexpr const InterpKernels *kByLevel[simd::kLevels] = {&kPlain};
#endif

}  // namespace

// The level is not range-checked and must lie in 0 .. simd::kLevels - 1. The tables are static, so
// the reference stays valid.
const InterpKernels &interp_kernels(simd::Level level) { return *kByLevel[level]; }

}  // namespace zu::kernel
