// Windowed power spectra of real signals with FFTW, scaled so that a sine of amplitude A
// contributes A^2 / 2 summed over its main lobe and white noise of variance s^2 sums to
// s^2 over the one-sided spectrum.
#pragma once

#include <cstddef>
#include <cmath>
#include <vector>

namespace zuquality {

class Spectrum {
public:
    // The plan is made once; power() may then be called from several threads at once.
    explicit Spectrum(std::size_t n);
    ~Spectrum();
    Spectrum(const Spectrum &) = delete;
    Spectrum &operator=(const Spectrum &) = delete;

    std::size_t size() const { return n_; }
    // One-sided power of x[0 .. n-1] in bins 0 .. n/2.
    std::vector<double> power(const double *x) const;

    // Half the width of the window's main lobe plus a margin, in bins.
    static constexpr std::size_t kLobe = 10;

private:
    std::size_t n_;
    std::vector<double> window_;
    double scale_ = 0;
    void *plan_ = nullptr;
};

// Sum of bins lo .. hi (inclusive, clipped to the spectrum).
double band_power(const std::vector<double> &p, long lo, long hi);
// The strongest bin within `radius` bins of `near`.
std::size_t peak_bin(const std::vector<double> &p, double near, std::size_t radius);

inline double db(double power_ratio) {
    return power_ratio > 0 ? 10.0 * std::log10(power_ratio) : -400.0;
}

}  // namespace zuquality
