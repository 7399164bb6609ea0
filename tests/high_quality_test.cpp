// Quality 3 through the entry points: the high-fidelity converter behind the pipeline's
// fetch, mixing and selection, with its own timing (no half-band ladder, exact whatever
// the timing switch says), its room check, its memory and its delay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rate/hifi/hifi.h"
#include "support/test_support.h"

using zutest::CountingTable;
using zutest::GuardedOutput;

namespace {

struct Path {
    int32_t inRate, outRate, inChannels, outChannels;
    uint32_t selectMask = 0xFFFF;
};

std::string name(const Path &p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d->%d %d->%dch sel %x", p.inRate, p.outRate, p.inChannels,
                  p.outChannels, p.selectMask);
    return buf;
}

uint32_t set(ResampleInstance *h, int32_t id, int32_t value) {
    return zuResampleSetParam(h, id, &value);
}

int64_t query(ResampleInstance *h, int32_t id) {
    int64_t v = -1;
    EXPECT_EQ(zuResampleQuery(h, id, &v), RESAMPLE_OK);
    return v;
}

ResampleInstance *make(const Path &p, int32_t quality, int32_t timing, MemOperator *table = nullptr) {
    ResampleInstance *h = nullptr;
    InitUserData user{0, table};
    EXPECT_EQ(zuResampleInit(&h, 0, table != nullptr ? &user : nullptr), RESAMPLE_OK);
    set(h, PARAM_IN_CHANNELS, p.inChannels);
    set(h, PARAM_OUT_CHANNELS, p.outChannels);
    EXPECT_EQ(set(h, ZU_PARAM_IN_RATE_HZ, p.inRate), RESAMPLE_OK);
    EXPECT_EQ(set(h, ZU_PARAM_OUT_RATE_HZ, p.outRate), RESAMPLE_OK);
    set(h, PARAM_IN_SAMPLE_BYTES, 2);
    set(h, PARAM_CHANNEL_SELECT, static_cast<int32_t>(p.selectMask));
    EXPECT_EQ(set(h, PARAM_QUALITY, quality), RESAMPLE_OK);
    set(h, PARAM_CONTINUOUS_TIMING, timing);
    return h;
}

std::vector<int16_t> noise(std::size_t samples, uint32_t seed) {
    std::vector<int16_t> v(samples);
    uint32_t x = seed * 2654435761u + 1;
    for (int16_t &s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) / 2);
    }
    return v;
}

// Whole frames of the input given so far through GetOutputData, each offered exactly the
// room the query asks for.
std::vector<int16_t> take_all(ResampleInstance *h) {
    std::vector<int16_t> out;
    for (;;) {
        GuardedOutput o(static_cast<std::size_t>(query(h, ZU_QUERY_OUTPUT_ROOM)));
        CodecBuffer ob = o.buffer();
        const uint32_t r = zuResampleGetOutputData(h, &ob, nullptr);
        EXPECT_TRUE(o.guard_intact());
        if (r != RESAMPLE_OK) {
            EXPECT_EQ(r, RESAMPLE_ERR_NEED_MORE_INPUT);
            return out;
        }
        out.insert(out.end(), o.samples(), o.samples() + ob.length / 2);
    }
}

std::vector<int16_t> run(ResampleInstance *h, const std::vector<int16_t> &in) {
    CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                   static_cast<uint32_t>(in.size() * 2)};
    EXPECT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
    return take_all(h);
}

// The converter alone on int16 frames, in blocks of one pipeline frame.
std::vector<int16_t> engine_alone(const Path &p, const std::vector<int16_t> &in, int32_t channels) {
    cmnMemFillPointer(0);
    zu::hifi::Settings s;
    s.inRate = p.inRate;
    s.outRate = p.outRate;
    s.channels = channels;
    s.maxBlock = 512;
    zu::hifi::Engine *e = zu::hifi::create(&g_memOP, s, nullptr);
    EXPECT_NE(e, nullptr);
    std::vector<int16_t> out;
    const int32_t block = p.inChannels == 1 ? 512 : 256;  // a pipeline frame
    const auto frames = static_cast<int32_t>(in.size() / static_cast<std::size_t>(channels));
    for (int32_t f = 0; f + block <= frames; f += block) {
        std::vector<int16_t> o(static_cast<std::size_t>(zu::hifi::max_outputs(e) * channels));
        const int32_t n = zu::hifi::process(e, in.data() + static_cast<std::ptrdiff_t>(f) * channels,
                                            block, o.data(), zu::hifi::max_outputs(e));
        out.insert(out.end(), o.begin(), o.begin() + n * channels);
    }
    zu::hifi::destroy(e);
    return out;
}

