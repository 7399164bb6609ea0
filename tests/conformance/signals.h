// Deterministic test signals for the conformance vectors. Integer arithmetic only (no
// floating point, no std:: distributions), so every platform makes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuconf {

// PCG32 (XSH-RR output of a 64-bit LCG): small, fast and fully specified.
class Prng {
public:
    explicit Prng(uint64_t seed) : state_(seed + kIncrement) { next(); }
    uint32_t next();
    // Uniform in [lo, hi] up to a negligible bias (the span is far below 2^32).
    uint32_t between(uint32_t lo, uint32_t hi) { return lo + next() % (hi - lo + 1); }

private:
    static constexpr uint64_t kMultiplier = 6364136223846793005u;
    static constexpr uint64_t kIncrement = 1442695040888963407u;
    uint64_t state_;
};

// sin(2 pi phase / 2^32) in Q31, from an odd quintic on each quarter wave; its error is
// about 1e-4 of full scale, which is no concern for a test tone.
int32_t sine_q31(uint32_t phase);

enum class Signal {
    Mix,       // the four below in turn, a quarter of the stream each
    Noise,     // uniform random bits over the full width
    Sines,     // two tones per channel, one low and one close to the input's Nyquist
    Impulses,  // sparse full-scale impulses of both signs on silence
    Square,    // full-scale square wave (positive and negative end of the range)
};

const char *signal_name(Signal s);

// Little-endian interleaved PCM: frames x channels samples of width bytes (2, 3 or 4).
// Every channel carries different content, so a swapped or dropped channel shows.
std::vector<uint8_t> make_pcm(Signal s, std::size_t frames, int channels, int width,
                              uint32_t seed);

}  // namespace zuconf
