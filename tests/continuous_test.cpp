// Continuous timing (PARAM_CONTINUOUS_TIMING 1): output instants on an exact grid of the
// full rates, carried from frame to frame. The default mode keeps its bits; in continuous
// mode the output count never drifts from the exact ratio, the output does not depend on
// how the input is cut (host chunks or the library's own frame length), impulses land on
// the exact grid late in a stream as early, the room check stays an upper bound, and the
// kernels agree with references written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "simd/cpu.h"
#include "support/reference.h"
#include "support/test_support.h"

using zutest::Converter;
using zutest::raised;
using zutest::CountingTable;
using zutest::GuardedOutput;

namespace {

constexpr int32_t kOn = 1;
// Frames of output the converter may hold back: the longest filter's lookahead (half of
// 127 taps and the cubic's two frames, or the smoothing's half) and one for rounding.
constexpr int64_t kMaxDelayFrames = 70;

Converter::Settings settings(int32_t in_rate, int32_t out_rate, int32_t in_ch, int32_t out_ch,
                             int32_t quality) {
    Converter::Settings s;
    s.inRate = in_rate;
    s.outRate = out_rate;
    s.inChannels = in_ch;
    s.outChannels = out_ch;
    s.quality = quality;
    return s;
}

// A converter in continuous timing.
struct Continuous : Converter {
    explicit Continuous(const Settings &s, MemOperator *table = nullptr) : Converter(s, table) {
        set(PARAM_CONTINUOUS_TIMING, kOn);
    }
};

int32_t frame_length(int32_t in_ch) { return in_ch == 1 ? 512 : 256; }

// Blocks after which the exact grid is back where it started: b frames of F host frames
// are a whole number of output frames.
int64_t grid_period(int32_t in_rate, int32_t out_rate, int64_t frame_len) {
    return in_rate / std::gcd(int64_t{in_rate}, frame_len * out_rate);
}

// Output frames of each of `calls` GetOutputData calls on silence, every call given `room`
// bytes (guard bytes checked). A failed call ends the list.
std::vector<int32_t> frames_per_call(Converter &c, int32_t in_ch, int calls, uint32_t room,
                                     bool *guard_ok = nullptr) {
    const std::size_t frame_bytes = static_cast<std::size_t>(in_ch * frame_length(in_ch) * 2);
    constexpr int kFramesPerFeed = 32;
    const std::vector<uint8_t> silence(frame_bytes * kFramesPerFeed, 0);
    std::vector<int32_t> counts;
    GuardedOutput out(room);
    while (static_cast<int>(counts.size()) < calls) {
        CodecBuffer in{const_cast<uint8_t *>(silence.data()), static_cast<uint32_t>(silence.size())};
        c.api.SetInputData(c.handle, &in);
        for (int k = 0; k < kFramesPerFeed && static_cast<int>(counts.size()) < calls; ++k) {
            CodecBuffer ob = out.buffer();
            if (c.api.GetOutputData(c.handle, &ob, nullptr) != RESAMPLE_OK) return counts;
            if (guard_ok != nullptr) *guard_ok = *guard_ok && out.guard_intact();
            counts.push_back(static_cast<int32_t>(ob.length / (2u * static_cast<uint32_t>(c.handle->outChannels))));
        }
    }
    return counts;
}

// The room check: frames' = outPerIn x F rounded (F after the ladder), then the larger of
// frames' C + 4 samples and C (frames' + 1) samples.
uint32_t room_check(int32_t out_per_in_q20, int64_t frames, int64_t channels) {
    const int64_t f = (int64_t{out_per_in_q20} * frames + (1 << 19)) >> 20;
    return static_cast<uint32_t>(std::max(2 * (channels * f + 4), 2 * channels * (f + 1)));
}

std::vector<int16_t> as16(const std::vector<uint8_t> &bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// Little-endian 16-bit stereo bytes, left and right equal, from mono samples.
std::vector<uint8_t> stereo_of(const std::vector<int16_t> &mono) {
    std::vector<int32_t> s(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) s[2 * i] = s[2 * i + 1] = mono[i];
    return zutest::pcm_bytes(s, 2);
}

std::vector<uint8_t> mono_of(const std::vector<int16_t> &mono) {
    return zutest::pcm_bytes(std::vector<int32_t>(mono.begin(), mono.end()), 2);
}

std::vector<int16_t> random_mono(std::size_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-20000, 20000);
    std::vector<int16_t> x(frames);
    for (auto &s : x) s = static_cast<int16_t>(d(rng));
    return x;
}

}  // namespace

// ---- The default mode ------------------------------------------------------------------

