// SSE4.1 FIR runs, for x86-64 processors without AVX2: the 16-bit multiplies of
// fir_split_coeffs.h in 128-bit groups (eight taps of one channel or four of two). Filters
// whose coefficients do not fit the split, or whose pairs do not fill the groups, stay
// with the plain evaluation.
#include "rate/fir/simd/fir_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "rate/fir/kernel.h"

ZU_TARGET_BEGIN_SSE41

namespace zu::kernel::sse41 {
namespace {

#include "rate/fir/simd/x86/fir_split_coeffs.h"

template <int32_t C>
int32_t run_split(const FirRun &run, int32_t j) {
    constexpr int32_t kTaps = C == 1 ? 8 : 4;
    const int32_t pairs = run.half + 1;
    switch (pairs % kTaps == 0 ? pairs / kTaps : 0) {
    case 1: return run_with<SplitCoeffs128<C, 1>>(run, j);
    case 2: return run_with<SplitCoeffs128<C, 2>>(run, j);
    case 4: return run_with<SplitCoeffs128<C, 4>>(run, j);
    case 8: return run_with<SplitCoeffs128<C, 8>>(run, j);
    case 16: return run_with<SplitCoeffs128<C, 16>>(run, j);
    default: return j;
    }
}

}  // namespace

int32_t fir_run(const FirRun &run, int32_t j) {
    if (!split_fits(run.centre_q30, run.half)) return j;
    if (run.channels == 1) return run_split<1>(run, j);
    if (run.channels == 2) return run_split<2>(run, j);
    return j;
}

}  // namespace zu::kernel::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
