// Sample formats beyond 16-bit integers: wider and float output, float input, and the
// TPDF dither of the narrowing to 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "fixed_point.h"
#include "support/test_support.h"

namespace {

struct Path {
    int32_t inRate, outRate, inChannels, outChannels, quality, width;
};

std::string name(const Path &p) {
    return std::to_string(p.inRate) + "->" + std::to_string(p.outRate) + " " +
           std::to_string(p.inChannels) + "->" + std::to_string(p.outChannels) + "ch q" +
           std::to_string(p.quality) + " w" + std::to_string(p.width);
}

uint32_t set(ResampleInstance *h, int32_t id, int32_t value) {
    return zuResampleSetParam(h, id, &value);
}

int64_t query(ResampleInstance *h, int32_t id) {
    int64_t v = -1;
    EXPECT_EQ(zuResampleQuery(h, id, &v), RESAMPLE_OK) << std::hex << id;
    return v;
}

struct Extra {
    int32_t format = ZU_FORMAT_S16, inputFloat = 0, dither = 0, trim = 0;
    uint32_t seed = 0;
};

ResampleInstance *make(const Path &p, const Extra &x) {
    ResampleInstance *h = nullptr;
    EXPECT_EQ(zuResampleInit(&h, 0, nullptr), RESAMPLE_OK);
    set(h, PARAM_IN_CHANNELS, p.inChannels);
    set(h, PARAM_OUT_CHANNELS, p.outChannels);
    set(h, PARAM_IN_SAMPLE_RATE, p.inRate);
    set(h, PARAM_OUT_SAMPLE_RATE, p.outRate);
    set(h, PARAM_QUALITY, p.quality);
    set(h, PARAM_IN_SAMPLE_BYTES, p.width);
    EXPECT_EQ(set(h, ZU_PARAM_OUTPUT_FORMAT, x.format), RESAMPLE_OK);
    EXPECT_EQ(set(h, ZU_PARAM_INPUT_FLOAT, x.inputFloat), RESAMPLE_OK);
    EXPECT_EQ(set(h, ZU_PARAM_DITHER_SEED, static_cast<int32_t>(x.seed)), RESAMPLE_OK);
    EXPECT_EQ(set(h, ZU_PARAM_DITHER, x.dither), RESAMPLE_OK);
    set(h, ZU_PARAM_TRIM_DELAY, x.trim);
    return h;
}

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> sampleBits;  // OutputInfo.sampleBits of every frame
};

// The input in pieces of 1000 bytes, every frame taken with the room the library asks for
// (checked: a byte less is refused in strict mode and writes nothing), then the drain.
Stream run(ResampleInstance *h, const std::vector<uint8_t> &in, bool drain = true) {
    Stream s;
    std::size_t pos = 0;
    auto take = [&](bool draining) {
        for (int guard = 0; guard < 10000; ++guard) {
            const auto room = static_cast<std::size_t>(query(h, ZU_QUERY_OUTPUT_ROOM));
            zutest::GuardedOutput out(room);
            OutputInfo info{-1, -1, -1, -1};
            CodecBuffer o = out.buffer();
            const uint32_t r = draining ? zuResampleDrain(h, &o, &info)
                                        : zuResampleGetOutputData(h, &o, &info);
            EXPECT_TRUE(out.guard_intact());
            if (r != RESAMPLE_OK) return r;
            if (draining && o.length == 0) return r;
            s.bytes.insert(s.bytes.end(), out.data(), out.data() + o.length);
            s.sampleBits.push_back(info.sampleBits);
        }
        ADD_FAILURE() << "no end";
        return 0u;
    };
    while (pos < in.size()) {
        const std::size_t n = std::min<std::size_t>(1000, in.size() - pos);
        CodecBuffer ib{const_cast<uint8_t *>(in.data() + pos), static_cast<uint32_t>(n)};
        EXPECT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
        pos += n;
        EXPECT_EQ(take(false), RESAMPLE_ERR_NEED_MORE_INPUT);
    }
    if (drain) EXPECT_EQ(take(true), RESAMPLE_OK);
    return s;
}

