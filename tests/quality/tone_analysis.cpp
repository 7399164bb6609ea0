/*
 * Measures how much of a signal's power lies around one frequency. The constructor windows the
 * samples once and derives scale and total from them, and bin_power then evaluates single spectrum
 * bins from that stored copy. tone_power searches for the strongest bin and sums its main lobe.
 */
#include "tone_analysis.h"

#include <cmath>

#include "support/reference.h"

namespace zuqtest {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

ToneAnalysis::ToneAnalysis(const double *x, std::size_t n) : xw_(n) {
    const std::vector<double> window = zuref::blackman_harris7(n);
    double sum_w2 = 0, sum_xw2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = window[i];
        xw_[i] = x[i] * w;
        sum_w2 += w * w;
        sum_xw2 += xw_[i] * xw_[i];
    }
    scale_ = 2.0 / (static_cast<double>(n) * sum_w2);
    // Parseval: the one-sided powers of all bins add up to this.
    total_ = sum_xw2 / sum_w2;
    // Needs xw_ and scale_ to be final, since bin_power reads both.
    for (std::size_t k = 0; k <= kLobe; ++k) dc_ += bin_power(k);
}

// Goertzel recurrence: one pass over the samples per bin, without a full transform.
double ToneAnalysis::bin_power(std::size_t k) const {
    const std::size_t n = xw_.size();
    const double coeff = 2.0 * std::cos(2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
    double s1 = 0, s2 = 0;
    for (double v : xw_) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double mag2 = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // DC and Nyquist have no mirror image in the other half of the spectrum.
    return mag2 * scale_ * (k == 0 || 2 * k == n ? 0.5 : 1.0);
}

// near is a bin number, not a frequency. It must exceed radius + kLobe, as the unsigned lower
// bounds would wrap below zero.
double ToneAnalysis::tone_power(double near, std::size_t radius) const {
    const auto centre = static_cast<std::size_t>(std::lround(near));
    std::size_t best = centre;
    double best_power = -1;
    for (std::size_t k = centre - radius; k <= centre + radius; ++k) {
        const double p = bin_power(k);
        if (p > best_power) {
            best_power = p;
            best = k;
        }
    }
    double sum = 0;
    for (std::size_t k = best - kLobe; k <= best + kLobe; ++k) sum += bin_power(k);
    return sum;
}

}  // namespace zuqtest
