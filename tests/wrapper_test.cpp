// zu::Resampler against the C entry points, and its whole-stream timing in both timings
// (the exact grid and the block-relative layout): lengths, where an impulse lands,
// finish() on empty and short streams, configuration errors, moves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <tuple>

#include "support/test_support.h"
#include "zuResample/Resampler.hpp"

namespace {

using zu::ResamplerConfig;
using zu::Timing;

// The order matters to SameSamplesOnRandomChunks, which picks an entry by variant / 2.
constexpr Timing kTimings[] = {Timing::continuous, Timing::compat};

const char *name_of(Timing t) { return t == Timing::continuous ? "continuous" : "compat"; }

// The reference for the wrapper: the same configuration and bytes through the C entry points, with
// the output bytes read back as 16-bit samples. It makes no finish() call, so callers compare
// either what the wrapper gives before finishing or input padded to whole frames.
std::vector<int16_t> c_api_output(const ResamplerConfig &c, const std::vector<uint8_t> &bytes) {
    zutest::Converter conv({c.inRate, c.outRate, c.inChannels, c.outChannels, c.quality,
                            c.sampleBytes, c.selectMask});
    // Timing and dither are set before the first sample goes in, so they hold for the whole
    // stream.
    EXPECT_EQ(conv.set(PARAM_CONTINUOUS_TIMING, c.timing == Timing::continuous ? 1 : 0), RESAMPLE_OK);
    // The wrapper dithers by default where 24- or 32-bit samples are narrowed to 16 bits.
    EXPECT_EQ(conv.set(ZU_PARAM_DITHER_SEED, static_cast<int32_t>(c.ditherSeed)), RESAMPLE_OK);
    EXPECT_EQ(conv.set(ZU_PARAM_DITHER, c.dither == zu::Dither::automatic ? 1 : 0), RESAMPLE_OK);
    const auto r = zutest::stream(conv, bytes, {0}, 1 << 17);
    std::vector<int16_t> out(r.output.size() / 2);
    std::memcpy(out.data(), r.output.data(), out.size() * 2);
    return out;
}

// The whole stream through the wrapper, in chunks of the given bytes (0: in one piece).
std::vector<int16_t> wrapped(const ResamplerConfig &c, const std::vector<uint8_t> &bytes,
                             std::size_t chunk = 0, bool finish = true) {
    zu::Resampler rs(c);
    std::vector<int16_t> out;
    // The bytes go in as std::byte, which tells the wrapper to read packed samples of
    // c.sampleBytes. A chunk may end inside a sample or a frame, and the wrapper has to carry the
    // rest over to the next call.
    const auto *p = reinterpret_cast<const std::byte *>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        // With a chunk of 0 the first pass takes everything and ends the loop. Empty input skips
        // the loop altogether, which leaves finish() as the sole call on the stream.
        const std::size_t n = chunk ? std::min(chunk, bytes.size() - i) : bytes.size();
        rs.convert(std::span(p + i, n), out);
        i += n;
    }
    if (finish) rs.finish(out);
    return out;
}

// Impulses of 20000 on every channel at the given frames, as 16-bit bytes.
std::vector<uint8_t> impulses(int64_t frames, int channels, std::initializer_list<int64_t> at) {
    // An empty list leaves plain silence of the given length, which the length tests use because
    // they look at the sample count alone.
    std::vector<int32_t> s(static_cast<std::size_t>(frames * channels), 0);
    for (int64_t t : at) {
        for (int c = 0; c < channels; ++c) s[static_cast<std::size_t>(t * channels + c)] = 20000;
    }
    return zutest::pcm_bytes(s, 2);
}

// Position of the largest |sample| of channel 0 in [lo, hi), refined by a parabola.
double peak(const std::vector<int16_t> &y, int channels, int64_t lo, int64_t hi) {
    const int64_t frames = static_cast<int64_t>(y.size()) / channels;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, frames);
    int64_t best = lo;
    auto at = [&](int64_t k) { return static_cast<double>(y[static_cast<std::size_t>(k * channels)]); };
    for (int64_t k = lo; k < hi; ++k) {
        // The strict comparison keeps the first of several equal peaks.
        if (std::abs(at(k)) > std::abs(at(best))) best = k;
    }
    // A peak on the first or last frame lacks a neighbour for the parabola, so its whole position
    // is returned.
    if (best == 0 || best + 1 >= frames) return static_cast<double>(best);
    // Fits a parabola through the peak and its two neighbours and returns its vertex. With 50, 100
    // and 90, den is 50 - 200 + 90 = -60 and the shift is 0.5 * (50 - 90) / -60, a third of a
    // frame towards the larger neighbour. A den of 0 means the three lie on a line, and the shift
    // is then 0.
    const double a = at(best - 1), b = at(best), c = at(best + 1), den = a - 2 * b + c;
    return static_cast<double>(best) + (den != 0 ? 0.5 * (a - c) / den : 0.0);
}

// The centre of mass of channel 0 in [lo, hi): where a smooth pulse lies.
double centroid(const std::vector<int16_t> &y, int channels, int64_t lo, int64_t hi) {
    // Sums the samples with their signs, so ripple around the pulse largely cancels. Values 1, 2,
    // 1 at frames 10, 11, 12 give 44 / 4 = 11.
    double mass = 0, moment = 0;
    for (int64_t k = std::max<int64_t>(lo, 0); k < std::min<int64_t>(hi, static_cast<int64_t>(y.size()) / channels); ++k) {
        const double v = y[static_cast<std::size_t>(k * channels)];
        mass += v;
        moment += v * static_cast<double>(k);
    }
    // Where the samples sum to 0 there is no centre. The -1 lies before the stream and so fails
    // the position check of the caller.
    return mass != 0 ? moment / mass : -1;
}

// One conversion path of the comparison tests; width is the bytes per input sample.
struct PathCase {
    int inRate, outRate, inCh, outCh, quality, width;
};

