// Test signals for the golden digests, the tests and the benchmarks, in one place:
// seeded integer streams that every platform makes byte for byte (integer arithmetic
// only, no std:: distributions), and tones, sweeps and programme-like material as doubles
// for measuring. The two seeded generators stay two: each recorded set of digests follows
// the exact stream of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zusignal {

// ---- Seeded generators -------------------------------------------------------------------

// PCG32 (XSH-RR output of a 64-bit LCG): the conformance vectors' noise and chunk lengths.
class Pcg32 {
public:
    explicit Pcg32(uint64_t seed) : state_(seed + kIncrement) { next(); }
    uint32_t next();
    // Uniform in [lo, hi] up to a negligible bias (the span is far below 2^32).
    uint32_t between(uint32_t lo, uint32_t hi) { return lo + next() % (hi - lo + 1); }
    // Uniform in [0, 1) with 32 bits of resolution.
    double unit() { return next() * (1.0 / 4294967296.0); }

private:
    static constexpr uint64_t kMultiplier = 6364136223846793005u;
    static constexpr uint64_t kIncrement = 1442695040888963407u;
    uint64_t state_;
};

// xorshift64*: the speed digests' streams and the arguments of their kernel calls.
class XorShift64 {
public:
    explicit XorShift64(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
        if (s_ == 0) s_ = 1;
    }
    uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in lo .. hi inclusive: the draw modulo the span.
    int64_t range(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(modulo(next(), static_cast<uint64_t>(hi - lo + 1)));
    }
    int32_t any32() { return static_cast<int32_t>(static_cast<uint32_t>(next() >> 16)); }
    int16_t any16() { return static_cast<int16_t>(static_cast<uint16_t>(next() >> 40)); }
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    // r % span. A 32-bit target has no 64-bit division in hardware, and emulating one is
    // most of what the digests' draws cost there: small spans take 32-bit divisions instead.
    static uint64_t modulo(uint64_t r, uint64_t span) {
        if ((span & (span - 1)) == 0) return r & (span - 1);
        if (sizeof(void *) >= 8 || span >= (1u << 15)) return r % span;
        // r = hi 2^32 + lo, so r = (hi % s) (2^32 % s) + lo % s modulo s; below 2^15 the
        // sum fits 32 bits.
        const auto s = static_cast<uint32_t>(span);
        const uint32_t wrap = (0u - s) % s;  // 2^32 % s
        const uint32_t sum = (static_cast<uint32_t>(r >> 32) % s) * wrap + static_cast<uint32_t>(r) % s;
        return sum % s;
    }

    uint64_t s_;
};

// ---- Integer signals: the same bytes on every platform ----------------------------------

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

// Little-endian PCM of `samples` samples of width bytes, of a kind drawn from rng:
// full-scale noise over every code, a full-scale square of a drawn period (overshoot and
// saturation everywhere), quiet noise (the rounding of small values), sparse full-scale
// impulses, or a half-scale triangle with noise in the low bytes.
std::vector<uint8_t> drawn_pcm(XorShift64 &rng, int width, std::size_t samples);

// The low `width` bytes of v, least significant first, appended to out.
void append_sample(std::vector<uint8_t> &out, uint32_t v, int width);

// Little-endian bytes of the given sample values at the given width.
std::vector<uint8_t> pcm_bytes(const std::vector<int32_t> &samples, int width);

// ---- Real signals, doubles in [-1, 1), for measuring -------------------------------------

// A sine of `freq` Hz at `level_dbfs`, the same in every channel, interleaved.
std::vector<double> tone(double freq, double rate, std::size_t frames, int channels,
                         double level_dbfs);

// An exponential sweep from f0 to f1 Hz over `frames`, one channel.
std::vector<double> log_sweep(double f0, double f1, double rate, std::size_t frames,
                              double level_dbfs);

// Programme-like material for timing: a few tones and some Gaussian noise per channel,
// about -6 dBFS, with different content in every channel.
std::vector<double> programme(double rate, std::size_t frames, int channels, uint32_t seed);

// Rounds to the nearest step of a `width`-byte sample and saturates.
std::vector<uint8_t> to_pcm(const std::vector<double> &x, int width);
std::vector<int16_t> to_pcm16(const std::vector<double> &x);

}  // namespace zusignal
