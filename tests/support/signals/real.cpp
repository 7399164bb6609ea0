// Tones, sweeps and programme-like material as doubles, and their quantisation to PCM.
#include <cmath>

#include "signals/signals.h"

namespace zusignal {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Twenty decibels make a factor of ten: 0 dBFS gives 1.0, -20 gives 0.1 and -6 about 0.501.
double amplitude(double level_dbfs) { return std::pow(10.0, level_dbfs / 20.0); }
}  // namespace

std::vector<double> tone(double freq, double rate, std::size_t frames, int channels,
                         double level_dbfs) {
    const double a = amplitude(level_dbfs);
    const auto ch = static_cast<std::size_t>(channels);
    std::vector<double> x(frames * ch);
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase is reduced in whole cycles so long signals keep their precision.
        const double cycles = std::fmod(freq * static_cast<double>(i) / rate, 1.0);
        const double v = a * std::sin(2.0 * kPi * cycles);
        for (std::size_t c = 0; c < ch; ++c) x[i * ch + c] = v;
    }
    return x;
}

std::vector<double> log_sweep(double f0, double f1, double rate, std::size_t frames,
                              double level_dbfs) {
    const double a = amplitude(level_dbfs);
    const double t_total = static_cast<double>(frames) / rate;
    const double k = std::log(f1 / f0);
    std::vector<double> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The phase is the integral of the frequency f0 exp(k t / t_total), which runs from f0 at
        // t = 0 to f1 at t_total. Both frequencies must be positive, and they must differ, since k
        // = 0 would divide zero by zero.
        const double phase = 2.0 * kPi * f0 * t_total / k * (std::exp(t / t_total * k) - 1.0);
        x[i] = a * std::sin(phase);
    }
    return x;
}

std::vector<double> programme(double rate, std::size_t frames, int channels, uint32_t seed) {
    // One generator serves all channels in turn, two draws a sample, so the noise of channel 1
    // starts where that of channel 0 ended. Swapping the loops or the draws would change the
    // material for a given seed.
    Pcg32 rng(seed);
    // Gaussian noise of deviation 0.02 by the Box-Muller transform of two uniform draws.
    const auto noise = [&rng] {
        const double u = 1.0 - rng.unit();  // in (0, 1]: the logarithm stays finite
        return 0.02 * std::sqrt(-2.0 * std::log(u)) * std::cos(2 * kPi * rng.unit());
    };
    const auto ch = static_cast<std::size_t>(channels);
    std::vector<double> x(frames * ch);
    for (std::size_t c = 0; c < ch; ++c) {
        const double f1 = 110.0 * static_cast<double>(c + 1);
        const double f2 = 1870.0 + 310.0 * static_cast<double>(c);
        // The cap keeps the third tone below half the rate: at 16000 Hz channel 0 gets 6400 Hz
        // instead of 7300.
        const double f3 = std::fmin(7300.0 + 500.0 * static_cast<double>(c), 0.4 * rate);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            x[i * ch + c] = 0.25 * std::sin(2 * kPi * f1 * t) + 0.15 * std::sin(2 * kPi * f2 * t) +
                            0.08 * std::sin(2 * kPi * f3 * t) + noise();
        }
    }
    return x;
}

std::vector<uint8_t> to_pcm(const std::vector<double> &x, int width) {
    const double full = std::ldexp(1.0, 8 * width - 1);
    const double top = full - 1.0;
    std::vector<uint8_t> bytes;
    bytes.reserve(x.size() * static_cast<std::size_t>(width));
    for (double s : x) {
        // The positive end is one step short of full scale: at width 2, 1.0 scales to 32768 and is
        // held at 32767, while -1.0 gives exactly -32768.
        const double v = std::fmax(-full, std::fmin(top, std::nearbyint(s * full)));
        // Going through int64 makes negative values wrap to two's complement; a direct cast of a
        // negative double to uint32 is undefined. So -1 becomes 0xFFFFFFFF, and its low bytes are
        // the sample.
        append_sample(bytes, static_cast<uint32_t>(static_cast<int64_t>(v)), width);
    }
    return bytes;
}

std::vector<int16_t> to_pcm16(const std::vector<double> &x) {
    std::vector<int16_t> s(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The limits come before the cast because a double outside the int16 range has no defined
        // conversion.
        const double v = std::fmax(-32768.0, std::fmin(32767.0, std::nearbyint(x[i] * 32768.0)));
        s[i] = static_cast<int16_t>(v);
    }
    return s;
}

}  // namespace zusignal