// Hosts that never ask for continuous timing, ask for 0, or ask for 1 and take it back
// before the first frame get the same bytes.
TEST(ContinuousTiming, DefaultModeKeepsItsBits) {
    struct Case { int32_t in, out, in_ch, out_ch, q; };
    const Case cases[] = {{44100, 48000, 2, 2, 1}, {48000, 44100, 2, 2, 2}, {8000, 44100, 1, 2, 0},
                          {96000, 48000, 6, 2, 1}, {22050, 176400, 2, 2, 1}, {11025, 8000, 1, 1, 2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q);
        const auto input = zutest::random_pcm(static_cast<std::size_t>(k.in_ch * frame_length(k.in_ch) * 9), 2, 21);
        const auto s = settings(k.in, k.out, k.in_ch, k.out_ch, k.q);
        Converter never(s), zero(s), back(s);
        zero.set(PARAM_CONTINUOUS_TIMING, 0);
        back.set(PARAM_CONTINUOUS_TIMING, 1);
        back.set(PARAM_CONTINUOUS_TIMING, 0);
        const auto a = zutest::stream(never, input, {777}, 1u << 16);
        const auto b = zutest::stream(zero, input, {777}, 1u << 16);
        const auto c = zutest::stream(back, input, {777}, 1u << 16);
        ASSERT_EQ(a.frame_bytes.size(), 9u);
        EXPECT_EQ(a.output, b.output);
        EXPECT_EQ(a.output, c.output);
        EXPECT_EQ(never.handle->contTable, nullptr);
        EXPECT_EQ(back.handle->contTable, nullptr);
    }
}

// ---- Timing ------------------------------------------------------------------------------

// The output count after n input frames stays within the converter's delay of
// n x outRate / inRate, and after one period of the grid the deviation and the grid's state
// are back exactly where they were: the whole sequence of counts repeats, so the deviation
// stays within the same bounds over ten minutes or any other length of stream.
TEST(ContinuousTiming, NoDriftOnAnyPairOrQuality) {
    constexpr int kSettle = 3;  // the first frames fill the filters
    for (int32_t in_rate : sampRateTab) {
        for (int32_t out_rate : sampRateTab) {
            const int64_t period = grid_period(in_rate, out_rate, 256);
            for (int32_t q = 0; q <= 2; ++q) {
                SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << " q" << q
                                                << " period " << period);
                Continuous c(settings(in_rate, out_rate, 2, 1, q));  // one channel converted
                auto counts = frames_per_call(c, 2, kSettle, 1u << 17);
                const int32_t pos = c.handle->contPos, filter_pos = c.handle->filterPos;
                const auto more = frames_per_call(c, 2, static_cast<int>(period), 1u << 17);
                counts.insert(counts.end(), more.begin(), more.end());
                ASSERT_EQ(static_cast<int64_t>(counts.size()), kSettle + period);
                EXPECT_EQ(c.handle->contPos, pos);
                EXPECT_EQ(c.handle->filterPos, filter_pos);
                // Deviation in units of 1 / inRate output frames.
                int64_t produced = 0, consumed = 0, settled = 0;
                for (std::size_t b = 0; b < counts.size(); ++b) {
                    produced += counts[b];
                    consumed += 256;
                    const int64_t dev = produced * in_rate - consumed * out_rate;
                    ASSERT_LE(dev, int64_t{in_rate}) << "frame " << b;
                    ASSERT_GE(dev, -kMaxDelayFrames * in_rate) << "frame " << b;
                    if (b + 1 == kSettle) settled = dev;
                }
                EXPECT_EQ(produced * in_rate - consumed * out_rate, settled) << "drift";
            }
        }
    }
}

// The same check finds the drift of the default mode.
TEST(ContinuousTiming, DefaultModeDriftsWhereContinuousDoesNot) {
    Converter c(settings(44100, 48000, 2, 2, 1));
    const auto counts = frames_per_call(c, 2, 3 + 147, 1u << 16);
    ASSERT_EQ(counts.size(), 150u);
    const int64_t over_period = std::accumulate(counts.begin() + 3, counts.end(), int64_t{0});
    EXPECT_EQ(over_period, 147 * 279);  // 41013 frames for 40960 of exact duration
    Continuous d(settings(44100, 48000, 2, 2, 1));
    const auto exact = frames_per_call(d, 2, 3 + 147, 1u << 16);
    for (int32_t n : exact) EXPECT_TRUE(n == 278 || n == 279) << n;
    EXPECT_EQ(std::accumulate(exact.begin() + 3, exact.end(), int64_t{0}), 40960);
}

// Ten minutes of audio, literally, on the cheapest path with a long period (441 frames of
// 512); the period check above covers every pair for any length.
TEST(ContinuousTiming, TenMinutesOfAudioEndWithinTheDelay) {
    struct Case { int32_t in, out, in_ch, q; };
    const Case cases[] = {{11025, 8000, 1, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q);
        Continuous c(settings(k.in, k.out, k.in_ch, 2, k.q));
        const int calls = static_cast<int>(int64_t{600} * k.in / frame_length(k.in_ch));
        const auto counts = frames_per_call(c, k.in_ch, calls, 1u << 16);
        ASSERT_EQ(static_cast<int>(counts.size()), calls);
        const int64_t produced = std::accumulate(counts.begin(), counts.end(), int64_t{0});
        const int64_t consumed = int64_t{calls} * frame_length(k.in_ch);
        const int64_t dev = produced * k.in - consumed * k.out;
        EXPECT_LE(dev, int64_t{k.in});
        EXPECT_GE(dev, -kMaxDelayFrames * k.in);
    }
}