// Up- and down-sampling, whole and fractional ratios, equal rates, mixing from 6 to 2 and from 1
// to 2 channels, widths of 2 to 4 bytes and qualities 0 to 3. A new path through the converter
// needs a row here to be compared with the C entry points.
constexpr PathCase kPaths[] = {
    {44100, 48000, 2, 2, 1, 2}, {48000, 44100, 2, 2, 2, 3}, {8000, 44100, 1, 2, 0, 2},
    {96000, 16000, 6, 2, 1, 4}, {22050, 44100, 2, 2, 1, 2}, {16000, 16000, 2, 1, 1, 2},
    {48000, 48000, 2, 2, 1, 3}, {32000, 64000, 4, 4, 2, 2}, {44100, 88200, 2, 2, 0, 2},
    {12000, 192000, 1, 1, 2, 2}, {44100, 48000, 2, 2, 3, 2}, {8000, 44100, 1, 2, 3, 3},
    {96000, 16000, 6, 2, 3, 4},
};

// Timing, dither, raw and the channel mask keep their defaults; tests that vary them change the
// returned copy.
ResamplerConfig config_of(const PathCase &p) {
    return {.inRate = p.inRate, .outRate = p.outRate, .inChannels = p.inCh,
            .outChannels = p.outCh, .quality = p.quality, .sampleBytes = p.width};
}

TEST(WrapperVsCApi, SameSamplesOnRandomChunks) {
    // The seed differs from run to run and is printed in the trace, so a failure can be repeated
    // by fixing it here. It drives the samples, the chunk sizes and the dither.
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (const PathCase &p : kPaths) {
        SCOPED_TRACE(testing::Message() << p.inRate << "->" << p.outRate << " ch " << p.inCh << "->"
                                        << p.outCh << " q" << p.quality << " w" << p.width
                                        << " seed " << seed);
        const auto bytes = zutest::random_pcm(static_cast<std::size_t>(5000 * p.inCh), p.width, seed);
        // The low bit of variant is raw mode and the next one the timing: 0 and 1 are continuous,
        // 2 and 3 compat, with raw on in 1 and 3. Variant 1 also turns the dither off, so the cut
        // of the low bits is compared as well.
        for (int variant = 0; variant < 4; ++variant) {
            const bool raw = variant % 2 != 0;
            ResamplerConfig c = config_of(p);
            c.raw = raw;
            c.timing = kTimings[variant / 2];
            c.dither = variant == 1 ? zu::Dither::off : zu::Dither::automatic;
            c.ditherSeed = seed;
            SCOPED_TRACE(name_of(c.timing));
            const auto want = c_api_output(c, bytes);
            zu::Resampler rs(c);
            std::vector<int16_t> got;
            const auto *data = reinterpret_cast<const std::byte *>(bytes.data());
            for (std::size_t i = 0; i < bytes.size();) {
                // Between 1 and 3000 bytes without regard to sample or frame borders, so the
                // wrapper has to join samples split between calls.
                const std::size_t n = std::min<std::size_t>(1 + rng() % 3000, bytes.size() - i);
                rs.convert(std::span(data + i, n), got);
                i += n;
            }
            // Before finish() the default mode differs from the library only by the cut delay.
            const auto skip = static_cast<std::size_t>(rs.delay_frames() * rs.output_channels());
            ASSERT_EQ(got.size() + skip, want.size()) << "raw " << raw;
            // This reads got.size() samples of want from skip on. The assertion on the sizes must
            // come first, as it keeps that range inside want.
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin() + static_cast<std::ptrdiff_t>(skip)))
                << "raw " << raw;
        }
    }
}

// ---- Continuous timing: the exact grid ---------------------------------------------

// A whole stream of n input frames gives round(n x out / in) output frames, halves rounded
// up, on every path, at every quality, wherever the stream's end falls in a frame.
struct ExactPair {
    int inRate, outRate, inCh, outCh;
};

// These have to be table rates, because the test runs them at qualities 0 to 2 too, and those
// refuse a rate such as 37800 Hz.
constexpr ExactPair kExactPairs[] = {
    {44100, 48000, 2, 2}, {48000, 44100, 1, 1},   {8000, 44100, 1, 2},   {192000, 8000, 2, 2},
    {22050, 48000, 2, 2}, {11025, 192000, 2, 1},  {48000, 96000, 2, 2},  {96000, 48000, 6, 2},
    {32000, 44100, 2, 2}, {44100, 44100, 2, 1},   {16000, 16000, 2, 2},  {12000, 176400, 1, 1},
    {176400, 11025, 2, 2}, {24000, 64000, 4, 4},  {48000, 8000, 1, 1},   {22050, 44100, 2, 2},
    {24000, 24000, 2, 1},
};

