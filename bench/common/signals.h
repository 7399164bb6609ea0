// Test signals as doubles in [-1, 1), and their quantisation to little-endian PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zubench {

// A sine of `freq` Hz at `level_dbfs`, the same in every channel, interleaved.
std::vector<double> tone(double freq, double rate, std::size_t frames, int channels,
                         double level_dbfs);

// An exponential sweep from f0 to f1 Hz over `frames`, one channel.
std::vector<double> log_sweep(double f0, double f1, double rate, std::size_t frames,
                              double level_dbfs);

// Programme-like material for timing: a few tones and some noise per channel, about
// -6 dBFS, with different content in every channel.
std::vector<double> programme(double rate, std::size_t frames, int channels, uint32_t seed);

// Rounds to the nearest step of a `width`-byte sample and saturates.
std::vector<uint8_t> to_pcm(const std::vector<double> &x, int width);
std::vector<int16_t> to_pcm16(const std::vector<double> &x);

}  // namespace zubench