// ---- Independence of how the input is cut ------------------------------------------------

// Every pair: a stream gives the same bytes whole and in random host chunks, and mono
// input (frames of 512) gives the same as the same signal in both channels of stereo input
// (frames of 256): the grid does not see where frames begin.
TEST(ContinuousTiming, OutputDoesNotDependOnChunksOrFrameLength) {
    const uint32_t seed = 20270101;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    int index = 0;
    for (int32_t in_rate : sampRateTab) {
        for (int32_t out_rate : sampRateTab) {
            const int32_t q = index++ % 3;
            SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << " q" << q);
            const auto mono = random_mono(512 * 6, rng());
            const auto stereo = stereo_of(mono);
            std::vector<std::size_t> chunks(16);
            for (auto &n : chunks) n = 1 + rng() % 3000;
            Continuous whole(settings(in_rate, out_rate, 2, 2, q));
            Continuous chunked(settings(in_rate, out_rate, 2, 2, q));
            Continuous framed(settings(in_rate, out_rate, 1, 2, q));
            const auto a = zutest::stream(whole, stereo, {0}, 1u << 16);
            const auto b = zutest::stream(chunked, stereo, chunks, 1u << 16);
            const auto c = zutest::stream(framed, mono_of(mono), {0}, 1u << 16);
            ASSERT_EQ(a.frame_bytes.size(), 12u);
            ASSERT_EQ(c.frame_bytes.size(), 6u);
            EXPECT_TRUE(a.guard_ok && b.guard_ok && c.guard_ok);
            EXPECT_EQ(a.output, b.output);
            // At equal rates stereo passes through while mono to stereo is converted.
            if (in_rate != out_rate) EXPECT_EQ(a.output, c.output);
        }
    }
}

// ---- Impulses on the exact grid --------------------------------------------------------

namespace {

// Index of the largest magnitude of channel 0 among frames [from, to).
int64_t peak_frame(const std::vector<int16_t> &y, int64_t from, int64_t to) {
    int64_t best = from;
    for (int64_t i = std::max<int64_t>(from, 0); i < to && 2 * i < static_cast<int64_t>(y.size()); ++i) {
        if (std::abs(y[static_cast<std::size_t>(2 * i)]) > std::abs(y[static_cast<std::size_t>(2 * best)])) best = i;
    }
    return best;
}

}  // namespace

// Every pair with a rate change, a quality each: impulses spread over a period of the grid
// (or a second at 48 kHz) come out at input frame x outRate / inRate plus one fixed delay,
// measured on the first of them, to within one output frame.
TEST(ContinuousTiming, ImpulsesLandOnTheExactGrid) {
    constexpr int64_t kSpacing = 3000;  // input frames between impulses
    constexpr int16_t kHeight = 24000;
    int index = 0;
    for (int32_t in_rate : sampRateTab) {
        for (int32_t out_rate : sampRateTab) {
            if (in_rate == out_rate) continue;
            const int32_t q = index++ % 3;
            // A period of the grid and four impulses more, within 48000 frames.
            const int64_t period = grid_period(in_rate, out_rate, 256) * 256;
            const int64_t frames = (std::min<int64_t>(period + 4 * kSpacing, 48000) / 256 + 1) * 256;
            SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << " q" << q << " "
                                            << frames << " frames");
            std::vector<int16_t> mono(static_cast<std::size_t>(frames), 0);
            std::vector<int64_t> at;
            for (int64_t m = 1001; m + kSpacing / 2 < frames; m += kSpacing + 7) {
                mono[static_cast<std::size_t>(m)] = kHeight;
                at.push_back(m);
            }
            Continuous c(settings(in_rate, out_rate, 2, 2, q));
            const auto y = as16(zutest::stream(c, stereo_of(mono), {0}, 1u << 16).output);
            const double ratio = static_cast<double>(out_rate) / in_rate;
            const auto reach = static_cast<int64_t>(kSpacing * ratio / 2);
            double delay = 0;
            for (std::size_t i = 0; i < at.size(); ++i) {
                const double exact = static_cast<double>(at[i]) * ratio;
                const auto centre = static_cast<int64_t>(exact + (i == 0 ? 0 : delay));
                const int64_t from = i == 0 ? centre - 4 : centre - reach;
                const int64_t peak = peak_frame(y, from, centre + reach);
                if (2 * peak >= static_cast<int64_t>(y.size())) break;  // still in the filters
                if (i == 0) {
                    // The filters' delay, and up to four input frames of the ladder's.
                    delay = static_cast<double>(peak) - exact;
                    EXPECT_LT(delay, static_cast<double>(kMaxDelayFrames) + 4 * ratio);
                    EXPECT_GT(delay, -1.0);
                    continue;
                }
                EXPECT_LE(std::abs(static_cast<double>(peak) - exact - delay), 1.0)
                    << "impulse " << i << " at input frame " << at[i];
            }
        }
    }
}

