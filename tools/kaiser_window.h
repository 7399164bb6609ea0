// The Kaiser window's Bessel function, shared by the generators of the high-fidelity
// engine's filter tables.
#pragma once

// The modified Bessel function of the first kind, order 0, by its power series (80 terms:
// far past double precision for the betas used).
inline double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 80; ++k) {
        term *= (x / 2.0) / k;
        sum += term * term;
    }
    return sum;
}