// Mixing, selection and the mono duplication are the other qualities' own: the frames they
// give at equal rates off the half-band ladder (48 kHz) are what the converter takes. Mono
// stands in two equal channels there, as the pipeline makes it.
std::vector<int16_t> mixed_like_the_others(const Path &p, const std::vector<int16_t> &in) {
    Path equal = p;
    equal.inRate = equal.outRate = 48000;
    std::vector<int16_t> input = in;
    if (p.inChannels == 1) {
        equal.inChannels = 2;
        input.clear();
        for (int16_t x : in) input.insert(input.end(), {x, x});
    }
    ResampleInstance *h = make(equal, 1, 0);
    std::vector<int16_t> out = run(h, input);
    zuResampleUninit(h);
    return out;
}

}  // namespace

// Every path class: the library's output is the converter's on the frames the pipeline
// hands it (no half-band ladder at 8 to 32 kHz), and the timing switch changes nothing.
TEST(HighQuality, ConvertsAsItsEngineDoes) {
    const Path paths[] = {
        {44100, 48000, 2, 2},     {48000, 44100, 2, 2},        {8000, 48000, 2, 2},
        {16000, 44100, 2, 2},     {192000, 8000, 2, 2},        {96000, 8000, 1, 1},
        {22050, 48000, 1, 2},     {48000, 44100, 6, 2},        {44100, 96000, 2, 5},
        {48000, 32000, 3, 2, 0x5}, {32000, 48000, 2, 1, 0x2},
        // Any rate: awkward ratios, interpolated phases, the widest pair both ways.
        {44100, 37800, 2, 2},     {22254, 44100, 1, 1},        {48000, 44101, 2, 2},
        {1000, 768000, 2, 2},     {768000, 1000, 1, 2},        {11127, 8000, 2, 1},
    };
    for (const Path &p : paths) {
        // Three frames: the first of a stream and two in its course (cheap under emulation).
        const std::size_t frame = p.inChannels == 1 ? 512 : 256;
        const std::vector<int16_t> in = noise(3 * frame * static_cast<std::size_t>(p.inChannels), 7);
        const std::vector<int16_t> frames = mixed_like_the_others(p, in);
        ResampleInstance *h = make(p, 3, 0);
        const int32_t channels = static_cast<int32_t>(query(h, ZU_QUERY_OUT_CHANNELS));
        EXPECT_EQ(query(h, ZU_QUERY_CONVERTER_RATE), p.inRate) << name(p);
        const std::vector<int16_t> want = engine_alone(p, frames, channels);
        const std::vector<int16_t> block_timing = run(h, in);
        zuResampleUninit(h);
        h = make(p, 3, 1);
        const std::vector<int16_t> continuous = run(h, in);
        zuResampleUninit(h);
        ASSERT_FALSE(want.empty()) << name(p);
        EXPECT_EQ(block_timing, want) << name(p);
        EXPECT_EQ(continuous, want) << name(p);
    }
}