// ---- Output room -------------------------------------------------------------------------

// Every pair and both frame lengths, a quality each: over a full period of the grid no
// frame gives more than the room check allows for any channel count from 1 to 8 (the grid,
// so the count, is the same for every channel count), and streams given exactly that room
// for their own channel count write nothing beyond it.
TEST(ContinuousTiming, RoomCheckIsAnUpperBound) {
    int index = 0;
    for (int32_t in_rate : sampRateTab) {
        for (int32_t out_rate : sampRateTab) {
            for (int32_t in_ch : {1, 2}) {
                const int32_t q = index % 3;
                int32_t out_ch = 1 + index % 7;
                ++index;
                if (in_rate == out_rate && out_ch == in_ch) out_ch = in_ch + 1;  // not a pass-through
                const int64_t length = frame_length(in_ch);
                const int64_t frames = length << raised(in_rate).doublings;
                const int64_t period = grid_period(in_rate, out_rate, length);
                SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << " q" << q << " "
                                                << in_ch << " -> " << out_ch);
                // Counted on the fewest channels that still convert.
                const int32_t few = in_rate == out_rate && in_ch == 1 ? 2 : 1;
                Continuous one(settings(in_rate, out_rate, in_ch, few, q));
                auto counts = frames_per_call(one, in_ch, 1, 1u << 17);  // configures
                ASSERT_EQ(counts.size(), 1u);
                const int32_t ratio_q20 = one.handle->outPerIn;
                bool guard_ok = true;
                const auto rest = frames_per_call(one, in_ch, static_cast<int>(period) + 2,
                                                  room_check(ratio_q20, frames, few), &guard_ok);
                ASSERT_EQ(static_cast<int64_t>(rest.size()), period + 2) << "room refused";
                counts.insert(counts.end(), rest.begin(), rest.end());
                const int64_t most = *std::max_element(counts.begin(), counts.end());
                for (int64_t ch = 1; ch <= ZU_MAX_CHANNELS; ++ch) {
                    EXPECT_LE(2 * ch * most, room_check(ratio_q20, frames, ch)) << ch << " channels";
                }
                Continuous many(settings(in_rate, out_rate, in_ch, out_ch, q));
                frames_per_call(many, in_ch, 1, 1u << 17);
                const auto some = frames_per_call(many, in_ch, 6,
                                                  room_check(ratio_q20, frames, many.handle->outChannels),
                                                  &guard_ok);
                EXPECT_EQ(some.size(), 6u) << "room refused";
                EXPECT_TRUE(guard_ok);
            }
        }
    }
}

// ---- Memory ------------------------------------------------------------------------------

