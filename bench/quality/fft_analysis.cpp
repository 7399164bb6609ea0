/*
 * Turns a block of n real samples into power per frequency bin, and sums or searches such bins for
 * the callers. The constructor fixes the window, the scale and the FFTW plan once; power() only
 * reads them and fills buffers of its own, so concurrent calls share nothing they write. Making
 * and destroying plans both take the one global mutex.
 */
#include "fft_analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "support/reference.h"

namespace zuquality {

namespace {

// Planning is not thread-safe in FFTW; executing a finished plan on new arrays is.
std::mutex g_plan_mutex;

}  // namespace

Spectrum::Spectrum(std::size_t n) : n_(n), window_(zuref::blackman_harris7(n)) {
    double sum_sq = 0;
    for (double w : window_) sum_sq += w * w;
    // White noise of variance 1 gives each bin a mean square of sum_sq, so the scale leaves 2 / n
    // per bin and about n / 2 bins add up to 1.
    scale_ = 2.0 / (static_cast<double>(n) * sum_sq);
    std::lock_guard<std::mutex> lock(g_plan_mutex);
    // These arrays serve planning only. power() allocates its own the same way, which keeps the
    // alignment the plan was made for.
    double *in = fftw_alloc_real(n);
    fftw_complex *out = fftw_alloc_complex(n / 2 + 1);
    plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    fftw_free(in);
    fftw_free(out);
}

Spectrum::~Spectrum() {
    std::lock_guard<std::mutex> lock(g_plan_mutex);
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
}

std::vector<double> Spectrum::power(const double *x) const {
    double *in = fftw_alloc_real(n_);
    fftw_complex *out = fftw_alloc_complex(n_ / 2 + 1);
    for (std::size_t i = 0; i < n_; ++i) in[i] = x[i] * window_[i];
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), in, out);
    std::vector<double> p(n_ / 2 + 1);
    for (std::size_t k = 0; k <= n_ / 2; ++k) {
        const double mag2 = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        // DC and Nyquist have no mirror image in the other half.
        p[k] = mag2 * scale_ * (k == 0 || k == n_ / 2 ? 0.5 : 1.0);
    }
    fftw_free(in);
    fftw_free(out);
    return p;
}

double band_power(const std::vector<double> &p, long lo, long hi) {
    // A lobe around bin 3 asks for -7 .. 13 and gets 0 .. 13; a range wholly outside sums to 0.
    lo = std::max(lo, 0L);
    hi = std::min(hi, static_cast<long>(p.size()) - 1);
    double s = 0;
    for (long k = lo; k <= hi; ++k) s += p[static_cast<std::size_t>(k)];
    return s;
}

std::size_t peak_bin(const std::vector<double> &p, double near, std::size_t radius) {
    const long c = std::lround(near);
    const long lo = std::max(1L, c - static_cast<long>(radius));
    const long hi = std::min(static_cast<long>(p.size()) - 1, c + static_cast<long>(radius));
    // Starting from the clamped centre gives a valid answer even when the range is empty, and
    // keeps the centre on ties. DC is never returned; p needs at least two bins.
    std::size_t best = static_cast<std::size_t>(std::clamp(c, 1L, static_cast<long>(p.size()) - 1));
    for (long k = lo; k <= hi; ++k) {
        if (p[static_cast<std::size_t>(k)] > p[best]) best = static_cast<std::size_t>(k);
    }
    return best;
}

}  // namespace zuquality
