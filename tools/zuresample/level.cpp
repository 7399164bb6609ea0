#include "level.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zuresample {

namespace {

constexpr double kFull32 = 2147483647.0;

}  // namespace

void GainStage::apply(const std::vector<int16_t> &in16, const std::vector<int32_t> &in32, std::vector<int32_t> &out) {
    const bool narrow = width_ == 2;
    const std::size_t n = narrow ? in16.size() : in32.size();
    // To the 32-bit scale: 16-bit samples times 2^16, 24-bit values times 2^8.
    const double unit = narrow ? 65536.0 : width_ == 3 ? 256.0 : 1.0;
    const double scale = unit * factor_;
    out.resize(n);
    double peak = peak_;
    int64_t clipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = narrow ? in16[i] : in32[i];
        peak = std::max(peak, std::abs(x) * unit);
        double v = std::nearbyint(x * scale);
        if (v > kFull32 || v < -kFull32 - 1.0) {
            ++clipped;
            v = std::clamp(v, -kFull32 - 1.0, kFull32);
        }
        out[i] = static_cast<int32_t>(v);
    }
    peak_ = peak;
    clipped_ += clipped;
}

void OutputLevel::scan(const int16_t *samples, std::size_t count) {
    // Blocks of 16-bit arithmetic the compiler keeps in vector lanes: the extremes of each
    // block, and the samples at either limit counted only in a block that reaches one.
    constexpr std::size_t kBlock = 4096;
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t n = std::min(kBlock, count - start);
        const int16_t *block = samples + start;
        int16_t low = 0, high = 0;
        for (std::size_t i = 0; i < n; ++i) {
            low = std::min(low, block[i]);
            high = std::max(high, block[i]);
        }
        peak = std::max({peak, -static_cast<int>(low), static_cast<int>(high)});
        if (low > -32767 && high < 32767) continue;
        for (std::size_t i = 0; i < n; ++i) atLimit += block[i] >= 32767 || block[i] <= -32767 ? 1 : 0;
    }
}

void OutputLevel::scan(const int32_t *samples, std::size_t count, int bits) {
    const int shift = bits - 16;
    for (std::size_t i = 0; i < count; ++i) {
        const auto steps = static_cast<int>(std::abs(int64_t{samples[i]}) >> shift);
        peak = std::max(peak, steps);
        atLimit += steps >= 32767 ? 1 : 0;
    }
}

void OutputLevel::scan(const float *samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double steps = std::min(std::abs(static_cast<double>(samples[i])) * 32768.0, 1e9);
        peak = std::max(peak, static_cast<int>(steps));
        atLimit += steps >= 32767.0 ? 1 : 0;
    }
}

double guarded_factor(double wanted, double attenuation, int passPeak, double inputPeak) {
    double factor = wanted;
    const double peak_at_wanted = (passPeak + 2) * attenuation;  // in 16-bit steps
    if (peak_at_wanted >= 32767.0) factor = std::min(factor, wanted * 32766.0 / peak_at_wanted);
    // The 32-bit input holds -2^31 (a 16-bit -32768 at unity gain): only a peak beyond it
    // clips at the input.
    if (inputPeak > 0 && inputPeak * factor > kFull32 + 1.0) factor = kFull32 / inputPeak;
    return factor;
}

double db_to_factor(double db) { return std::pow(10.0, db / 20.0); }
double factor_to_db(double factor) { return 20.0 * std::log10(factor); }

}  // namespace zuresample
