// The high-fidelity engine's low-pass prototypes: read-only tables written by
// tools/gen_hifi_prototype.cpp, from which the coefficients of every rate pair are
// derived in integers.
#pragma once

#include <cstdint>

namespace zu::hifi {

// A windowed sinc over u in units of the lower rate's sample period, support |u| < taps/2:
// table_q30[i] = p(i / density) for i = 0 .. count - 1 (p is even; the last entries, past
// the support, are zero).
struct Prototype {
    const int32_t *table_q30;
    int32_t taps;
    int32_t density;
    int32_t count;
    // Coefficient bits beyond Q22 the rows are designed with at first (coefficients.h);
    // fewer where the kernels' bounds need it.
    int32_t extraBits;
    // Rows between which the coefficients of a ratio of many phases are interpolated, at
    // most (the engine's own count, 512, at least; a power of two).
    int32_t interpolatedPhases;
    // The stop band's depth in dB: the half-band stages (whose aliases and images stand at
    // kHalfbandStopDb) serve a deeper prototype only where its single stage is too large.
    int32_t stopDb;
};

// Pass band flat to 0.9 of the lower Nyquist, stop band from 1.05 of it at -116 dB.
extern const Prototype kHifiPrototypeHigh;
// The same bands, stop band at -140 dB, 128 taps, 1024 rows to interpolate between:
// quality 4.
extern const Prototype kHifiPrototypeVeryHigh;

}  // namespace zu::hifi