TEST(WrapperContinuousTiming, LengthIsTheExactRatioRounded) {
    const uint32_t seed = std::random_device{}();
    for (const ExactPair &p : kExactPairs) {
        for (int q = 0; q <= zu::quality_high; ++q) {
            const ResamplerConfig c{.inRate = p.inRate, .outRate = p.outRate, .inChannels = p.inCh,
                                    .outChannels = p.outCh, .quality = q};
            // The lengths lie on and on either side of multiples of 256, where a converter that
            // works in frames of 256 is most likely to lose or add output. A length of 0 covers a
            // stream that gets finish() and no input.
            for (int64_t n : {0, 1, 2, 3, 9, 100, 255, 256, 257, 511, 512, 513, 1000, 4099}) {
                // Leaves the eight odd lengths for quality 3.
                if (q == zu::quality_high && n % 2 == 0) continue;  // half of them, for emulation
                SCOPED_TRACE(testing::Message() << p.inRate << "->" << p.outRate << " ch " << p.inCh
                                                << " q" << q << " N " << n << " seed " << seed);
                // For 100 frames at 44100 -> 48000 this is 108.84, and adding 0.5 before the floor
                // gives 109.
                const double exact = static_cast<double>(n) * p.outRate / p.inRate;
                const auto want = static_cast<int64_t>(std::floor(exact + 0.5));
                const auto bytes = zutest::random_pcm(static_cast<std::size_t>(n * p.inCh), 2, seed);
                // Chunks of 999 bytes end in the middle of a 16-bit sample wherever the stream is
                // longer than that.
                const auto out = wrapped(c, bytes, 999);
                EXPECT_EQ(static_cast<int64_t>(out.size()), want * p.outCh);
                // Asked of a new converter that has seen no input: the prediction must follow from
                // the configuration alone.
                EXPECT_EQ(zu::Resampler(c).output_frames_for(n), want);
            }
        }
    }
    // Quality 3 at rates off the table.
    for (const ExactPair &p : {ExactPair{44100, 37800, 2, 2}, ExactPair{22254, 44100, 1, 1},
                               ExactPair{48000, 44101, 2, 1}, ExactPair{1000, 8000, 1, 2}}) {
        const ResamplerConfig c{.inRate = p.inRate, .outRate = p.outRate, .inChannels = p.inCh,
                                .outChannels = p.outCh, .quality = zu::quality_high};
        for (int64_t n : {1, 255, 512, 4099}) {
            SCOPED_TRACE(testing::Message() << p.inRate << "->" << p.outRate << " q3 N " << n);
            // The same rounding in integers: adding half the divisor before dividing rounds halves
            // up. For 255 frames at 44100 -> 37800 it is (19278000 + 44100) / 88200 = 219, where
            // the exact value is 218.57.
            const auto want = (2 * n * p.outRate + p.inRate) / (2 * p.inRate);
            const auto out = wrapped(c, zutest::random_pcm(static_cast<std::size_t>(n * p.inCh), 2, seed), 999);
            EXPECT_EQ(static_cast<int64_t>(out.size()), want * p.outCh);
            EXPECT_EQ(zu::Resampler(c).output_frames_for(n), want);
        }
    }
    // Anchors: three seconds at 44100 -> 48000, and halves rounded up (3 / 6 and 9 / 6).
    const std::tuple<int, int, int64_t, int64_t> anchors[] = {
        {44100, 48000, 132300, 144000}, {48000, 8000, 3, 1}, {48000, 8000, 9, 2}, {8000, 48000, 1, 6}};
    for (const auto &[in, out, n, want] : anchors) {
        EXPECT_EQ(zu::Resampler({.inRate = in, .outRate = out}).output_frames_for(n), want) << in << "->" << out;
    }
    // The anchors above only ask for the predicted length. This converts three seconds of silence
    // in chunks of 65536 bytes to show that small errors in the step do not add up to a frame over
    // a longer stream.
    const auto three_seconds = wrapped({.inRate = 44100, .outRate = 48000}, impulses(132300, 2, {}), 1 << 16);
    EXPECT_EQ(three_seconds.size(), std::size_t{2 * 144000});
}

// Pulses near the start, inside and at the end of a stream come out within one output
// frame of t x out / in, on every rate pair at every quality; stream lengths, places,
// channel counts and chunks vary with the case. The end place is the last whose exact
// position lies within the output. Input at 8000 to 32000 Hz goes through the half-band
// ladder, whose recursive filters delay the top of the band more (up to half an input
// frame): there the pulse is a low one, a Gaussian with a sigma of 6 input frames.
TEST(WrapperContinuousTiming, PulsesLandOnTheExactGrid) {
    // Numbers the cases and stands in for a random generator: channel count, length, places and
    // chunk size derive from it, so the cases repeat from run to run as long as sampRateTab stays
    // the same.
    int index = 0;
    for (int in : sampRateTab) {
        for (int out : sampRateTab) {
            for (int q = 0; q < 3; ++q) {
                ++index;
                // 11025 and 22050 Hz are left out of the ladder, so they are tested with
                // single-sample clicks like the high rates.
                const bool ladder = in <= 32000 && in != 11025 && in != 22050;
                const int ch = 1 + index % 2;
                const int64_t n = 1500 + (index * 211) % 900;
                const double ratio = static_cast<double>(out) / in;
                const auto len = static_cast<int64_t>(std::floor(static_cast<double>(n) * ratio + 0.5));
                // Four sigmas on either side, where the Gaussian has fallen from 20000 to about 7.
                // With a spread of 0 the loop below writes one sample of 20000.
                const int64_t spread = ladder ? 24 : 0;
                // The first bound keeps the whole pulse inside the input, the second keeps its
                // place inside the output. For n = 1501 at 192000 -> 48000, len is 375, so the
                // second bound is 374 / 0.25 = 1496, below the first at 1500.
                const int64_t last = std::min<int64_t>(
                    n - 1 - spread, static_cast<int64_t>(std::floor(static_cast<double>(len - 1) / ratio)));
                // Starting at spread keeps the first pulse from reaching before frame 0. The
                // places must stay more than 2 * spread apart, as the loop below assigns samples
                // and does not add them.
                const int64_t at[] = {spread + index % 3, spread + 200 + (index * 37) % 300,
                                      n / 2 + index % 17, last};
                std::vector<int32_t> s(static_cast<std::size_t>(n * ch), 0);
                for (int64_t t : at) {
                    for (int64_t k = t - spread; k <= t + spread; ++k) {
                        const double x = static_cast<double>(k - t) / 6.0;
                        for (int c = 0; c < ch; ++c) {
                            s[static_cast<std::size_t>(k * ch + c)] =
                                static_cast<int32_t>(std::lround(20000 * std::exp(-0.5 * x * x)));
                        }
                    }
                }
                const ResamplerConfig c{.inRate = in, .outRate = out, .inChannels = ch,
                                        .outChannels = ch, .quality = q};
                const auto y = wrapped(c, zutest::pcm_bytes(s, 2), static_cast<std::size_t>(1000 + index));
                ASSERT_EQ(static_cast<int64_t>(y.size()), len * ch) << in << "->" << out;
                // A wide pulse passes with its height nearly intact, so half of it is asked for. A
                // click loses height as down-sampling narrows the band, so its level falls with
                // the ratio: 3000 at 44100 -> 48000 but 125 at 192000 -> 8000.
                const double floor_level = ladder ? 10000 : 3000 * std::min(1.0, ratio);
                for (int64_t t : at) {
                    SCOPED_TRACE(testing::Message() << in << "->" << out << " q" << q << " ch " << ch
                                                    << " N " << n << " t " << t);
                    const double want = static_cast<double>(t) * ratio;
                    // Half the search window: the pulse's spread in output frames plus 4 to spare.
                    // At 8000 -> 48000 that is 24 * 6 + 4 = 148; for a click it is 4.
                    const auto reach = static_cast<int64_t>(static_cast<double>(spread) * ratio) + 4;
                    const auto lo = static_cast<int64_t>(want) - reach;
                    // The centroid needs a window that reaches equally far on both sides, or the
                    // cut tail would pull the result away from the pulse. For a click the ten
                    // frames from four before its place are enough.
                    const double got = ladder ? centroid(y, ch, lo, lo + 2 * reach + 1) : peak(y, ch, lo, lo + 10);
                    EXPECT_NEAR(got, want, 1.0);
                    int top = 0;
                    // Both position measures can return a plausible place for mere noise, so the
                    // level is checked too. The window may reach past either end of the output and
                    // is clipped to it.
                    for (int64_t k = std::max<int64_t>(lo, 0); k <= lo + 2 * reach && k < len; ++k) {
                        top = std::max(top, std::abs(int{y[static_cast<std::size_t>(k * ch)]}));
                    }
                    EXPECT_GT(top, floor_level) << "the pulse is lost";
                }
            }
        }
    }
}