// The delay the query reports is the converter's, known before the first frame as after
// it, and zero where equal rates only mix.
TEST(HighQuality, DelayKnownBeforeTheFirstFrame) {
    for (const Path &p : {Path{44100, 48000, 2, 2}, Path{96000, 8000, 1, 1},
                          Path{8000, 192000, 2, 2}, Path{48000, 48000, 2, 1}}) {
        ResampleInstance *h = make(p, 3, 0);
        const int64_t before = query(h, ZU_QUERY_DELAY_FRAMES);
        run(h, noise(static_cast<std::size_t>(600 * p.inChannels), 1));
        EXPECT_EQ(query(h, ZU_QUERY_DELAY_FRAMES), before) << name(p);
        zuResampleUninit(h);
        if (p.inRate == p.outRate) {
            EXPECT_EQ(before, 0);
            continue;
        }
        zu::hifi::Settings s;
        s.inRate = p.inRate;
        s.outRate = p.outRate;
        cmnMemFillPointer(0);
        zu::hifi::Engine *e = zu::hifi::create(&g_memOP, s, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(before, zu::hifi::delay_frames(e)) << name(p);
        EXPECT_GT(before, 0);
        zu::hifi::destroy(e);
    }
}

// Too little room: the specified error and nothing written; the frame then converts with
// the room the query names (strict mode keeps it for the retry).
TEST(HighQuality, RefusesTooSmallARoom) {
    zutest::Converter c({44100, 48000, 2, 2, 3, 2});
    ASSERT_EQ(c.set(ZU_PARAM_STRICT, 1), RESAMPLE_OK);
    const std::vector<int16_t> in = noise(256 * 2 * 3, 5);
    CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                   static_cast<uint32_t>(in.size() * 2)};
    ASSERT_EQ(c.api.SetInputData(c.handle, &ib), RESAMPLE_OK);
    const auto room = static_cast<std::size_t>(query(c.handle, ZU_QUERY_OUTPUT_ROOM));
    zutest::expect_refused_output(c, room - 1, RESAMPLE_ERR_OUTPUT_TOO_SMALL);
    GuardedOutput o(room);
    CodecBuffer ob = o.buffer();
    EXPECT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_OK);
    EXPECT_GT(ob.length, 0u);
    EXPECT_TRUE(o.guard_intact());
}

// A failed allocation of any of the converter's blocks: RESAMPLE_ERR_OUT_OF_MEMORY for that
// frame with nothing written, nothing kept, and the next frame configures again.
TEST(HighQuality, OutOfMemoryAtConfigurationIsRetried) {
    for (int n = 1; n <= 8; ++n) {
        CountingTable t;
        ResampleInstance *h = make({48000, 44100, 2, 2}, 3, 0, t.table());
        const std::vector<int16_t> in = noise(256 * 2 * 2, 3);
        CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                       static_cast<uint32_t>(in.size() * 2)};
        ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
        const int live = t.live();
        t.fail_at(n);
        GuardedOutput o(4096);
        CodecBuffer ob = o.buffer();
        const uint32_t r = zuResampleGetOutputData(h, &ob, nullptr);
        if (t.allocs() - live < n && r == RESAMPLE_OK) {  // the configuration took fewer blocks
            zuResampleUninit(h);
            EXPECT_EQ(t.live(), 0);
            break;
        }
        EXPECT_EQ(r, RESAMPLE_ERR_OUT_OF_MEMORY) << n;
        EXPECT_EQ(ob.length, 4096u) << n;
        EXPECT_EQ(o.samples()[0], static_cast<int16_t>(0xA5A5)) << n;
        EXPECT_EQ(t.live(), live) << "blocks kept after a failed configuration, " << n;
        ob = o.buffer();
        EXPECT_EQ(zuResampleGetOutputData(h, &ob, nullptr), RESAMPLE_OK) << n;
        EXPECT_GT(ob.length, 0u);
        zuResampleUninit(h);
        EXPECT_EQ(t.live(), 0);
        EXPECT_FALSE(t.bad_free());
    }
}

// The converter's blocks go back when another quality or other rates configure, and at
// Uninit.
TEST(HighQuality, ReleasesItsBlocks) {
    CountingTable t;
    ResampleInstance *h = make({44100, 48000, 2, 2}, 1, 0, t.table());
    const std::vector<int16_t> in = noise(256 * 2, 3);
    run(h, in);
    const int plain = t.live();
    set(h, PARAM_QUALITY, 3);
    run(h, in);
    EXPECT_GT(t.live(), plain);
    set(h, PARAM_OUT_SAMPLE_RATE, 96000);
    run(h, in);
    const int high = t.live();
    set(h, PARAM_OUT_SAMPLE_RATE, 48000);
    run(h, in);
    EXPECT_EQ(t.live(), high);
    set(h, PARAM_QUALITY, 1);
    run(h, in);
    EXPECT_EQ(t.live(), plain);
    set(h, PARAM_QUALITY, 3);
    run(h, in);
    zuResampleUninit(h);
    EXPECT_EQ(t.live(), 0);
    EXPECT_FALSE(t.bad_free());
}