// The down-sampler's table comes from the instance's memory table at configuration: its
// failure fails the frame with nothing written and the next frame configures again; a
// configuration that needs no table releases it, and so does Uninit.
TEST(ContinuousTiming, TableAllocationFailureFailsTheFrameAndTriesAgain) {
    CountingTable t;
    {
        Continuous c(settings(48000, 44100, 2, 2, 1), t.table());
        const auto input = zutest::random_pcm(2 * 256 * 12, 2, 31);
        CodecBuffer in{const_cast<uint8_t *>(input.data()), static_cast<uint32_t>(input.size())};
        ASSERT_EQ(c.api.SetInputData(c.handle, &in), RESAMPLE_OK);
        for (int attempt = 0; attempt < 2; ++attempt) {
            t.fail_at(1);
            zutest::expect_refused_output(c, 4096, RESAMPLE_ERR_OUT_OF_MEMORY);
            EXPECT_EQ(c.handle->configured, 0);
            EXPECT_EQ(c.handle->contTable, nullptr);
        }
        const int before = t.allocs();
        GuardedOutput out(4096);
        CodecBuffer ob = out.buffer();
        ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_OK);
        EXPECT_EQ(t.allocs() - before, 1);
        ASSERT_NE(c.handle->contTable, nullptr);
        EXPECT_EQ(c.handle->contPhases, 147);  // 44100 / 300
        EXPECT_EQ(c.handle->contTaps, 12);  // 7 + 3, in whole groups of four
        const int steady = t.allocs();
        for (int frame = 0; frame < 4; ++frame) {
            CodecBuffer more = out.buffer();
            ASSERT_EQ(c.api.GetOutputData(c.handle, &more, nullptr), RESAMPLE_OK);
        }
        EXPECT_EQ(t.allocs(), steady) << "nothing is allocated frame by frame";
        const int live = t.live();
        const auto next = [&] {
            CodecBuffer b = out.buffer();
            return c.api.GetOutputData(c.handle, &b, nullptr);
        };
        // A shorter table reuses the block; an up-sampler lets it go.
        c.set(PARAM_OUT_SAMPLE_RATE, 32000);
        ASSERT_EQ(next(), RESAMPLE_OK);
        EXPECT_EQ(c.handle->contPhases, 2);
        EXPECT_EQ(t.live(), live);
        c.set(PARAM_OUT_SAMPLE_RATE, 96000);
        ASSERT_EQ(next(), RESAMPLE_OK);
        EXPECT_EQ(c.handle->contTable, nullptr);
        EXPECT_EQ(t.live(), live - 1);
        c.set(PARAM_OUT_SAMPLE_RATE, 44100);
        ASSERT_EQ(next(), RESAMPLE_OK);
        EXPECT_NE(c.handle->contTable, nullptr);
    }
    EXPECT_EQ(t.live(), 0);
    // Quality 2 up-sampling: the smoothing step's table (after the grid, or alone for a
    // whole-number factor) fails and comes back alike, and is its only block.
    for (const int32_t out_rate : {48000, 88200}) {
        SCOPED_TRACE(out_rate);
        Continuous c(settings(44100, out_rate, 2, 2, 2), t.table());
        const auto input = zutest::random_pcm(2 * 256 * 12, 2, 32);
        CodecBuffer in{const_cast<uint8_t *>(input.data()), static_cast<uint32_t>(input.size())};
        ASSERT_EQ(c.api.SetInputData(c.handle, &in), RESAMPLE_OK);
        t.fail_at(1);
        GuardedOutput out(8192);
        CodecBuffer ob = out.buffer();
        EXPECT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_ERR_OUT_OF_MEMORY);
        EXPECT_EQ(c.handle->contTable, nullptr);
        ob = out.buffer();
        ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_OK);
        ASSERT_NE(c.handle->contTable, nullptr);
        EXPECT_EQ(c.handle->contTaps, (c.handle->filterLength + 3) / 4 * 4);
        const int steady = t.allocs();
        for (int frame = 0; frame < 4; ++frame) {
            CodecBuffer more = out.buffer();
            ASSERT_EQ(c.api.GetOutputData(c.handle, &more, nullptr), RESAMPLE_OK);
        }
        EXPECT_EQ(t.allocs(), steady) << "nothing is allocated frame by frame";
    }
    EXPECT_EQ(t.live(), 0);
    EXPECT_FALSE(t.bad_free());
}

// ---- Flush -------------------------------------------------------------------------------

// After a flush the stream starts again: the same input then gives what a new instance
// gives (paths without the ladder, whose half-band states a flush keeps).
TEST(ContinuousTiming, FlushStartsTheGridAgain) {
    struct Case { int32_t in, out, q; };
    const Case cases[] = {{44100, 48000, 0}, {44100, 48000, 1}, {44100, 48000, 2}, {48000, 44100, 1},
                          {96000, 48000, 1}, {48000, 96000, 2}, {88200, 44100, 0}, {11025, 96000, 1},
                          {192000, 8000, 0}, {176400, 11025, 0}};  // next output past the block
    for (const auto &k : cases) {
        for (std::size_t before : {4, 5}) {  // frames before the flush
            SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q << " after " << before);
            const auto first = zutest::random_pcm(2 * 256 * before, 2, 41);
            const auto second = zutest::random_pcm(2 * 256 * 6, 2, 42);
            Continuous used(settings(k.in, k.out, 2, 2, k.q));
            zutest::stream(used, first, {0}, 1u << 16);
            used.set(PARAM_FLUSH, 1);
            Continuous fresh(settings(k.in, k.out, 2, 2, k.q));
            EXPECT_EQ(zutest::stream(used, second, {0}, 1u << 16).output,
                      zutest::stream(fresh, second, {0}, 1u << 16).output);
        }
    }
}

// ---- The kernels against references ---------------------------------------------------