Stream convert(const Path &p, const Extra &x, const std::vector<uint8_t> &in) {
    ResampleInstance *h = make(p, x);
    Stream s = run(h, in);
    zuResampleUninit(h);
    return s;
}

int32_t read_int(const uint8_t *b, int bytes) {
    uint32_t u = 0;
    for (int i = 0; i < bytes; ++i) u |= uint32_t{b[i]} << (8 * i);
    return static_cast<int32_t>(u << (32 - 8 * bytes)) >> (32 - 8 * bytes);
}

float read_float(const uint8_t *b) {
    float f;
    std::memcpy(&f, b, sizeof f);
    return f;
}

std::vector<int16_t> as16(const std::vector<uint8_t> &b) {
    std::vector<int16_t> v(b.size() / 2);
    std::memcpy(v.data(), b.data(), v.size() * 2);
    return v;
}

std::vector<uint8_t> floats_bytes(const std::vector<float> &v) {
    std::vector<uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// Paths of the conversion: a direct up- and down-sampler, the half-band ladder, mono, a
// whole-number factor, mixing, selection-free down-mix; each quality.
const Path kConverted[] = {
    {44100, 48000, 2, 2, 1, 3}, {48000, 44100, 2, 2, 2, 4}, {8000, 48000, 1, 2, 0, 2},
    {16000, 44100, 1, 1, 2, 3}, {22050, 88200, 2, 2, 1, 4}, {48000, 22050, 6, 2, 2, 3},
    {96000, 32000, 8, 2, 0, 2}, {11025, 48000, 2, 7, 1, 4},
};

const int32_t kWideFormats[] = {ZU_FORMAT_S24, ZU_FORMAT_S32, ZU_FORMAT_F32};

int32_t bytes_of(int32_t format) { return format == ZU_FORMAT_S24 ? 3 : format == ZU_FORMAT_S16 ? 2 : 4; }

}  // namespace

TEST(SampleFormat, ParametersRefuseOtherValuesAndAreReported) {
    ResampleInstance *h = make({48000, 44100, 2, 2, 1, 2}, Extra{});
    for (int32_t bad : {-1, 4, 0x10000}) EXPECT_EQ(set(h, ZU_PARAM_OUTPUT_FORMAT, bad), RESAMPLE_ERR_INVALID_ARG);
    for (int32_t bad : {-1, 2}) {
        EXPECT_EQ(set(h, ZU_PARAM_INPUT_FLOAT, bad), RESAMPLE_ERR_INVALID_ARG);
        EXPECT_EQ(set(h, ZU_PARAM_DITHER, bad), RESAMPLE_ERR_INVALID_ARG);
    }
    EXPECT_EQ(query(h, ZU_PARAM_OUTPUT_FORMAT), ZU_FORMAT_S16);
    EXPECT_EQ(query(h, ZU_QUERY_OUTPUT_SAMPLE_BYTES), 2);
    const int64_t room16 = query(h, ZU_QUERY_OUTPUT_ROOM);
    EXPECT_EQ(set(h, ZU_PARAM_OUTPUT_FORMAT, ZU_FORMAT_S24), RESAMPLE_OK);
    EXPECT_EQ(query(h, ZU_QUERY_OUTPUT_SAMPLE_BYTES), 3);
    EXPECT_EQ(query(h, ZU_QUERY_OUTPUT_ROOM), room16 / 2 * 3);
    EXPECT_EQ(query(h, ZU_QUERY_OUTPUT_PRECISION), 16);
    EXPECT_EQ(set(h, ZU_PARAM_DITHER_SEED, -5), RESAMPLE_OK);
    EXPECT_EQ(query(h, ZU_PARAM_DITHER_SEED), 0xFFFFFFFBu);
    EXPECT_EQ(set(h, ZU_PARAM_DITHER, 1), RESAMPLE_OK);
    EXPECT_EQ(set(h, ZU_PARAM_INPUT_FLOAT, 1), RESAMPLE_OK);
    EXPECT_EQ(query(h, ZU_PARAM_DITHER), 1);
    EXPECT_EQ(query(h, ZU_PARAM_INPUT_FLOAT), 1);
    zuResampleUninit(h);
}

