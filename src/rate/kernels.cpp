// The converter's vector entries at each instruction-set level: per level one table per
// module (interpolators, FIR, continuous timing), each entry the widest form of its loop at
// or below that level, or a plain entry that does no vector group. A new instruction set
// adds its tables here and a level in simd/cpu.h.
#include "rate/continuous/simd/continuous_vector.h"
#include "rate/fir/simd/fir_vector.h"
#include "rate/interp/simd/interp_kernels.h"
#include "rate/plan.h"

namespace zu::rate {
namespace {

using kernel::CubicPhase;
using kernel::FirKernels;
using kernel::FirRun;
using kernel::InterpKernels;
using cont::ContinuousKernels;

// An empty body is a complete answer here: the grid and the output pointer come by reference, so
// leaving both untouched tells the caller that no group was done and where to carry on.
void no_fractional(const int16_t *, int32_t, int32_t, interp::FracGrid &, int16_t *&) {}
// Returning `first` unchanged reports no progress, just as the AVX2 linear loop returns its
// starting j when fewer frames than one step remain.
int32_t no_cubic_multi(const int16_t *, int32_t, int32_t, int32_t, const CubicPhase *,
                       int32_t first, int16_t *) {
    return first;
}
int32_t no_linear_multi(const int16_t *, int32_t, int32_t, int32_t, const int32_t *,
                        int32_t first, int16_t *) {
    return first;
}
int32_t no_up2x(const int16_t *, int32_t, int32_t, int32_t first, int16_t *) { return first; }
int32_t no_fir_run(const FirRun &, int32_t first) { return first; }
void no_up(const int16_t *, int32_t, int32_t, cont::GridCursor &, int16_t *&) {}
void no_down(const cont::PolyphaseRun &, cont::FramePhase &, int16_t *&) {}

// The entries are positional: cubic fractional, cubic whole-number, linear fractional, linear
// whole-number, doubler. The cubic and linear fractional entries share one signature, so swapping
// them would still compile.
constexpr InterpKernels kPlainInterp{&no_fractional, &no_cubic_multi, &no_fractional,
                                     &no_linear_multi, &no_up2x};
constexpr FirKernels kPlainFir{&no_fir_run, false};
constexpr ContinuousKernels kPlainCont{&no_up, &no_up, &no_down};
constexpr Kernels kPlain{&kPlainInterp, &kPlainFir, &kPlainCont};

#if ZU_SIMD_X86
constexpr InterpKernels kSse2Interp{&no_fractional, &no_cubic_multi, &no_fractional,
                                    &no_linear_multi, &kernel::sse2::up2x};
// Only the fractional cubic gains a form at this level; the doubler stays the SSE2 one, and the
// other three entries do nothing.
constexpr InterpKernels kSse41Interp{&kernel::sse41::cubic_fractional, &no_cubic_multi,
                                     &no_fractional, &no_linear_multi, &kernel::sse2::up2x};
constexpr InterpKernels kAvx2Interp{&kernel::avx2::cubic_fractional, &kernel::avx2::cubic_multi,
                                    &kernel::avx2::linear_fractional,
                                    &kernel::avx2::linear_multi, &kernel::sse2::up2x};
constexpr FirKernels kSse41Fir{&kernel::sse41::fir_run, true};
constexpr FirKernels kAvx2Fir{&kernel::avx2::fir_run, true};
constexpr ContinuousKernels kSse41Cont{&cont::sse41::cubic, &cont::sse41::linear,
                                       &cont::sse41::down};
constexpr ContinuousKernels kAvx2Cont{&cont::avx2::cubic, &cont::avx2::linear,
                                      &cont::avx2::down};
// SSE2 has a vector form for the doubler alone, so the FIR and continuous timing keep their plain
// tables.
constexpr Kernels kSse2{&kSse2Interp, &kPlainFir, &kPlainCont};
constexpr Kernels kAvx2{&kAvx2Interp, &kAvx2Fir, &kAvx2Cont};
// AVX-512 adds nothing these kernels use: its level takes the AVX2 ones.
static_assert(simd::kAvx2Level == 4 && simd::kAvx512Level == 5 && simd::kLevels == 6);
// Indexed by level: 0 is plain, 1 and 2 share SSE2, 3 is SSE4.1, 4 and 5 share AVX2. The assertion
// above pins the size, since a level added without a row here would get null table pointers.
constexpr Kernels kByLevel[simd::kLevels] = {kPlain, kSse2, kSse2,
                                             Kernels{&kSse41Interp, &kSse41Fir, &kSse41Cont}, kAvx2, kAvx2};
#elif ZU_SIMD_NEON
constexpr InterpKernels kNeonInterp{&kernel::neon::cubic_fractional, &kernel::neon::cubic_multi,
                                    &kernel::neon::linear_fractional,
                                    &kernel::neon::linear_multi, &kernel::neon::up2x};
constexpr FirKernels kNeonFir{&kernel::neon::fir_run, true};
constexpr ContinuousKernels kNeonCont{&cont::neon::cubic, &cont::neon::linear,
                                      &cont::neon::down};
constexpr Kernels kByLevel[simd::kLevels] = {kPlain, Kernels{&kNeonInterp, &kNeonFir, &kNeonCont}};
#else
constexpr Kernels kByLevel[simd::kLevels] = {kPlain};
#endif

}  // namespace

// The level is not range-checked and must be below simd::kLevels. The tables have static storage,
// so plan_for can keep the returned address in a Plan.
const Kernels &kernels_at(simd::Level level) { return kByLevel[level]; }

}  // namespace zu::rate
