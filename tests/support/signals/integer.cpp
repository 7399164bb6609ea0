// The seeded integer signals: integer arithmetic only, so every platform makes the same bytes.
#include "signals/signals.h"

namespace zusignal {

uint32_t Pcg32::next() {
    const uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<uint32_t>(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

// Quarter wave: u in Q30 over [0, 1] stands for the angle pi/2 u;
// sin ~ u (A - u^2 (B - C u^2)) with A + C - B = 1, all terms non-negative in Q30.
int32_t sine_q31(uint32_t phase) {
    constexpr int64_t kA = 1686136279, kB = 689457190, kC = 77062736;
    constexpr int64_t kOne = int64_t{1} << 30;
    const uint32_t quadrant = phase >> 30;
    const int64_t frac = phase & 0x3FFFFFFFu;
    const int64_t u = (quadrant & 1u) != 0 ? kOne - frac : frac;
    const int64_t u2 = (u * u) >> 30;
    const int64_t inner = kB - ((kC * u2) >> 30);
    const int64_t poly = kA - ((u2 * inner) >> 30);
    int64_t s = ((u * poly) >> 30) * 2;  // Q31
    if (s > INT32_MAX) s = INT32_MAX;
    return static_cast<int32_t>(quadrant >= 2 ? -s : s);
}

const char *signal_name(Signal s) {
    switch (s) {
    case Signal::Mix: return "mix";
    case Signal::Noise: return "noise";
    case Signal::Sines: return "sines";
    case Signal::Impulses: return "impulses";
    case Signal::Square: return "square";
    }
    return "?";
}

void append_sample(std::vector<uint8_t> &out, uint32_t v, int width) {
    for (int b = 0; b < width; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

std::vector<uint8_t> pcm_bytes(const std::vector<int32_t> &samples, int width) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * static_cast<std::size_t>(width));
    for (int32_t s : samples) append_sample(out, static_cast<uint32_t>(s), width);
    return out;
}

namespace {

constexpr int32_t kPlusFull = INT32_MAX;
constexpr int32_t kMinusFull = INT32_MIN;

// One sample in Q31 of the given (non-mixed) signal at frame n of channel c.
int32_t sample_q31(Signal s, std::size_t n, int c, Pcg32 &rng) {
    const auto cu = static_cast<uint32_t>(c);
    switch (s) {
    case Signal::Noise:
        return static_cast<int32_t>(rng.next());
    case Signal::Sines: {
        // Cycles per frame: about 0.013 (c + 1) and 0.41 - 0.01 c, in Q32.
        const uint32_t step_low = 55834575u * (cu + 1);
        const uint32_t step_high = 1760936591u - 42949673u * cu;
        const auto nn = static_cast<uint32_t>(n);
        const int32_t a = sine_q31(step_low * nn) / 20 * 9;  // 0.45 of full scale each
        const int32_t b = sine_q31(step_high * nn + 0x40000000u * cu) / 20 * 9;
        return a + b;
    }
    case Signal::Impulses: {
        const std::size_t period = 61 + 6 * static_cast<std::size_t>(c);
        const std::size_t k = n % period;
        if (k == 0) return kPlusFull;
        if (k == period / 2) return kMinusFull;
        if (k == period / 3) return static_cast<int32_t>(0x20000000 >> cu);
        return 0;
    }
    case Signal::Square: {
        const std::size_t half = 17 + 3 * static_cast<std::size_t>(c);
        return (n / half) % 2 == 0 ? kPlusFull : kMinusFull;
    }
    case Signal::Mix:
        break;
    }
    return 0;
}

// Sample i of a drawn kind at the given width (see drawn_pcm).
int32_t drawn_sample(XorShift64 &rng, int kind, int width, std::size_t i, int32_t period) {
    const int bits = 8 * width;
    const int64_t max = (int64_t{1} << (bits - 1)) - 1;
    const int64_t min = -max - 1;
    switch (kind) {
    case 0:  // full-scale noise over every code of the width
        return static_cast<int32_t>(rng.range(min, max));
    case 1:  // a square wave at full scale
        return ((i / static_cast<std::size_t>(period)) & 1) ? static_cast<int32_t>(max)
                                                            : static_cast<int32_t>(min);
    case 2:  // quiet noise
        return static_cast<int32_t>(rng.range(-3, 3) << (bits - 16));
    case 3:  // sparse full-scale impulses on silence
        return rng.chance(3) ? static_cast<int32_t>(rng.chance(50) ? max : min) : 0;
    default: {  // a triangle at about half scale, with noise in the low bytes
        const int64_t ramp = static_cast<int64_t>(i % 512) - 256;
        return static_cast<int32_t>((ramp << (bits - 10)) + rng.range(-255, 255));
    }
    }
}

}  // namespace

std::vector<uint8_t> make_pcm(Signal s, std::size_t frames, int channels, int width,
                              uint32_t seed) {
    Pcg32 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(frames * static_cast<std::size_t>(channels * width));
    const int shift = 32 - 8 * width;
    constexpr Signal kParts[] = {Signal::Sines, Signal::Noise, Signal::Square,
                                 Signal::Impulses};
    const std::size_t part = frames / 4 + 1;
    for (std::size_t n = 0; n < frames; ++n) {
        const Signal now = s == Signal::Mix ? kParts[n / part] : s;
        for (int c = 0; c < channels; ++c) {
            // Arithmetic shift keeps the sign; the top bits of the Q31 value are the sample.
            append_sample(out, static_cast<uint32_t>(sample_q31(now, n, c, rng) >> shift), width);
        }
    }
    return out;
}

std::vector<uint8_t> drawn_pcm(XorShift64 &rng, int width, std::size_t samples) {
    const int kind = static_cast<int>(rng.range(0, 4));
    const auto period = static_cast<int32_t>(rng.range(1, 40));
    std::vector<uint8_t> out;
    out.reserve(samples * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < samples; ++i) {
        append_sample(out, static_cast<uint32_t>(drawn_sample(rng, kind, width, i, period)), width);
    }
    return out;
}

}  // namespace zusignal