// Qualities 0 to 2 convert at 16 bits: each wider sample is the 16-bit output's sample
// widened, in a stream with the delay cut and a drain; the room asked for and the room
// check scale with the width, and OutputInfo tells the width.
TEST(SampleFormat, WiderOutputHoldsTheSixteenBitResultWidened) {
    for (const Path &p : kConverted) {
        SCOPED_TRACE(name(p));
        const auto in = zutest::random_pcm(static_cast<std::size_t>(p.inChannels) * 1900, p.width, 7);
        Extra x;
        x.trim = 1;
        const std::vector<int16_t> ref = as16(convert(p, x, in).bytes);
        ASSERT_GT(ref.size(), 1000u);
        for (int32_t f : kWideFormats) {
            SCOPED_TRACE(f);
            x.format = f;
            const Stream s = convert(p, x, in);
            const int32_t w = bytes_of(f);
            ASSERT_EQ(s.bytes.size(), ref.size() * static_cast<std::size_t>(w));
            for (int32_t bits : s.sampleBits) EXPECT_EQ(bits, 8 * w);
            for (std::size_t i = 0; i < ref.size(); ++i) {
                const uint8_t *at = s.bytes.data() + i * static_cast<std::size_t>(w);
                if (f == ZU_FORMAT_F32) {
                    ASSERT_EQ(read_float(at), static_cast<float>(ref[i]) / 32768.0f) << i;
                } else {
                    ASSERT_EQ(read_int(at, w), int32_t{ref[i]} * (f == ZU_FORMAT_S24 ? 256 : 65536)) << i;
                }
            }
        }
    }
}

// In strict mode a byte less than the room asked for refuses the frame and writes nothing,
// at every width and on both routes; the room asked for is enough.
TEST(SampleFormat, RoomCheckScalesWithTheWidth) {
    const Path kPaths[] = {{48000, 88200, 7, 7, 1, 2}, {44100, 48000, 2, 2, 2, 3},
                           {48000, 48000, 2, 2, 1, 4}, {48000, 48000, 1, 1, 0, 3}};
    for (const Path &p : kPaths) {
        for (int32_t f : {ZU_FORMAT_S16, ZU_FORMAT_S24, ZU_FORMAT_S32, ZU_FORMAT_F32}) {
            SCOPED_TRACE(name(p) + " format " + std::to_string(f));
            Extra x;
            x.format = f;
            ResampleInstance *h = make(p, x);
            set(h, ZU_PARAM_STRICT, 1);
            const auto in = zutest::random_pcm(static_cast<std::size_t>(p.inChannels) * 1024, p.width, 3);
            CodecBuffer ib{const_cast<uint8_t *>(in.data()), static_cast<uint32_t>(in.size())};
            ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
            const auto room = static_cast<std::size_t>(query(h, ZU_QUERY_OUTPUT_ROOM));
            zutest::GuardedOutput small(room - 1);
            std::memset(small.data(), 0x5A, room - 1);
            CodecBuffer o = small.buffer();
            OutputInfo info{-1, -1, -1, -1};
            EXPECT_EQ(zuResampleGetOutputData(h, &o, &info), RESAMPLE_ERR_OUTPUT_TOO_SMALL);
            EXPECT_EQ(o.length, room - 1);
            EXPECT_EQ(info.sampleBits, -1);
            for (std::size_t i = 0; i < room - 1; ++i) ASSERT_EQ(small.data()[i], 0x5A);
            EXPECT_TRUE(small.guard_intact());
            zutest::GuardedOutput enough(room);
            o = enough.buffer();
            EXPECT_EQ(zuResampleGetOutputData(h, &o, &info), RESAMPLE_OK);
            EXPECT_TRUE(enough.guard_intact());
            EXPECT_EQ(o.length % static_cast<uint32_t>(bytes_of(f) * p.outChannels), 0u);
            EXPECT_EQ(info.sampleBits, 8 * bytes_of(f));
            zuResampleUninit(h);
        }
    }
}

