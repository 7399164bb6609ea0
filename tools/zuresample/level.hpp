// The level of a conversion: a gain applied to the input before the converter, and the
// count of samples clipped on the way (by the gain, at the input's full scale, or by the
// converter, which saturates its 16-bit output).
#pragma once

#include <cstdint>
#include <vector>

namespace zuresample {

// A gain turns the input into 32-bit samples (full scale 2^31) scaled by factor, so that
// no precision is lost to it; samples it pushes past full scale are clamped and counted.
class GainStage {
public:
    // width: bytes per sample of the input as read (2, or 3 or 4 in int32).
    GainStage(double factor, int width) : factor_(factor), width_(width) {}
    void apply(const std::vector<int16_t> &in16, const std::vector<int32_t> &in32, std::vector<int32_t> &out);
    int64_t clipped() const { return clipped_; }
    // The largest magnitude of the input before the gain, on the 32-bit scale.
    double input_peak() const { return peak_; }

private:
    double factor_;
    int width_;
    int64_t clipped_ = 0;
    double peak_ = 0;
};

// Output samples at the 16-bit limits, where the converter saturates. A sample that lands
// exactly on full scale counts too: the count is of samples at full scale.
struct OutputLevel {
    int64_t atLimit = 0;
    int peak = 0;  // largest magnitude seen (32768 for -32768)
    void scan(const int16_t *samples, std::size_t count);
    // Wider samples (24 or 32 bits in int32, or float), on the same 16-bit scale: the
    // 16-bit result widened reaches the limit at 32767 steps as well.
    void scan(const int32_t *samples, std::size_t count, int bits);
    void scan(const float *samples, std::size_t count);
};

// The gain (as a factor) at which nothing clips, below the wanted one when need be, from a
// pass made at wanted / attenuation: its output peak and the input's peak (32-bit scale).
// Leaves room for the rounding of the scaled pass (two of its output steps).
double guarded_factor(double wanted, double attenuation, int passPeak, double inputPeak);

double db_to_factor(double db);
double factor_to_db(double factor);

}  // namespace zuresample
