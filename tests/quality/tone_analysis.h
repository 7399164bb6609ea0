// Power of a windowed signal at chosen DFT bins (Goertzel), enough to measure one tone:
// its main lobe, the DC lobe and, by Parseval, everything at once; no FFT library.
#pragma once

#include <cstddef>
#include <vector>

namespace zuqtest {

class ToneAnalysis {
public:
    // Analyses x[0 .. n-1] under a 7-term Blackman-Harris window. Powers are scaled so a
    // sine of amplitude A has A^2 / 2 over its main lobe.
    ToneAnalysis(const double *x, std::size_t n);

    // One-sided power of bin k.
    double bin_power(std::size_t k) const;
    // The main lobe (k +- kLobe) of the strongest bin within `radius` of `near`.
    double tone_power(double near, std::size_t radius) const;
    // Everything but the DC lobe.
    double total_power() const { return total_ - dc_; }

    static constexpr std::size_t kLobe = 10;

private:
    std::vector<double> xw_;
    double scale_ = 0, total_ = 0, dc_ = 0;
};

}  // namespace zuqtest