// Equal rates and channels keep the input's own precision at the output's width.
TEST(SampleFormat, PassThroughKeepsTheInputsPrecision) {
    for (int32_t width : {2, 3, 4}) {
        for (int32_t f : {ZU_FORMAT_S16, ZU_FORMAT_S24, ZU_FORMAT_S32, ZU_FORMAT_F32}) {
            SCOPED_TRACE("w" + std::to_string(width) + " format " + std::to_string(f));
            const Path p{44100, 44100, 2, 2, 1, width};
            const auto in = zutest::random_pcm(2 * 600, width, 11);
            Extra x;
            x.format = f;
            ResampleInstance *h = make(p, x);
            const int bits = 8 * width;
            const int64_t out_bits = f == ZU_FORMAT_F32 ? 24 : 8 * bytes_of(f);
            EXPECT_EQ(query(h, ZU_QUERY_OUTPUT_PRECISION), std::min<int64_t>(bits, out_bits));
            const Stream s = run(h, in);
            zuResampleUninit(h);
            const std::size_t n = in.size() / static_cast<std::size_t>(width);
            ASSERT_EQ(s.bytes.size(), n * static_cast<std::size_t>(bytes_of(f)));
            for (std::size_t i = 0; i < n; ++i) {
                const int32_t v = read_int(in.data() + i * static_cast<std::size_t>(width), width);
                const uint8_t *at = s.bytes.data() + i * static_cast<std::size_t>(bytes_of(f));
                if (f == ZU_FORMAT_F32) {
                    ASSERT_EQ(read_float(at), static_cast<float>(std::ldexp(double(v), 1 - bits))) << i;
                } else {
                    const int to = 8 * bytes_of(f);
                    const int32_t want = to >= bits ? static_cast<int32_t>(static_cast<uint32_t>(v) << (to - bits))
                                                    : v >> (bits - to);
                    ASSERT_EQ(read_int(at, bytes_of(f)), want) << i;
                }
            }
        }
    }
}

// Float input: each value read as the Q31 integer the header defines; NaN 0, the
// infinities and values beyond full scale saturated; a stream of floats converts as the
// same stream of those integers does.
TEST(SampleFormat, FloatInputIsReadAsSaturatedIntegers) {
    struct Case {
        float in;
        int32_t q31;
    };
    const Case kCases[] = {
        {0.0f, 0},           {-0.0f, 0},          {0.5f, 0x40000000},   {-0.25f, -0x20000000},
        {1.0f, INT32_MAX},   {-1.0f, INT32_MIN},  {1.5f, INT32_MAX},    {-3e38f, INT32_MIN},
        {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}, {NAN, 0},        {-NAN, 0},
        {1e-12f, 0},         {0x1p-31f, 1},       {-0x1p-31f, -1},      {0x1.8p-31f, 2},
        {0.999999940395f, 0x7FFFFF80}, {1e-45f, 0},
    };
    std::vector<float> values;
    for (const Case &c : kCases) values.push_back(c.in);
    // Whole pass-through frames of them: 512 mono samples each, at 32-bit output.
    std::vector<float> frames;
    while (frames.size() < 1024) frames.insert(frames.end(), values.begin(), values.end());
    frames.resize(1024);
    Extra x;
    x.format = ZU_FORMAT_S32;
    x.inputFloat = 1;
    const Stream s = convert({48000, 48000, 1, 1, 1, 4}, x, floats_bytes(frames));
    ASSERT_EQ(s.bytes.size(), frames.size() * 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(read_int(s.bytes.data() + 4 * i, 4), kCases[i % std::size(kCases)].q31) << i;
    }

    // Through the conversion: the same output as the integers, at every quality.
    std::vector<float> wild(2 * 2000);
    std::vector<int32_t> ints(wild.size());
    uint32_t r = 5;
    for (std::size_t i = 0; i < wild.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        wild[i] = (static_cast<float>(static_cast<int32_t>(r)) / 2147483648.0f) * 1.3f;
        if (i % 97 == 0) wild[i] = i % 2 ? NAN : -INFINITY;
        uint32_t bits;
        std::memcpy(&bits, &wild[i], 4);
        ints[i] = zu::q31_from_float_bits(bits);
    }
    for (int32_t q = 0; q <= 2; ++q) {
        const Path p{44100, 48000, 2, 2, q, 4};
        Extra fx;
        fx.inputFloat = 1;
        EXPECT_EQ(convert(p, fx, floats_bytes(wild)).bytes,
                  convert(p, Extra{}, zutest::pcm_bytes(ints, 4)).bytes) << q;
    }
}