namespace {

// An instance configured by hand for continuous timing at the rates the core sees, for
// blocks of `channels` channels; configured_channels, when given, is the count the record
// holds at configuration (the table's layout follows it), as a host driving the core
// itself may leave it.
class Core {
public:
    Core(int32_t in_rate, int32_t out_rate, int32_t quality, int32_t channels,
         int32_t configured_channels = 0)
        : C(channels) {
        zuResampleInit(&inst, 0, nullptr);
        inst->inRate = in_rate;
        inst->outRate = out_rate;
        inst->quality = quality;
        inst->inChannels = inst->outChannels = configured_channels > 0 ? configured_channels : channels;
        inst->continuousTiming = 1;
        InitResample(inst);
    }
    ~Core() { zuResampleUninit(inst); }
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    // The stream x (interleaved) in blocks of the given sizes (cycled); all output frames.
    std::vector<int16_t> run(const std::vector<int16_t> &x, const std::vector<int32_t> &blocks) {
        std::vector<int16_t> y;
        const auto frames = static_cast<int32_t>(x.size() / static_cast<std::size_t>(C));
        for (int32_t at = 0, b = 0; at < frames; ++b) {
            const int32_t n = std::min(blocks[static_cast<std::size_t>(b) % blocks.size()], frames - at);
            std::vector<int16_t> out(static_cast<std::size_t>((int64_t{n} * inst->outRate / inst->inRate + 8) * C));
            const int32_t got = RateCore(inst, x.data() + at * C, n, C, out.data());
            EXPECT_GE(got, 0);
            y.insert(y.end(), out.begin(), out.begin() + got * C);
            at += n;
        }
        return y;
    }

    ResampleInstance *inst = nullptr;
    int32_t C;
};

std::vector<int16_t> random_frames(int32_t frames, int32_t channels, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<int16_t> x(static_cast<std::size_t>(frames * channels));
    for (auto &s : x) s = static_cast<int16_t>(d(rng));
    return x;
}

std::vector<int32_t> random_blocks(int32_t smallest, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int32_t> b = {smallest, smallest + 1, 300, 4096};
    for (int i = 0; i < 12; ++i) b.push_back(smallest + static_cast<int32_t>(rng() % 700));
    return b;
}

}  // namespace

// Fractional up-sampling: output k lies k x inRate / outRate input frames after the
// interpolator's first point (x[-1] linear, x[-2] cubic, silent before the stream), and is
// the library's own interpolation at that position's Q10 phase, rounded to nearest.
TEST(ContinuousTiming, UpSamplersInterpolateAtTheExactPhase) {
    struct Case { int32_t in, out, q, channels; };
    const Case cases[] = {{44100, 48000, 0, 2}, {44100, 48000, 1, 2}, {48000, 88200, 1, 1},
                          {88200, 96000, 0, 3}, {11025, 192000, 1, 8}, {22050, 32000, 1, 2},
                          {8000, 11025, 0, 1}, {96000, 176400, 1, 5}, {64000, 96000, 1, 2},
                          {48000, 64000, 1, 1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q);
        const int32_t frames = 5000;
        const auto x = random_frames(frames, k.channels, 51);
        Core core(k.in, k.out, k.q, k.channels);
        const auto y = core.run(x, random_blocks(3, 52));
        const int64_t g = std::gcd(k.in, k.out), I = k.in / g, O = k.out / g;
        const auto X = [&](int64_t m, int32_t c) {
            return m < 0 ? 0 : int32_t{x[static_cast<std::size_t>(m * k.channels + c)]};
        };
        const int64_t lag = k.q == 0 ? 1 : 2;  // frames from the first point to x[0]
        int64_t o = 0;
        for (;; ++o) {
            const int64_t u = o * I;
            const int64_t seg = u / O;  // interval or segment of output o
            if (seg >= frames) break;
            const auto phase = static_cast<int32_t>(std::floor(1024.0 * static_cast<double>(u % O) / O + 0.5));
            const int64_t left = seg - lag;  // the point at phase 0
            for (int32_t c = 0; c < k.channels; ++c) {
                const int16_t want =
                    k.q == 0 ? zuref::clamp16(LinerInterpolation(X(left, c), X(left + 1, c), phase))
                             : zuref::clamp16(CubicInterpolation(X(left - 1, c), X(left, c), X(left + 1, c),
                                                           X(left + 2, c), phase));
                const auto at = static_cast<std::size_t>(o * k.channels + c);
                ASSERT_LT(at, y.size()) << "output " << o;
                ASSERT_EQ(y[at], want) << "output " << o << " channel " << c << " phase " << phase;
            }
        }
        EXPECT_EQ(static_cast<int64_t>(y.size()), o * k.channels);
    }
}

