// The mono mix: the vector form this processor has for a leading part, the plain one
// (the reference) for the rest.
#include "pipeline/simd/mono_mix.h"

#include "simd/cpu.h"

namespace zu::kernel {

void mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out) {
    int32_t i = 0;
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) {
        i = avx2::mono_mix_plane(v, n, m, out);
    } else if (simd::has(simd::kSse41)) {
        i = sse41::mono_mix_plane(v, n, m, out);
    }
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) i = neon::mono_mix_plane(v, n, m, out);
#endif
    for (; i < n; ++i) out[i] = mono_mix_sample(v[i], m);
}

void mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out) {
    int32_t i = 0;
#if ZU_SIMD_X86
    if (simd::has(simd::kAvx2)) {
        i = avx2::mono_mix_wide(x, n, m, out);
    } else if (simd::has(simd::kSse41)) {
        i = sse41::mono_mix_wide(x, n, m, out);
    }
#elif ZU_SIMD_NEON
    if (simd::has(simd::kNeon)) i = neon::mono_mix_wide(x, n, m, out);
#endif
    // Forward over the same memory: sample i is read before result i is written.
    for (; i < n; ++i) {
        const int32_t xi = x[i];
        out[i] = mono_mix_sample(sat16(floor_shift(xi, m.shift)), m);
    }
}

}  // namespace zu::kernel