// Float input needs 4-byte samples: other widths are refused at the frame, nothing consumed
// or written, and the same input converts once the width is right.
TEST(SampleFormat, FloatInputWithAnotherWidthIsRefused) {
    Extra x;
    x.inputFloat = 1;
    ResampleInstance *h = make({44100, 48000, 2, 2, 1, 3}, x);
    std::vector<float> v(2 * 300, 0.25f);
    const auto in = floats_bytes(v);
    CodecBuffer ib{const_cast<uint8_t *>(in.data()), static_cast<uint32_t>(in.size())};
    ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
    zutest::GuardedOutput out(8192);
    CodecBuffer o = out.buffer();
    EXPECT_EQ(zuResampleGetOutputData(h, &o, nullptr), ZU_RESAMPLE_ERR_FLOAT_WIDTH);
    EXPECT_EQ(zuResampleDrain(h, &o, nullptr), ZU_RESAMPLE_ERR_FLOAT_WIDTH);
    EXPECT_EQ(o.length, 8192u);
    EXPECT_EQ(query(h, ZU_QUERY_HELD_FRAMES), 0);
    set(h, PARAM_IN_SAMPLE_BYTES, 4);
    EXPECT_EQ(zuResampleGetOutputData(h, &o, nullptr), RESAMPLE_OK);
    EXPECT_GT(o.length, 0u);
    EXPECT_NE(std::string(zuResampleErrorText(ZU_RESAMPLE_ERR_FLOAT_WIDTH)).find("float"), std::string::npos);
    zuResampleUninit(h);
}

namespace {

// A sine of the given amplitude in 16-bit steps at the input's width, in frames of
// `channels` equal samples.
std::vector<uint8_t> quiet_sine(std::size_t frames, int32_t channels, int width, double steps,
                                double cycles_per_frame) {
    std::vector<int32_t> v;
    const double scale = std::ldexp(1.0, 8 * width - 16);
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = steps * std::sin(2 * M_PI * cycles_per_frame * static_cast<double>(i));
        for (int32_t c = 0; c < channels; ++c) v.push_back(static_cast<int32_t>(std::lround(s * scale)));
    }
    return zutest::pcm_bytes(v, width);
}