// Down-sampling: output k is the configured low-pass continued between input frames by the
// Catmull-Rom cubic (on whole-number ratios every output lies on a frame, where that is
// the low-pass alone), evaluated k x inRate / outRate input frames into the stream;
// against that kernel in double precision, every output within one unit, and rounded only
// once: the mean squared error stays near 1/12, where rounding every term of the sum would
// give several units.
TEST(ContinuousTiming, DownSamplerFiltersAtTheExactPosition) {
    struct Case { int32_t in, out, q, channels; };
    const Case cases[] = {{48000, 44100, 1, 2}, {48000, 44100, 2, 1}, {44100, 32000, 0, 3},
                          {64000, 11025, 2, 8}, {192000, 44100, 1, 2}, {96000, 88200, 0, 1},
                          {64000, 48000, 1, 2}, {176400, 8000, 2, 1}, {96000, 48000, 0, 2},
                          {48000, 8000, 1, 1}, {192000, 48000, 2, 2}, {48000, 16000, 1, 3}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q);
        const int32_t frames = 3000;
        const auto x = random_frames(frames, k.channels, 61);
        Core core(k.in, k.out, k.q, k.channels);
        const auto y = core.run(x, random_blocks(1, 62));
        const FirFilter &fir = *core.inst->filter;
        const int32_t half = fir.length / 2;
        const int64_t g = std::gcd(k.in, k.out), I = k.in / g, O = k.out / g;
        const auto outputs = static_cast<int64_t>(y.size()) / k.channels;
        EXPECT_GE(outputs, (frames - half - 3) * O / I);  // all but the filter's lookahead
        EXPECT_LE(outputs, frames * O / I + 1);
        double squared = 0;
        for (int64_t o = 0; o < outputs; ++o) {
            const double t = static_cast<double>(o * I) / O;
            const auto n = static_cast<int64_t>(std::floor(t));
            for (int32_t c : {0, k.channels - 1}) {
                double sum = 0;
                for (int64_t m = std::max<int64_t>(n - half - 2, 0); m <= n + half + 2 && m < frames; ++m) {
                    double kernel = 0;
                    for (int32_t i = -half; i <= half; ++i) {
                        kernel += fir.coeffs[half + i] * zuref::catmull_rom_weight(t - static_cast<double>(m) - i);
                    }
                    sum += kernel / 1073741824.0 * x[static_cast<std::size_t>(m * k.channels + c)];
                }
                const int16_t want = zuref::clamp16(std::llround(sum));
                const int16_t got = y[static_cast<std::size_t>(o * k.channels + c)];
                ASSERT_LE(std::abs(got - want), 1) << "output " << o << " channel " << c;
                const double error = got - std::clamp(sum, -32768.0, 32767.0);
                squared += error * error;
            }
        }
        EXPECT_LT(squared / static_cast<double>(2 * outputs), 0.1);
    }
}

// Quality 2 up-sampling: the cubic's output (quality 1's, the same interpolator) run through
// the low-pass, output p centred on cubic frame p (silent before the stream); against that
// filter in double precision every output within one unit, and rounded only once: the mean
// squared error stays near 1/12, where rounding every pair would give well above 1.
TEST(ContinuousTiming, SmoothingRoundsOnce) {
    struct Case { int32_t in, out, channels; };
    const Case cases[] = {{22050, 48000, 2}, {44100, 48000, 1}, {8000, 44100, 3}, {32000, 48000, 8},
                          {48000, 96000, 2}, {11025, 44100, 1}, {16000, 96000, 5}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " " << k.channels << " ch");
        const auto x = random_frames(3000, k.channels, 91);
        const auto blocks = random_blocks(3, 92);
        const auto u = Core(k.in, k.out, 1, k.channels).run(x, blocks);
        Core core(k.in, k.out, 2, k.channels);
        const auto y = core.run(x, blocks);
        const FirFilter &fir = *core.inst->filter;
        const int32_t half = fir.length / 2;
        const auto cubic = static_cast<int64_t>(u.size()) / k.channels;
        const auto outputs = static_cast<int64_t>(y.size()) / k.channels;
        EXPECT_EQ(outputs, cubic - half);  // the filter's delay, nothing more
        double squared = 0;
        for (int64_t o = 0; o < outputs; ++o) {
            for (int32_t c = 0; c < k.channels; ++c) {
                double sum = 0;
                for (int64_t m = std::max<int64_t>(o - half, 0); m <= o + half; ++m) {
                    sum += fir.coeffs[half + m - o] / 1073741824.0 * u[static_cast<std::size_t>(m * k.channels + c)];
                }
                const int16_t got = y[static_cast<std::size_t>(o * k.channels + c)];
                ASSERT_LE(std::abs(got - zuref::clamp16(std::llround(sum))), 1) << "output " << o << " channel " << c;
                const double error = got - std::clamp(sum, -32768.0, 32767.0);
                squared += error * error;
            }
        }
        EXPECT_LT(squared / static_cast<double>(outputs * k.channels), 0.1);
    }
}

