// Samples at any address. The host's output may begin at an odd address, and the rate
// converter writes its frames straight there (and the smoothing step reads them back), where
// a plain int16_t access is undefined and a strict-alignment processor faults. A copy of one
// sample is the plain 16-bit load or store wherever the processor allows it unaligned
// (x86, ARMv7 and AArch64), so these cost nothing there. The vector kernels use unaligned
// loads and stores of their own (loadu/storeu; NEON's element accesses).
#pragma once

#include <cstdint>

namespace zu {

inline int16_t load_sample(const int16_t *p) {
    int16_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void store_sample(int16_t *p, int16_t v) { __builtin_memcpy(p, &v, sizeof v); }

}  // namespace zu
