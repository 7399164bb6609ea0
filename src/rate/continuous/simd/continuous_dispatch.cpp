// Choosing the widest vector form of the continuous converter's loops the processor has.
#include "rate/continuous/simd/continuous_vector.h"
#include "simd/cpu.h"

namespace zu::cont {

#if ZU_SIMD_X86
// The order of the tests matters: a processor with AVX2 has SSE4.1 too, so testing SSE4.1 first
// would never reach the wider loops. With neither, no kernel runs and the cursor and output
// pointer stay put.
#define ZU_CONTINUOUS_DISPATCH(kernel, ...)          \
    if (simd::has(simd::kAvx2)) {                    \
        avx2::kernel(__VA_ARGS__);                   \
    } else if (simd::has(simd::kSse41)) {            \
        sse41::kernel(__VA_ARGS__);                  \
    }
#elif ZU_SIMD_NEON
#define ZU_CONTINUOUS_DISPATCH(kernel, ...)          \
    if (simd::has(simd::kNeon)) {                    \
        neon::kernel(__VA_ARGS__);                   \
    }
#else
// The arguments vanish here, which is why each function below casts its parameters to void.
#define ZU_CONTINUOUS_DISPATCH(kernel, ...) (void)0
#endif

void cubic_vector(const int16_t *x, int32_t channels, int32_t frames, GridCursor &grid,
                  int16_t *&out) {
    (void)x, (void)channels, (void)frames, (void)grid, (void)out;
    ZU_CONTINUOUS_DISPATCH(cubic, x, channels, frames, grid, out);
}

void linear_vector(const int16_t *x, int32_t channels, int32_t frames, GridCursor &grid,
                   int16_t *&out) {
    (void)x, (void)channels, (void)frames, (void)grid, (void)out;
    ZU_CONTINUOUS_DISPATCH(linear, x, channels, frames, grid, out);
}

void down_vector(const PolyphaseRun &run, FramePhase &at, int16_t *&out) {
    (void)run, (void)at, (void)out;
    // With 10 taps, the last load of four would start at tap 8 and run two values past the row's
    // high parts.
    if (run.taps % kTapGroup != 0) {
        return;  // the vector forms take whole groups of taps
    }
    ZU_CONTINUOUS_DISPATCH(down, run, at, out);
}

#undef ZU_CONTINUOUS_DISPATCH

}  // namespace zu::cont
