// SSE4.1 FIR runs, for x86-64 processors without AVX2: the 16-bit multiplies of
// fir_split128.h in 128-bit groups (eight taps of one channel or four of two). Filters
// whose coefficients do not fit the split, or whose pairs do not fill the groups, stay
// with the plain evaluation.
#include "rate/simd/fir_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "rate/fir_kernel.h"
#include "rate/simd/fir_window.h"

ZU_TARGET_BEGIN_SSE41

namespace zu::kernel::sse41 {
namespace {

#include "rate/simd/fir_split128.h"

template <int32_t C, bool Windowed>
int32_t run_split(const FirRun &run, int32_t j, int32_t below) {
    constexpr int32_t kTaps = C == 1 ? 8 : 4;
    const int32_t pairs = run.half + 1;
    switch (pairs % kTaps == 0 ? pairs / kTaps : 0) {
    case 1: return run_with<Split128<C, 1>, Windowed>(run, j, below);
    case 2: return run_with<Split128<C, 2>, Windowed>(run, j, below);
    case 4: return run_with<Split128<C, 4>, Windowed>(run, j, below);
    case 8: return run_with<Split128<C, 8>, Windowed>(run, j, below);
    case 16: return run_with<Split128<C, 16>, Windowed>(run, j, below);
    default: return j;
    }
}

template <bool Windowed>
int32_t run_any(const FirRun &run, int32_t j, int32_t below) {
    if (!split_fits(run.centre_q30, run.half)) return j;
    if (run.channels == 1) return run_split<1, Windowed>(run, j, below);
    if (run.channels == 2) return run_split<2, Windowed>(run, j, below);
    return j;
}

}  // namespace

int32_t fir_run(const FirRun &run, int32_t first) {
    return run_any<false>(run, first, run.limit);
}

int32_t fir_history_run(const FirRun &run, int32_t first) {
    if (run.half > 63) return first;  // longer than the window holds
    return run_any<true>(run, first, run.limit < run.half ? run.limit : run.half);
}

}  // namespace zu::kernel::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