// A flush starts the converter's stream again: the output after it is a new instance's.
TEST(HighQuality, FlushRestartsTheConverter) {
    const Path p{48000, 44100, 2, 2};
    const std::vector<int16_t> first = noise(256 * 2 * 3, 1), second = noise(256 * 2 * 4, 2);
    ResampleInstance *fresh = make(p, 3, 0);
    const std::vector<int16_t> want = run(fresh, second);
    zuResampleUninit(fresh);
    ResampleInstance *h = make(p, 3, 0);
    run(h, first);
    set(h, PARAM_FLUSH, 1);
    EXPECT_EQ(run(h, second), want);
    zuResampleUninit(h);
}

// The rate parameters take any rate from 1000 to 768000 Hz and refuse the others with
// nothing changed, strict or not; the query reports the rates in force.
TEST(AnyRate, ParametersTakeTheirRangeOnly) {
    for (int32_t strict : {0, 1}) {
        ResampleInstance *h = make({44100, 48000, 2, 2}, 3, 0);
        set(h, ZU_PARAM_STRICT, strict);
        for (int32_t rate : {1000, 768000, 37800, 44101, 192000}) {
            EXPECT_EQ(set(h, ZU_PARAM_IN_RATE_HZ, rate), RESAMPLE_OK);
            const int32_t other = rate < 768000 ? rate + 1 : rate - 1;
            EXPECT_EQ(set(h, ZU_PARAM_OUT_RATE_HZ, other), RESAMPLE_OK);
            EXPECT_EQ(query(h, ZU_PARAM_IN_RATE_HZ), rate);
            EXPECT_EQ(query(h, PARAM_IN_SAMPLE_RATE), rate);
            EXPECT_EQ(query(h, ZU_PARAM_OUT_RATE_HZ), other);
        }
        set(h, ZU_PARAM_IN_RATE_HZ, 22254);
        set(h, ZU_PARAM_OUT_RATE_HZ, 44100);
        for (int32_t rate : {999, 768001, 0, -44100, INT32_MAX}) {
            h->configured = 1;
            EXPECT_EQ(set(h, ZU_PARAM_IN_RATE_HZ, rate), RESAMPLE_ERR_INVALID_ARG) << rate;
            EXPECT_EQ(set(h, ZU_PARAM_OUT_RATE_HZ, rate), RESAMPLE_ERR_INVALID_ARG) << rate;
            EXPECT_EQ(h->inRate, 22254);
            EXPECT_EQ(h->outRate, 44100);
            EXPECT_EQ(h->configured, 1);
        }
        // The specified parameters keep to the table.
        EXPECT_EQ(set(h, PARAM_IN_SAMPLE_RATE, 37800), strict ? RESAMPLE_ERR_INVALID_ARG : RESAMPLE_OK);
        EXPECT_EQ(h->inRate, 22254);
        zuResampleUninit(h);
    }
}

// The table's qualities with a rate off the table: a clear error from GetOutputData and the
// drain, nothing written or consumed; quality 3 (or a table rate) then converts the frame.
TEST(AnyRate, OtherQualitiesRefuseRatesOffTheTable) {
    for (int32_t quality : {0, 1, 2}) {
        zutest::Converter c({44100, 48000, 2, 2, quality, 2});
        ASSERT_EQ(c.set(ZU_PARAM_OUT_RATE_HZ, 37800), RESAMPLE_OK);
        const std::vector<int16_t> in = noise(256 * 2 * 2 + 10, 5);
        CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                       static_cast<uint32_t>(in.size() * 2)};
        ASSERT_EQ(c.api.SetInputData(c.handle, &ib), RESAMPLE_OK);
        zutest::expect_refused_output(c, 1 << 14, ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH);
        GuardedOutput o(1 << 14);
        CodecBuffer ob = o.buffer();
        EXPECT_EQ(zuResampleDrain(c.handle, &ob, nullptr), ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH);
        EXPECT_TRUE(std::string(zuResampleErrorText(ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH)).find("quality 3") !=
                    std::string::npos);
        EXPECT_EQ(query(c.handle, ZU_QUERY_HELD_FRAMES), 0);
        EXPECT_EQ(query(c.handle, ZU_QUERY_STREAM_IN_FRAMES), 0);
        ASSERT_EQ(c.set(PARAM_QUALITY, 3), RESAMPLE_OK);
        const std::vector<int16_t> got = take_all(c.handle);
        ResampleInstance *fresh = make({44100, 37800, 2, 2}, 3, 0);
        EXPECT_EQ(got, run(fresh, in)) << quality;
        zuResampleUninit(fresh);
    }
}