// Whole-number ratios are on an exact grid: phases k / N for every factor (11025 and 22050
// Hz too), a step of exactly N frames down, and where the default step was exact already,
// the default's output instants: its bits up (but for quality 2's smoothing), and down the
// same outputs but for the default's rounding of every pair (half a unit each at most).
TEST(ContinuousTiming, WholeNumberRatiosAreExact) {
    struct Case { int32_t in, out; std::vector<int32_t> phases; };
    const Case up[] = {{11025, 44100, {0, 256, 512, 768}},
                       {22050, 44100, {0, 512}},
                       {64000, 192000, {0, 341, 683}},
                       {22050, 176400, {0, 128, 256, 384, 512, 640, 768, 896}}};
    for (const auto &k : up) {
        Core core(k.in, k.out, 1, 2);
        ASSERT_EQ(core.inst->upFactor, static_cast<int32_t>(k.phases.size()));
        for (std::size_t i = 0; i < k.phases.size(); ++i) {
            EXPECT_EQ(core.inst->phaseTable[i], k.phases[i]) << k.in << " -> " << k.out << " " << i;
        }
    }
    EXPECT_EQ(Core(44100, 11025, 1, 2).inst->inPerOut, 4 << 20);
    EXPECT_EQ(Core(88200, 22050, 1, 2).inst->inPerOut, 4 << 20);

    for (int32_t q = 0; q <= 1; ++q) {
        const auto input = zutest::random_pcm(2 * 256 * 12, 2, 71);
        Converter plain(settings(48000, 96000, 2, 2, q));
        Continuous exact(settings(48000, 96000, 2, 2, q));
        EXPECT_EQ(zutest::stream(plain, input, {0}, 1u << 16).output,
                  zutest::stream(exact, input, {0}, 1u << 16).output) << "q" << q;
    }
    struct Pair { int32_t in, out, q; };
    for (const Pair &k : {Pair{48000, 96000, 2}, Pair{96000, 48000, 0}, Pair{96000, 48000, 1},
                          Pair{96000, 48000, 2}}) {
        SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q);
        const auto input = zutest::random_pcm(2 * 256 * 12, 2, 71);
        Converter plain(settings(k.in, k.out, 2, 2, k.q));
        Continuous exact(settings(k.in, k.out, 2, 2, k.q));
        const auto a = as16(zutest::stream(plain, input, {0}, 1u << 16).output);
        const auto b = as16(zutest::stream(exact, input, {0}, 1u << 16).output);
        ASSERT_EQ(a.size(), b.size());
        const int32_t pairs = exact.handle->filterLength / 2 + 1;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_LE(std::abs(a[i] - b[i]), (pairs + 1) / 2 + 1) << "sample " << i;
        }
    }
}

// The vector forms of the up-samplers and the down-sampler (one and two channels) give the
// plain loops' results, for every level this processor offers: the reference tests above
// run at the widest level only.
TEST(ContinuousTiming, VectorFormsGiveThePlainResults) {
    using namespace zu::simd;
    struct Level { const char *name; uint32_t mask; };
    const Level levels[] = {
#if ZU_SIMD_X86
        {"sse4.1", kSse2 | kSsse3 | kSse41}, {"avx2", kSse2 | kSsse3 | kSse41 | kAvx2},
#elif ZU_SIMD_NEON
        {"neon", kNeon},
#endif
        {"all", ~0u}};
    struct Case { int32_t in, out, q; };
    const Case cases[] = {{44100, 48000, 0}, {44100, 48000, 1}, {64000, 96000, 0}, {22050, 192000, 1},
                          {48000, 44100, 1}, {64000, 11025, 2}, {176400, 48000, 0}, {96000, 88200, 2},
                          {96000, 48000, 0}, {48000, 8000, 1}, {22050, 48000, 2}, {48000, 96000, 2}};
    for (const auto &k : cases) {
        for (int32_t channels : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q << " " << channels << " ch");
            const auto x = random_frames(4000, channels, 81);
            const auto blocks = random_blocks(3, 82);
            limit_features(0);
            const auto plain = Core(k.in, k.out, k.q, channels).run(x, blocks);
            for (const Level &level : levels) {
                limit_features(level.mask);
                EXPECT_EQ(Core(k.in, k.out, k.q, channels).run(x, blocks), plain) << level.name;
            }
            limit_features(~0u);
        }
    }
}

// The down-sampler's table is laid out for the channel count of the configuration; blocks of
// another count (a host calling the core itself) give the same output as from a table laid
// out for them, at every instruction-set level.
TEST(ContinuousTiming, BlocksOfAnotherChannelCountGiveTheSameOutput) {
    using namespace zu::simd;
    struct Case { int32_t in, out, q; };
    const Case cases[] = {{48000, 44100, 1}, {64000, 11025, 2}, {176400, 48000, 0}, {48000, 8000, 1}};
    struct Counts { int32_t configured, run; };
    const Counts counts[] = {{2, 1}, {2, 3}, {1, 2}, {3, 2}};
    for (const auto &k : cases) {
        for (const Counts &c : counts) {
            SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << " q" << k.q << ", table for "
                                            << c.configured << " ch, blocks of " << c.run);
            const auto x = random_frames(3000, c.run, 91);
            const auto blocks = random_blocks(3, 92);
            const auto want = Core(k.in, k.out, k.q, c.run).run(x, blocks);
            for (const uint32_t mask : {0u, ~0u}) {
                limit_features(mask);
                EXPECT_EQ(Core(k.in, k.out, k.q, c.run, c.configured).run(x, blocks), want) << mask;
            }
            limit_features(~0u);
        }
    }
}