// The mean of the first channel, and its amplitudes (in 16-bit steps) at the tone and at
// its third harmonic.
struct Tone {
    double mean, amplitude, third;
};
template <typename Sample>
Tone measure(const std::vector<Sample> &out, int32_t channels, double cycles_per_frame,
             std::size_t skip) {
    // The tone's and the harmonic's phasors advance by rotation (cheap under emulation),
    // re-anchored every 1024 frames so that rounding does not build up.
    const double w = 2 * M_PI * cycles_per_frame;
    double sum = 0, c1 = 0, s1 = 0, c3 = 0, s3 = 0;
    std::size_t n = 0;
    std::complex<double> p1, p3;
    const std::complex<double> r1 = std::polar(1.0, w), r3 = std::polar(1.0, 3 * w);
    for (std::size_t i = skip; i * static_cast<std::size_t>(channels) < out.size(); ++i, ++n) {
        if ((i - skip) % 1024 == 0) {
            p1 = std::polar(1.0, w * static_cast<double>(i));
            p3 = std::polar(1.0, 3 * w * static_cast<double>(i));
        }
        const double x = static_cast<double>(out[i * static_cast<std::size_t>(channels)]);
        sum += x;
        c1 += x * p1.real();
        s1 += x * p1.imag();
        c3 += x * p3.real();
        s3 += x * p3.imag();
        p1 *= r1;
        p3 *= r3;
    }
    const double dn = static_cast<double>(n);
    return {sum / dn, 2 * std::hypot(c1, s1) / dn, 2 * std::hypot(c3, s3) / dn};
}

}  // namespace

// A tone a third of a 16-bit step high, 24- and 32-bit. Cut to 16 bits it becomes a square
// wave between -1 and 0: a DC of minus half a step, twice the tone's level and a third
// harmonic a third of that. Dithered it keeps about its own level (the path's gain, measured
// on a loud tone; the 16-bit path's own rounding takes a little off so small a signal)
// without the harmonic or the DC, in the pass-through and through the conversion at every
// quality.
TEST(Dither, KeepsAToneBelowOneStepAndRemovesTheTruncationsDistortion) {
    struct Case {
        Path p;
        double in_cycles;  // per input frame
    };
    const Case kCases[] = {
        {{48000, 48000, 2, 2, 1, 3}, 997.0 / 48000},  {{48000, 48000, 1, 1, 1, 4}, 997.0 / 48000},
        {{96000, 48000, 2, 2, 2, 3}, 997.0 / 96000},  {{44100, 48000, 2, 2, 0, 4}, 997.0 / 44100},
        {{16000, 44100, 1, 2, 1, 3}, 997.0 / 16000},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(name(c.p));
        const double out_cycles = c.in_cycles * c.p.inRate / c.p.outRate;
        auto tone = [&](double steps, int32_t dither) {
            Extra x;
            x.trim = 1;
            x.dither = dither;
            ResampleInstance *h = make(c.p, x);
            set(h, PARAM_CONTINUOUS_TIMING, 1);
            const auto in = quiet_sine(16000, c.p.inChannels, c.p.width, steps, c.in_cycles);
            const auto out = as16(run(h, in).bytes);
            zuResampleUninit(h);
            return measure(out, c.p.outChannels, out_cycles, 200);
        };
        const Tone loud = tone(1000, 1);
        const double gain = loud.amplitude / 1000;
        ASSERT_GT(gain, 0.8);
        const Tone cut = tone(0.33, 0);
        EXPECT_NEAR(cut.mean, -0.5, 0.05);
        EXPECT_NEAR(cut.amplitude, 0.64 * gain, 0.08);
        EXPECT_GT(cut.third, 0.15 * gain);
        const Tone d = tone(0.33, 1);
        EXPECT_NEAR(d.mean, 0, 0.03);
        EXPECT_NEAR(d.amplitude, 0.33 * gain, 0.2 * 0.33 * gain);
        EXPECT_LT(d.third, 0.02);
    }
}