// ---- Compat timing: the block layout -----------------------------------------------

// Output lengths of whole streams. Whole blocks follow the converter's layout (279 frames
// per 256 at 44100 -> 48000, 235 per 256 at 48000 -> 44100, 32 per 768 at 192000 -> 8000);
// the last partial block adds the outputs that fall within its frames.
struct LengthCase {
    // Both lengths are in frames, so the output size has to be divided by the channel count before
    // it is compared with want.
    int inRate, outRate, inCh, outCh, quality;
    int64_t frames, want;
};

// 44100 frames at 44100 -> 48000 are 172 blocks of 256 and 68 frames over: 172 * 279 = 47988
// outputs and 74 more, 48062 in all, where the exact ratio would give 48000.
constexpr LengthCase kLengths[] = {
    {44100, 48000, 2, 2, 1, 2560, 2790},   {44100, 48000, 2, 2, 1, 44100, 48062},
    {44100, 48000, 2, 2, 0, 2560, 2790},   {44100, 48000, 2, 2, 2, 2560, 2790},
    {48000, 44100, 2, 2, 1, 48000, 44062}, {192000, 8000, 2, 2, 0, 768, 32},
    {48000, 96000, 2, 2, 1, 1000, 2000},   {8000, 48000, 1, 2, 1, 8000, 48000},
    {22050, 44100, 2, 2, 0, 22050, 44100}, {44100, 44100, 2, 1, 1, 1000, 1000},
    {44100, 44100, 2, 2, 1, 1000, 1000},   {32000, 64000, 2, 2, 1, 777, 1554},
};

TEST(WrapperCompatTiming, LengthFollowsTheBlockLayout) {
    for (const LengthCase &l : kLengths) {
        SCOPED_TRACE(testing::Message() << l.inRate << "->" << l.outRate << " q" << l.quality
                                        << " N " << l.frames);
        const ResamplerConfig c{.inRate = l.inRate, .outRate = l.outRate, .inChannels = l.inCh,
                                .outChannels = l.outCh, .quality = l.quality, .timing = Timing::compat};
        const auto out = wrapped(c, impulses(l.frames, l.inCh, {}), 1000);
        EXPECT_EQ(static_cast<int64_t>(out.size()) / l.outCh, l.want);
        EXPECT_EQ(zu::Resampler(c).output_frames_for(l.frames), l.want);
    }
}

// An impulse at input frame t belongs at output frame t * outRate / inRate. The half-band
// doublings of low input rates are recursive filters: aligned for low frequencies, they
// delay the top of the band more, so a click there lands up to half an input frame late.
struct ImpulseCase {
    // One conversion path with the distance allowed between the expected and the measured place of
    // the click.
    int inRate, outRate, inCh, outCh, quality;
    double tolerance;  // output frames
};

// The wider tolerances follow from the half input frame: at 8000 -> 48000 it is 3 output frames,
// at 16000 -> 44100 it is 1.38, allowed as 1.5.
constexpr ImpulseCase kImpulses[] = {
    {44100, 48000, 2, 2, 1, 1.0},  {44100, 48000, 2, 2, 0, 1.0},  {44100, 48000, 2, 2, 2, 1.0},
    {48000, 44100, 2, 2, 1, 1.0},  {96000, 48000, 2, 2, 2, 1.0},  {48000, 96000, 2, 2, 1, 1.0},
    {22050, 44100, 2, 2, 0, 1.0},  {44100, 16000, 2, 2, 1, 1.0},  {192000, 8000, 1, 1, 0, 1.0},
    {44100, 48000, 1, 2, 1, 1.0},  {48000, 32000, 6, 2, 1, 1.0},  {8000, 48000, 2, 2, 1, 3.0},
    {16000, 44100, 2, 2, 1, 1.5},  {24000, 48000, 1, 1, 1, 1.0},  {32000, 44100, 2, 2, 2, 1.0},
};

TEST(WrapperCompatTiming, ImpulseLandsWhereItBelongs) {
    for (const ImpulseCase &i : kImpulses) {
        const ResamplerConfig c{.inRate = i.inRate, .outRate = i.outRate, .inChannels = i.inCh,
                                .outChannels = i.outCh, .quality = i.quality, .timing = Timing::compat};
        const double ratio = static_cast<double>(i.outRate) / i.inRate;
        // A quarter of a second, so the tests near the start and at the end look at clicks far
        // apart.
        const int64_t n = i.inRate / 4;
        for (int64_t t : {int64_t{40}, int64_t{150}}) {
            SCOPED_TRACE(testing::Message() << i.inRate << "->" << i.outRate << " q" << i.quality
                                            << " ch " << i.inCh << "->" << i.outCh << " t " << t);
            const auto out = wrapped(c, impulses(n, i.inCh, {t}), 777);
            const auto at = static_cast<double>(t) * ratio;
            // The search stops 40 frames past the expected place, and peak() limits it further to
            // the length of the output.
            EXPECT_NEAR(peak(out, i.outCh, 0, static_cast<int64_t>(at) + 40), at, i.tolerance);
        }
        // At the end, against the stream's own length. The stream covers its input to half
        // an output frame before the end (as it starts half an output frame early), so the
        // impulse goes there.
        const int64_t t = n - 1 - i.inRate / i.outRate / 2;
        // The integer divisions in t take nothing off when up-sampling, so the click sits in the
        // last input frame. At 192000 -> 8000 they give 24 / 2 = 12, and t is 48000 - 1 - 12 =
        // 47987.
        const auto out = wrapped(c, impulses(n, i.inCh, {t}), 777);
        const auto len = static_cast<int64_t>(out.size()) / i.outCh;
        // Scales by the measured length, as the block layout departs from the nominal ratio: 279 /
        // 256 against 160 / 147 comes to about 15 output frames over the 11025 input frames of the
        // first case.
        const double at = static_cast<double>(t) * static_cast<double>(len) / static_cast<double>(n);
        EXPECT_NEAR(peak(out, i.outCh, len - 60, len), at, i.tolerance)
            << i.inRate << "->" << i.outRate << " q" << i.quality << " at the end";
    }
}