// With the delay cut, a stream of N frames at any pair gives exactly round(N out / in)
// frames after the drain, as zuResampleOutputFrames says; without it the delay's more.
TEST(AnyRate, StreamLengthIsExact) {
    struct Case {
        Path path;
        std::vector<int64_t> lengths;
    };
    // 768 kHz to 1 kHz: the delay cut spans more than 64 frames of the drain's silence.
    const Case cases[] = {{{44100, 37800, 2, 2}, {1, 255, 256, 5001}},
                          {{48000, 44101, 1, 1}, {1, 1000}},
                          {{1000, 7999, 2, 2}, {1, 257}},
                          {{768000, 1000, 2, 1}, {1, 1000}},
                          {{22254, 96000, 1, 2}, {255, 5001}}};
    for (const auto &[p, lengths] : cases) {
        for (int64_t frames : lengths) {
            for (int32_t trim : {0, 1}) {
                ResampleInstance *h = make(p, 3, 0);
                set(h, ZU_PARAM_TRIM_DELAY, trim);
                int64_t m = 0;
                ASSERT_EQ(zuResampleOutputFrames(h, frames, &m), RESAMPLE_OK);
                EXPECT_EQ(m, (2 * frames * p.outRate + p.inRate) / (2 * p.inRate));
                const int64_t delay = query(h, ZU_QUERY_DELAY_FRAMES);
                const int64_t channels = query(h, ZU_QUERY_OUT_CHANNELS);
                std::vector<int16_t> out =
                    run(h, noise(static_cast<std::size_t>(frames * p.inChannels), 9));
                for (int guard = 0; guard < 1000; ++guard) {
                    GuardedOutput o(static_cast<std::size_t>(query(h, ZU_QUERY_OUTPUT_ROOM)));
                    CodecBuffer ob = o.buffer();
                    ASSERT_EQ(zuResampleDrain(h, &ob, nullptr), RESAMPLE_OK);
                    if (ob.length == 0) break;
                    out.insert(out.end(), o.samples(), o.samples() + ob.length / 2);
                }
                EXPECT_EQ(static_cast<int64_t>(out.size()), (m + (trim ? 0 : delay)) * channels)
                    << name(p) << " frames " << frames << " trim " << trim;
                zuResampleUninit(h);
            }
        }
    }
    // A day at 768 kHz counts without wrapping.
    ResampleInstance *h = make({768000, 44100, 2, 2}, 3, 0);
    int64_t m = 0;
    const int64_t day = int64_t{768000} * 86400;
    ASSERT_EQ(zuResampleOutputFrames(h, day, &m), RESAMPLE_OK);
    EXPECT_EQ(m, int64_t{44100} * 86400);
    zuResampleUninit(h);
}

// The room the query names holds the first two frames of every table pair and of awkward
// pairs, the first frame of a stream included (it also gives the outputs placed before the first
// input frame): frames offered exactly that room convert, with nothing written past it.
TEST(HighQuality, TheRoomAskedForHoldsEveryFrame) {
    std::vector<Path> paths;
    for (int32_t in : sampRateTab) {
        for (int32_t out : sampRateTab) paths.push_back({in, out, 5, 5});  // margin: one frame
    }
    for (const Path &p : {Path{44100, 37800, 1, 1}, Path{1000, 768000, 1, 7},
                          Path{768000, 1000, 8, 1}, Path{48000, 44101, 8, 7},
                          Path{11127, 8000, 1, 2}}) {
        paths.push_back(p);
    }
    for (const Path &p : paths) {
        ResampleInstance *h = make(p, 3, 0);
        const std::size_t frame = static_cast<std::size_t>(query(h, ZU_QUERY_FRAME_LENGTH));
        const std::vector<int16_t> out = run(h, noise(2 * frame * static_cast<std::size_t>(p.inChannels), 4));
        EXPECT_FALSE(out.empty() && p.outRate >= 8000) << name(p);
        zuResampleUninit(h);
    }
}

