// Choosing the vector form of the half-band filters.
#include "pipeline/simd/halfband_vector.h"
#include "simd/cpu.h"

namespace zu::kernel {

// Runs one block of a half-band filter in a vector form chosen by a run-time check of the
// processor, or declines it. A true result means the chosen form has been given the whole block
// along with the state. A false result means nothing was read or written, so the caller still has
// the entire block to filter.
bool upsample_by2_vector(const int16_t *input, int32_t count, int16_t *output,
                         HalfbandState *state) {
#if ZU_SIMD_X86
    // AVX2 is asked for first, because a processor that has it also has SSE4.1 and would otherwise
    // stop at that branch.
    if (simd::has(simd::kAvx2)) {
        avx2::upsample_by2(input, count, output, state);
        return true;
    }
    if (simd::has(simd::kSse41)) {
        sse41::upsample_by2(input, count, output, state);
        return true;
    }
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) {
        neon::upsample_by2(input, count, output, state);
        return true;
    }
#endif
    (void)input, (void)count, (void)output, (void)state;
    return false;
}

bool downsample_by2_vector(const int16_t *input, int32_t pairs, int16_t *output,
                           HalfbandState *state) {
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) {
        avx2::downsample_by2(input, pairs, output, state);
        return true;
    }
    if (simd::has(simd::kSse41)) {
        sse41::downsample_by2(input, pairs, output, state);
        return true;
    }
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) {
        neon::downsample_by2(input, pairs, output, state);
        return true;
    }
#endif
    (void)input, (void)pairs, (void)output, (void)state;
    return false;
}

}  // namespace zu::kernel