// A low sine keeps its phase: compared with the same sine at the stream's output rate.
TEST(WrapperCompatTiming, LowSineKeepsItsPhaseOnEveryRatePair) {
    for (int in : sampRateTab) {
        for (int outRate : sampRateTab) {
            // Equal rates leave nothing to resample, so there is no delay to measure.
            if (in == outRate) continue;
            SCOPED_TRACE(testing::Message() << in << "->" << outRate);
            const ResamplerConfig c{.inRate = in, .outRate = outRate, .inChannels = 2,
                                    .outChannels = 2, .quality = 1, .timing = Timing::compat};
            const int64_t n = 8192;
            // Two percent of the lower rate lies far below the band edge on both sides and gives a
            // period of about 50 output frames or more.
            const double f = 0.02 * std::min(in, outRate);
            std::vector<int32_t> s(static_cast<std::size_t>(2 * n));
            for (int64_t k = 0; k < 2 * n; ++k) {
                // k / 2 is an integer division on purpose: both channels of a frame get the same
                // value.
                s[static_cast<std::size_t>(k)] = static_cast<int32_t>(
                    std::lround(10000 * std::sin(2 * std::numbers::pi * f * static_cast<double>(k / 2) / in)));
            }
            const auto out = wrapped(c, zutest::pcm_bytes(s, 2));
            const auto len = static_cast<int64_t>(out.size()) / 2;
            // The stretch this stream really got, which on the block layout differs slightly from
            // outRate / in. With the nominal ratio the reference sine would drift away from the
            // output.
            const double per_in = static_cast<double>(len) / static_cast<double>(n);
            double sn = 0, cs = 0;
            // The middle three fifths leave out the filter's settling at the start and the drain
            // at the end.
            for (int64_t k = len / 5; k < 4 * len / 5; ++k) {
                // The phase of the input sine at the moment output frame k stands for: k / per_in
                // is its place in input frames.
                const double w = 2 * std::numbers::pi * f * (static_cast<double>(k) / per_in) / in;
                sn += out[static_cast<std::size_t>(2 * k)] * std::sin(w);
                cs += out[static_cast<std::size_t>(2 * k)] * std::cos(w);
            }
            // An output lagging by an angle p is sin(w - p), so sn grows with cos(p) and cs with
            // -sin(p), and -atan2(cs, sn) returns p. Dividing by 2 * pi * f gives seconds, times
            // in gives input frames, and times per_in gives output frames. The result is positive
            // when the output is late.
            const double delay = -std::atan2(cs, sn) / (2 * std::numbers::pi * f) * per_in * in;
            EXPECT_NEAR(delay, 0.0, 0.8) << "output frames late";
        }
    }
}

TEST(WrapperStream, FinishOnEmptyAndShortStreams) {
    const ResamplerConfig configs[] = {
        {.inRate = 44100, .outRate = 48000},
        {.inRate = 48000, .outRate = 44100, .inChannels = 1, .outChannels = 1, .quality = 2},
        {.inRate = 8000, .outRate = 48000, .quality = 0},
    };
    for (const ResamplerConfig &c : configs) {
        // One converter serves all lengths of a configuration, so a finish() that left samples or
        // counts behind would spoil the next length.
        zu::Resampler rs(c);
        EXPECT_TRUE(rs.finish().empty()) << "empty stream";
        // Frames out per frame in, taken over 65536 frames so that rounding to whole frames hardly
        // matters.
        const double per_in = static_cast<double>(rs.output_frames_for(1 << 16)) / (1 << 16);
        for (int64_t n : {1, 2, 100, 255, 256, 257, 511, 512, 513}) {
            SCOPED_TRACE(testing::Message() << c.inRate << "->" << c.outRate << " N " << n);
            // The click is in the last input frame, whose output depends most on the drain.
            const auto bytes = impulses(n, c.inChannels, {n - 1});
            std::vector<int16_t> out;
            rs.convert(std::span(reinterpret_cast<const std::byte *>(bytes.data()), bytes.size()), out);
            rs.finish(out);
            const auto len = static_cast<int64_t>(out.size()) / c.outChannels;
            EXPECT_EQ(len, rs.output_frames_for(n));
            EXPECT_NEAR(static_cast<double>(len), static_cast<double>(n) * per_in, 1.0);
            // The drain gave all of it: the same as the stream continued with silence.
            const auto longer = wrapped(c, impulses(n + 3000, c.inChannels, {n - 1}));
            // The longer stream has to cover out before the comparison below reads out.size()
            // samples from it.
            ASSERT_GE(longer.size(), out.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), longer.begin()));
            int peak_value = 0;
            for (int16_t v : out) peak_value = std::max(peak_value, std::abs(int{v}));
            // Matching the longer stream would not show that the click came through, since both
            // could have lost it. The bound is a twentieth of the 20000 put in.
            EXPECT_GT(peak_value, 1000) << "the impulse in the last frame is lost";
        }
    }
}

TEST(WrapperStream, FinishStartsAFreshStream) {
    const ResamplerConfig c{.inRate = 16000, .outRate = 44100, .quality = 2};
    const auto bytes = zutest::random_pcm(2 * 3000, 2, 7);
    zu::Resampler rs(c);
    std::vector<int16_t> first, second;
    // The same input twice through one converter with no reset() between: the second pass matches
    // the first only if finish() clears the filter history, the held frames and the position.
    rs.convert(std::span(reinterpret_cast<const std::byte *>(bytes.data()), bytes.size()), first);
    rs.finish(first);
    rs.convert(std::span(reinterpret_cast<const std::byte *>(bytes.data()), bytes.size()), second);
    rs.finish(second);
    EXPECT_EQ(first, second);
    // Compares with a new converter as well, in odd chunks, so two equally wrong passes are not
    // taken for a match.
    EXPECT_EQ(first, wrapped(c, bytes, 333));
}