// 24- and 32-bit input reaches the converter at its width (left-justified, rounded to the
// converter's 16-bit history there), unmixed frames and doubled mono alike; the result is
// the converter's own 32-bit output narrowed to 16 bits. A stream whose width is set
// between frames (16-bit frames first) takes each frame at the width in force.
TEST(HighQuality, WideInputReachesTheConverter) {
    struct Stream {
        int32_t narrowFrames;  // 16-bit frames ahead of the wider ones
        int32_t width;
    };
    for (const auto [narrow_frames, width] : {Stream{0, 3}, Stream{0, 4}, Stream{2, 3}, Stream{2, 4}}) {
        for (const Path &p : {Path{48000, 44100, 2, 2}, Path{44100, 48000, 1, 2}, Path{8000, 44101, 6, 6}}) {
            const int32_t frame = p.inChannels == 1 ? 512 : 256;
            const auto frame_samples = static_cast<std::size_t>(frame * p.inChannels);
            const std::size_t samples = 4 * frame_samples;
            const std::size_t narrow = static_cast<std::size_t>(narrow_frames) * frame_samples;
            const std::vector<uint8_t> first = zutest::random_pcm(narrow, 2, 18);
            const std::vector<uint8_t> bytes = zutest::random_pcm(samples - narrow, width, 17);
            ResampleInstance *h = make(p, 3, 0);
            std::vector<int16_t> got;
            if (narrow > 0) {
                set(h, PARAM_IN_SAMPLE_BYTES, 2);
                CodecBuffer ib{const_cast<uint8_t *>(first.data()), static_cast<uint32_t>(first.size())};
                ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
                got = take_all(h);
            }
            set(h, PARAM_IN_SAMPLE_BYTES, width);
            CodecBuffer ib{const_cast<uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())};
            ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
            const std::vector<int16_t> rest = take_all(h);
            got.insert(got.end(), rest.begin(), rest.end());
            zuResampleUninit(h);

            const int32_t channels = p.inChannels == 1 ? 2 : p.inChannels;
            std::vector<int32_t> in;
            const auto left_justified = [&](const uint8_t *b, int32_t w) {
                int32_t x = 0;
                for (int32_t k = 0; k < w; ++k) x |= int32_t{b[k]} << (8 * k + 32 - 8 * w);
                in.insert(in.end(), p.inChannels == 1 ? 2 : 1, x);
            };
            for (std::size_t i = 0; i < narrow; ++i) left_justified(&first[i * 2], 2);
            for (std::size_t i = 0; i < samples - narrow; ++i) left_justified(&bytes[i * width], width);
            zu::hifi::Settings s;
            s.inRate = p.inRate;
            s.outRate = p.outRate;
            s.channels = channels;
            cmnMemFillPointer(0);
            zu::hifi::Engine *e = zu::hifi::create(&g_memOP, s, nullptr);
            ASSERT_NE(e, nullptr);
            std::vector<int16_t> want;
            for (int32_t f = 0; f < 4 * frame; f += frame) {
                std::vector<int32_t> o(static_cast<std::size_t>(zu::hifi::max_outputs(e) * channels));
                const int32_t n = zu::hifi::process(e, in.data() + static_cast<std::ptrdiff_t>(f) * channels,
                                                    frame, o.data(), zu::hifi::max_outputs(e));
                for (int32_t i = 0; i < n * channels; ++i) want.push_back(static_cast<int16_t>(o[static_cast<std::size_t>(i)] >> 16));
            }
            zu::hifi::destroy(e);
            EXPECT_EQ(got, want) << name(p) << " width " << width << " after " << narrow_frames;
        }
    }
}
