// The mono mix: the vector form of the kernel table for a leading part, the plain one
// (the reference) for the rest.
#include "pipeline/simd/mono_mix.h"

#include "pipeline/simd/kernels.h"

namespace zu::kernel {

void mono_mix_plane(const int16_t *v, int32_t n, const MonoGains &m, int16_t *out) {
    for (int32_t i = pipeline_kernels().mono_mix_plane(v, n, m, out); i < n; ++i) {
        out[i] = mono_mix_sample(v[i], m);
    }
}

// Forward over the same memory: sample i is read before result i is written.
void mono_mix_wide(const int32_t *x, int32_t n, const MonoGains &m, int16_t *out) {
    for (int32_t i = pipeline_kernels().mono_mix_wide(x, n, m, out); i < n; ++i) {
        const int32_t xi = x[i];
        out[i] = mono_mix_sample(sat16(floor_shift(xi, m.shift)), m);
    }
}

}  // namespace zu::kernel