// Four frames of 256: 279 outputs each on the block layout; on the exact grid one output
// for every 147 / 160 of an input frame that starts within them, ceil(1024 x 160 / 147).
TEST(WrapperStream, RawFinishOnlyCompletesTheLastFrame) {
    for (const auto &[timing, frames] : {std::pair{Timing::compat, 4 * 279}, std::pair{Timing::continuous, 1115}}) {
        SCOPED_TRACE(name_of(timing));
        const ResamplerConfig c{.inRate = 44100, .outRate = 48000, .raw = true, .timing = timing};
        auto bytes = zutest::random_pcm(2 * 1000, 2, 3);
        // 1000 frames are three frames of 256 and 232 over, so raw finish() has to supply 24
        // frames of silence.
        const auto got = wrapped(c, bytes);
        // Appends the same 24 silent frames by hand: 1024 frames of two 16-bit channels are 4096
        // bytes. The C entry points then see whole frames and need no finish.
        bytes.resize(4 * 1024, 0);  // four whole frames of 256
        EXPECT_EQ(got, c_api_output(c, bytes));
        EXPECT_EQ(got.size(), static_cast<std::size_t>(2 * frames));
    }
}

TEST(WrapperStream, TypedSamplesMatchBytes) {
    for (int width : {2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const ResamplerConfig c{.inRate = 48000, .outRate = 44100, .sampleBytes = width};
        const auto bytes = zutest::random_pcm(2 * 2000, width, 11);
        std::vector<int16_t> typed;
        zu::Resampler rs(c);
        // The sample type follows the width: int16_t for 2 bytes, int32_t for 3 and 4. A 24-bit
        // sample goes in as its own value, not shifted up to fill 32 bits.
        if (width == 2) {
            std::vector<int16_t> s(bytes.size() / 2);
            std::memcpy(s.data(), bytes.data(), bytes.size());
            rs.convert(std::span<const int16_t>(s), typed);
        } else {
            std::vector<int32_t> s(bytes.size() / static_cast<std::size_t>(width));
            for (std::size_t i = 0; i < s.size(); ++i) {
                s[i] = GetSample(bytes.data() + i * static_cast<std::size_t>(width), width);
            }
            rs.convert(std::span<const int32_t>(s), typed);
        }
        rs.finish(typed);
        // The byte form runs in chunks of 1001, which is no multiple of the three widths, so
        // samples are split there while the typed form keeps them whole.
        EXPECT_EQ(typed, wrapped(c, bytes, 1001));
    }
}

TEST(WrapperStream, SelectMaskPicksChannels) {
    // The mask 0x6 has bits 1 and 2 set, which picks channels 1 and 2 counted from 0. Equal rates
    // let the samples be compared exactly.
    const ResamplerConfig c{.inRate = 48000, .outRate = 48000, .inChannels = 4, .selectMask = 0x6};
    std::vector<int32_t> s(4 * 600);
    // Writes channel and frame into the value: i = 9 is channel 1 of frame 2 and becomes 1002.
    // With 600 frames the frame part stays below 1000, so no two channels share a value.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int32_t>(i % 4 * 1000 + i / 4);
    const auto out = wrapped(c, zutest::pcm_bytes(s, 2), 100);
    EXPECT_EQ(zu::Resampler(c).output_channels(), 2);
    ASSERT_EQ(out.size(), std::size_t{2 * 600});
    for (std::size_t f = 0; f < 600; ++f) {
        ASSERT_EQ(out[2 * f], s[4 * f + 1]) << f;
        ASSERT_EQ(out[2 * f + 1], s[4 * f + 2]) << f;
    }
}

TEST(WrapperStream, MoveKeepsTheStream) {
    const ResamplerConfig c{.inRate = 44100, .outRate = 48000, .quality = 2};
    const auto bytes = zutest::random_pcm(2 * 5000, 2, 5);
    const auto *p = reinterpret_cast<const std::byte *>(bytes.data());
    std::vector<int16_t> out;
    zu::Resampler a(c);
    // 7001 bytes are 1750 stereo frames and one byte, so the move has to carry half a sample along
    // with the filter state.
    a.convert(std::span(p, 7001), out);
    zu::Resampler b(std::move(a));
    b.convert(std::span(p + 7001, 6000), out);
    // Given another configuration first, so the move assignment has to replace a live converter,
    // rates included.
    zu::Resampler d({.inRate = 8000, .outRate = 16000});
    d = std::move(b);
    d.convert(std::span(p + 13001, bytes.size() - 13001), out);
    d.finish(out);
    EXPECT_EQ(out, wrapped(c, bytes));
    a = zu::Resampler(c);  // a moved-from wrapper takes a new one
    EXPECT_EQ(a.finish().size(), 0u);
    // Compile-time checks: a copy would need a second converter state, and a move that cannot
    // throw lets containers relocate wrappers without losing a stream half-way.
    static_assert(!std::is_copy_constructible_v<zu::Resampler>);
    static_assert(std::is_nothrow_move_constructible_v<zu::Resampler>);
}

// A configuration to refuse, the code it must give and a fragment of the message. A fragment
// suffices, so the wording around it may change.
struct BadConfig {
    ResamplerConfig config;
    zu::errc code;
    const char *says;
};

TEST(WrapperErrors, ValidationNamesTheProblem) {
    // Starts from the defaults and changes what the row names, so the defaults must be valid
    // themselves, which the last check of the test confirms. Masks count channels from 0: 0x5 asks
    // for channels 0 and 2 where the input has 0 and 1.
    const BadConfig cases[] = {
        {{.inRate = 800}, zu::errc::unsupported_rate, "input sample rate 800 Hz; supported rates: 8000, 11025"},
        {{.inRate = 44000}, zu::errc::rate_needs_high, "44000 Hz is not a table rate"},
        {{.outRate = 0}, zu::errc::unsupported_rate, "output sample rate 0 Hz"},
        {{.inChannels = 0}, zu::errc::bad_channel_count, "input channel count 0 (1 to 8)"},
        {{.inChannels = 9}, zu::errc::bad_channel_count, "(1 to 8)"},
        {{.outChannels = 8}, zu::errc::bad_channel_count, "output channel count 8 (1 to 7)"},
        {{.quality = 5}, zu::errc::bad_quality, "quality 5"},
        {{.inRate = 37800}, zu::errc::rate_needs_high, "37800 Hz is not a table rate: it needs quality 3"},
        {{.outRate = 768001, .quality = 3}, zu::errc::unsupported_rate, "768001 Hz (1000 to 768000 Hz)"},
        {{.quality = -1}, zu::errc::bad_quality, "quality -1"},
        {{.sampleBytes = 1}, zu::errc::bad_sample_width, "width of 1 bytes"},
        {{.sampleBytes = 5}, zu::errc::bad_sample_width, "2, 3 or 4"},
        {{.selectMask = 0}, zu::errc::bad_select_mask, "selects no channel"},
        {{.selectMask = 0x5}, zu::errc::bad_select_mask, "input channel 2 but the input has 2"},
        {{.selectMask = 0x10001}, zu::errc::bad_select_mask, "input channel 16"},
    };
    for (const BadConfig &b : cases) {
        SCOPED_TRACE(b.says);
        // Filled by validate() and compared below with the text of the exception, so both ways of
        // finding the error must agree in code and message.
        std::string why;
        EXPECT_EQ(zu::Resampler::validate(b.config, &why), b.code);
        EXPECT_NE(why.find(b.says), std::string::npos) << why;
        try {
            zu::Resampler rs(b.config);
            // Reached when the constructor accepts the configuration, which without this line
            // would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const zu::ResampleError &e) {
            EXPECT_EQ(e.code(), b.code);
            EXPECT_EQ(std::string(e.what()), why);
        }
    }
    // An error code converts to false when it holds no error.
    EXPECT_FALSE(zu::Resampler::validate({}));
}

TEST(WrapperErrors, ResultCodesMapToTheCategory) {
    const std::pair<uint32_t, zu::errc> codes[] = {
        {RESAMPLE_ERR_OUT_OF_MEMORY, zu::errc::out_of_memory},
        {RESAMPLE_ERR_INVALID_ARG, zu::errc::invalid_argument},
        {RESAMPLE_ERR_NEED_MORE_INPUT, zu::errc::need_more_input},
        {RESAMPLE_ERR_OUTPUT_TOO_SMALL, zu::errc::output_too_small},
        {RESAMPLE_ERR_NO_INSTANCE, zu::errc::no_instance},
        {RESAMPLE_ERR_WRONG_PARAM_ID, zu::errc::wrong_param_id},
    };
    for (const auto &[result, code] : codes) {
        const std::error_code ec = zu::error_from_result(result);
        EXPECT_EQ(ec, code);
        // Error categories are compared by address, so every code must refer to the one object
        // that resample_category() returns. A second instance with the same name would break
        // comparisons such as the one above.
        EXPECT_EQ(&ec.category(), &zu::resample_category());
        // A code missing from the message table would fall back to this text.
        EXPECT_EQ(ec.message().find("unknown zuResample error"), std::string::npos) << ec.message();
    }
    // RESAMPLE_OK has to become an empty error code, or callers that test it as a bool would take
    // success for a failure.
    EXPECT_FALSE(zu::error_from_result(RESAMPLE_OK));
    EXPECT_STREQ(zu::resample_category().name(), "zuResample");
    EXPECT_NE(zu::make_error_code(zu::errc::output_too_small), zu::errc::out_of_memory);
}

TEST(WrapperErrors, SampleTypeMustMatchTheWidth) {
    zu::Resampler rs({.sampleBytes = 3});
    // 3-byte samples are taken as int32_t when typed, so 16-bit values must be refused and not
    // converted silently.
    const std::vector<int16_t> s(100);
    std::vector<int16_t> out;
    try {
        rs.convert(std::span<const int16_t>(s), out);
        ADD_FAILURE() << "no exception";
    } catch (const zu::ResampleError &e) {
        EXPECT_EQ(e.code(), zu::errc::wrong_sample_type);
    }
    zu::Resampler r16({.sampleBytes = 2});
    // The opposite mismatch. The temporary vector lives until the end of the full expression, so
    // the span stays valid during the call.
    EXPECT_THROW(r16.convert(std::span<const int32_t>(std::vector<int32_t>(4)), out), zu::ResampleError);
}

// ---- Sample formats ------------------------------------------------------------------

float as_float(int16_t v) { return static_cast<float>(v) / 32768.0f; }

// Every output type holds the 16-bit stream's samples widened (qualities 0 to 2 convert at
// 16 bits), through the vector and the buffer forms, on the conversion and pass-through
// paths of 16-bit input, with a buffer too small for a frame on the way.
TEST(WrapperFormats, EveryOutputTypeHoldsTheSixteenBitSamplesWidened) {
    const PathCase kCases[] = {{44100, 48000, 2, 2, 1, 2}, {8000, 44100, 1, 2, 0, 2},
                               {96000, 16000, 6, 2, 2, 2}, {48000, 48000, 2, 2, 1, 2}};
    for (const PathCase &p : kCases) {
        SCOPED_TRACE(testing::Message() << p.inRate << "->" << p.outRate << " q" << p.quality);
        const auto bytes = zutest::random_pcm(static_cast<std::size_t>(3000 * p.inCh), p.width, 9);
        std::vector<int16_t> in(bytes.size() / 2);
        std::memcpy(in.data(), bytes.data(), bytes.size());
        const ResamplerConfig c16 = config_of(p);
        const std::vector<int16_t> ref = wrapped(c16, bytes);
        // Keeps the comparisons below from passing on empty output. The shortest case, 3000 frames
        // at 96000 -> 16000, gives 500 stereo frames, exactly 1000 samples.
        ASSERT_GE(ref.size(), 1000u);
        for (zu::SampleFormat f : {zu::SampleFormat::s24, zu::SampleFormat::s32}) {
            ResamplerConfig c = c16;
            c.output = f;
            zu::Resampler rs(c);
            std::vector<int32_t> out;
            rs.convert(in.data(), in.size(), out);
            rs.finish(out);
            ASSERT_EQ(out.size(), ref.size());
            for (std::size_t i = 0; i < ref.size(); ++i) {
                // Widening is a shift by 8 or 16 bits written as a product, which is well defined
                // for negative samples too. The extreme -32768 * 65536 is -2147483648 and still
                // fits an int.
                ASSERT_EQ(out[i], ref[i] * (f == zu::SampleFormat::s24 ? 256 : 65536)) << i;
            }
            // The buffer form, 100 samples at a time: the same samples.
            std::vector<int32_t> buf(100), pieces;
            std::size_t at = 0;
            // Input that was not consumed is offered again from `at`, as the 100-sample buffer
            // fills before the frame's output is out.
            while (at < in.size()) {
                const zu::Converted got = rs.convert(in.data() + at, in.size() - at, buf.data(), buf.size());
                pieces.insert(pieces.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got.written));
                at += got.consumed;
            }
            while (const std::size_t n = rs.finish(buf.data(), buf.size())) {
                pieces.insert(pieces.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
            }
            EXPECT_EQ(pieces, out);
        }
        ResamplerConfig cf = c16;
        cf.output = zu::SampleFormat::f32;
        zu::Resampler rs(cf);
        std::vector<float> out;
        rs.convert(std::span<const int16_t>(in), out);
        rs.finish(out);
        ASSERT_EQ(out.size(), ref.size());
        // Equality is exact here: dividing a 16-bit value by 32768, a power of two, loses nothing
        // in a float.
        for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(out[i], as_float(ref[i])) << i;
    }
}

// Float input converts as the 32-bit integers it is read as; 24-bit input passes through to
// 24-bit output untouched; a type other than the configured one is refused.
TEST(WrapperFormats, FloatInputAndTypeChecks) {
    std::vector<float> f(2 * 4000);
    std::vector<int32_t> q(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        f[i] = 0.9f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        // Full scale 1.0 stands for 2^31. The peak of 0.9 keeps the product inside an int32_t,
        // which 1.0 itself would overflow by one.
        q[i] = static_cast<int32_t>(std::lround(static_cast<double>(f[i]) * 2147483648.0));
    }
    ResamplerConfig cf{.sampleBytes = 4, .floatInput = true, .output = zu::SampleFormat::f32};
    ResamplerConfig ci{.sampleBytes = 4, .output = zu::SampleFormat::f32};
    zu::Resampler rf(cf), ri(ci);
    std::vector<float> a, b;
    rf.convert(f.data(), f.size(), a);
    rf.finish(a);
    ri.convert(q.data(), q.size(), b);
    ri.finish(b);
    EXPECT_EQ(a, b);
    // More than the 8000 samples that went in, so the output is not empty and the default rates
    // up-sample.
    EXPECT_GT(a.size(), 8000u);

    const auto bytes = zutest::random_pcm(2 * 2000, 3, 4);
    std::vector<int32_t> in24(bytes.size() / 3);
    for (std::size_t i = 0; i < in24.size(); ++i) {
        // Joins the bytes, lowest first, then moves them up by 8 so that the sign bit of the
        // 24-bit value reaches bit 31, and shifts back with the sign. Bytes FF FF FF become
        // 0xFFFFFF00, which is -256, and then -1.
        in24[i] = static_cast<int32_t>((uint32_t{bytes[3 * i]} | uint32_t{bytes[3 * i + 1]} << 8 |
                                        uint32_t{bytes[3 * i + 2]} << 16) << 8) >> 8;
    }
    zu::Resampler same({.inRate = 48000, .outRate = 48000, .sampleBytes = 3, .output = zu::SampleFormat::s24});
    std::vector<int32_t> out24;
    same.convert(in24.data(), in24.size(), out24);
    same.finish(out24);
    EXPECT_EQ(out24, in24);

    std::vector<int16_t> out16;
    // Returns the code of the exception, or an empty one when nothing is thrown. An empty code
    // matches none of the expected errors, so an accepted call fails the check.
    auto code_of = [](auto call) {
        try {
            call();
        } catch (const zu::ResampleError &e) {
            return e.code();
        }
        return std::error_code{};
    };
    // Here the input type is right and the output type is wrong: s24 output goes into int32_t, not
    // int16_t. The next two calls swap float and int32_t on the input side.
    EXPECT_EQ(code_of([&] { same.convert(in24.data(), in24.size(), out16); }), zu::errc::wrong_sample_type);
    EXPECT_EQ(code_of([&] { rf.convert(q.data(), q.size(), a); }), zu::errc::wrong_sample_type);
    EXPECT_EQ(code_of([&] { ri.convert(f.data(), f.size(), a); }), zu::errc::wrong_sample_type);
    std::string why;
    // Floats are 4 bytes wide, so float input with a width of 3 is refused through the width.
    EXPECT_EQ(zu::Resampler::validate({.sampleBytes = 3, .floatInput = true}, &why), zu::errc::bad_sample_width);
    EXPECT_NE(why.find("float"), std::string::npos);
    EXPECT_EQ(zu::Resampler::validate({.output = static_cast<zu::SampleFormat>(7)}), zu::errc::bad_output_format);
}

// Dither is on by default where 24-bit samples become 16-bit ones, the same for the same
// seed, and off on request (then the low bits are cut, as the library does by default).
TEST(WrapperFormats, DitherIsOnByDefaultWhenNarrowing) {
    const auto bytes = zutest::random_pcm(2 * 3000, 3, 6);
    const ResamplerConfig base{.sampleBytes = 3};
    ResamplerConfig off = base;
    off.dither = zu::Dither::off;
    const auto dithered = wrapped(base, bytes);
    // A second converter with the same seed must repeat the dither exactly, which keeps dithered
    // output reproducible.
    EXPECT_EQ(wrapped(base, bytes), dithered);
    const auto cut = wrapped(off, bytes);
    ASSERT_EQ(cut.size(), dithered.size());
    EXPECT_NE(cut, dithered);
    ResamplerConfig other = base;
    other.ditherSeed = 99;
    EXPECT_NE(wrapped(other, bytes), dithered);
    // Raw mode with compat timing leaves nothing cut or shifted at the start, so wrapper and C
    // output can be compared from the first sample.
    ResamplerConfig raw_off = off;
    raw_off.raw = true;
    raw_off.timing = Timing::compat;
    auto lib = c_api_output(raw_off, bytes);
    auto mine = wrapped(raw_off, bytes);
    // Raw finish() completes the last partial frame, which the C run leaves unconverted, so the
    // two lengths may differ. Both are cut to the shorter one before the comparison.
    mine.resize(std::min(mine.size(), lib.size()));
    lib.resize(mine.size());
    EXPECT_EQ(mine, lib);
}

}  // namespace