// The noise follows from the seed alone: the same seed repeats the output, on a new
// instance, after setting the seed again and after a reset; another seed changes it;
// 16-bit input and, on the pass-through, wider output are not dithered at all.
TEST(Dither, FollowsTheSeedAndActsOnlyWhereSixteenBitsAreCut) {
    const Path p{44100, 48000, 2, 2, 1, 3};
    const auto in = zutest::random_pcm(2 * 3000, 3, 21);
    Extra x;
    x.dither = 1;
    x.seed = 12345;
    const Stream a = convert(p, x, in);
    EXPECT_EQ(convert(p, x, in).bytes, a.bytes);
    ResampleInstance *h = make(p, x);
    EXPECT_EQ(run(h, in).bytes, a.bytes);  // the drain resets, so the seed starts again
    EXPECT_EQ(run(h, in).bytes, a.bytes);
    run(h, in, false);
    set(h, ZU_PARAM_DITHER_SEED, 12345);
    zuResampleReset(h);
    EXPECT_EQ(run(h, in).bytes, a.bytes);
    zuResampleUninit(h);
    x.seed = 12346;
    const Stream b = convert(p, x, in);
    ASSERT_EQ(b.bytes.size(), a.bytes.size());
    EXPECT_NE(b.bytes, a.bytes);
    x.seed = 0;
    EXPECT_NE(convert(p, x, in).bytes, a.bytes);
    // Every sample stays within a few steps (the noise through the converter's gain) of the
    // undithered one.
    const auto plain = as16(convert(p, Extra{}, in).bytes);
    const auto da = as16(a.bytes);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_LE(std::abs(int32_t{da[i]} - plain[i]), 4) << i;
        differ += da[i] != plain[i];
    }
    EXPECT_GT(differ, plain.size() / 4);

    const Path p16{44100, 48000, 2, 2, 1, 2};
    const auto in16 = zutest::random_pcm(2 * 3000, 2, 21);
    EXPECT_EQ(convert(p16, x, in16).bytes, convert(p16, Extra{}, in16).bytes);
    const Path same{48000, 48000, 2, 2, 1, 3};
    x.format = ZU_FORMAT_S24;
    Extra wide;
    wide.format = ZU_FORMAT_S24;
    EXPECT_EQ(convert(same, x, in).bytes, convert(same, wide, in).bytes);
}

// The high-fidelity qualities carry their result to the output's width, from a tone a third
// of a 16-bit step high at 24 and 32 bits: quality 4, which keeps such input at its width,
// gives it back from a 24-bit output at its level with no harmonic; quality 3's 16-bit
// history rounds it away unless dithered. Dithered to 16 bits, both keep about its level
// without DC or harmonic (quality 4's result narrowed, quality 3's input as its history
// takes it). The precision query tells the bits; 16-bit input is not dithered, nor is
// quality 4's wider output.
// Mono mixed to mono keeps a wider input's width at qualities 3 and 4: the default row (1/2
// and 1/2, 1.0 in all) then gives, bit for bit, either channel of the same samples converted
// as an unmixed stereo stream, at every output width (the 16-bit mixer would have cut the
// input to 16 bits first).
TEST(SampleFormat, HighQualitiesMixMonoToMonoAtTheInputsWidth) {
    const Path kPaths[] = {{96000, 48000, 1, 1, 4, 3}, {44100, 48000, 1, 1, 4, 4}, {48000, 44100, 1, 1, 3, 3}};
    for (const Path &p : kPaths) {
        SCOPED_TRACE(name(p));
        const auto w = static_cast<std::size_t>(p.width);
        const auto mono = zutest::random_pcm(3000, p.width, 31);
        std::vector<uint8_t> stereo;
        for (std::size_t i = 0; i < mono.size(); i += w) {
            for (int copy = 0; copy < 2; ++copy) stereo.insert(stereo.end(), mono.begin() + static_cast<std::ptrdiff_t>(i), mono.begin() + static_cast<std::ptrdiff_t>(i + w));
        }
        Path both = p;
        both.inChannels = both.outChannels = 2;
        for (int32_t format : {ZU_FORMAT_S16, ZU_FORMAT_S24, ZU_FORMAT_S32}) {
            SCOPED_TRACE(format);
            Extra x;
            x.trim = 1;
            x.format = format;
            const std::vector<uint8_t> one = convert(p, x, mono).bytes, two = convert(both, x, stereo).bytes;
            const auto ow = static_cast<std::size_t>(bytes_of(format));
            ASSERT_EQ(two.size(), 2 * one.size());
            std::vector<uint8_t> left;
            for (std::size_t i = 0; i < two.size(); i += 2 * ow) left.insert(left.end(), two.begin() + static_cast<std::ptrdiff_t>(i), two.begin() + static_cast<std::ptrdiff_t>(i + ow));
            EXPECT_EQ(one, left);
        }
    }
}

TEST(Dither, HighQualitiesCarryTheirResultToTheWidthAndDitherTheirNarrowing) {
    const Path kPaths[] = {{96000, 48000, 2, 2, 4, 3}, {44100, 48000, 2, 2, 4, 4}, {96000, 48000, 2, 2, 3, 3}};
    for (const Path &p : kPaths) {
        SCOPED_TRACE(name(p));
        const double in_cycles = 997.0 / p.inRate, out_cycles = 997.0 / p.outRate;
        const auto in = quiet_sine(8000, p.inChannels, p.width, 0.33, in_cycles);
        auto precision = [&](int32_t format) {
            Extra x;
            x.format = format;
            ResampleInstance *h = make(p, x);
            const int64_t bits = query(h, ZU_QUERY_OUTPUT_PRECISION);
            zuResampleUninit(h);
            return bits;
        };
        auto tone = [&](int32_t format, int32_t dither) {
            Extra x;
            x.trim = 1;
            x.format = format;
            x.dither = dither;
            ResampleInstance *h = make(p, x);
            const int64_t bits = query(h, ZU_QUERY_OUTPUT_PRECISION);
            const Stream s = run(h, in);
            zuResampleUninit(h);
            std::vector<double> v;
            const int32_t w = bytes_of(format);
            for (std::size_t i = 0; i + static_cast<std::size_t>(w) <= s.bytes.size(); i += static_cast<std::size_t>(w)) {
                v.push_back(std::ldexp(read_int(s.bytes.data() + i, w), 16 - 8 * w));
            }
            return std::make_pair(bits, measure(v, p.outChannels, out_cycles, 200));
        };
        const auto [bits24, wide] = tone(ZU_FORMAT_S24, 0);
        EXPECT_EQ(bits24, 24);
        if (p.quality == 4) {
            EXPECT_NEAR(wide.amplitude, 0.33, 0.01);
            EXPECT_LT(wide.third, 0.002);
            EXPECT_LT(std::fabs(wide.mean), 0.002);
        } else {
            EXPECT_LT(wide.amplitude, 0.05);  // rounded away in the history
        }
        EXPECT_LT(tone(ZU_FORMAT_S16, 0).second.amplitude, 0.05);
        for (int32_t format : {ZU_FORMAT_S16, ZU_FORMAT_S24}) {
            if (p.quality == 4 && format != ZU_FORMAT_S16) continue;
            const auto [bits, d] = tone(format, 1);
            EXPECT_EQ(bits, format == ZU_FORMAT_S16 ? 16 : 24);
            EXPECT_NEAR(d.mean, 0, 0.03);
            EXPECT_NEAR(d.amplitude, 0.33, 0.2 * 0.33);
            EXPECT_LT(d.third, 0.02);
        }
        EXPECT_EQ(precision(ZU_FORMAT_S32), 32);
        EXPECT_EQ(precision(ZU_FORMAT_F32), 24);
    }
    const auto in16 = zutest::random_pcm(2 * 1500, 2, 21);
    const auto in24 = zutest::random_pcm(2 * 1500, 3, 21);
    Extra dithered;
    dithered.dither = 1;
    Extra wide;
    wide.format = ZU_FORMAT_S24;
    for (int32_t q : {3, 4}) {
        SCOPED_TRACE(q);
        const Path p16{44100, 48000, 2, 2, q, 2};
        EXPECT_EQ(convert(p16, dithered, in16).bytes, convert(p16, Extra{}, in16).bytes);
    }
    const Path p24{44100, 48000, 2, 2, 4, 3};
    Extra wide_dithered = wide;
    wide_dithered.dither = 1;
    EXPECT_EQ(convert(p24, wide_dithered, in24).bytes, convert(p24, wide, in24).bytes);
}
