// The rate core: dispatch, the down-sampler and the smoothing step, block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "rate/plan.h"
#include "support/reference.h"
#include "support/test_support.h"

namespace {

using zutest::CountingTable;

constexpr int16_t kGuardSample = 0x5A5A;
constexpr int32_t kGuard = 64;

// One instance, configured by hand, from a counting memory table (only one such table may
// be live at a time) or from the default one.
class Engine {
public:
    explicit Engine(bool counting = true) {
        if (!counting) {
            init_ok = zuResampleInit(&inst, 0, nullptr) == RESAMPLE_OK;
            return;
        }
        table_ = std::make_unique<CountingTable>();
        const InitUserData user = table_->user();
        init_ok = zuResampleInit(&inst, 0, &user) == RESAMPLE_OK;
    }
    ~Engine() {
        zuResampleUninit(inst);
        if (table_) {
            EXPECT_EQ(table_->live(), 0) << "every block went back";
            EXPECT_FALSE(table_->bad_free());
        }
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void configure(int32_t in, int32_t out, int32_t quality, int32_t channels) {
        inst->inRate = in;
        inst->outRate = out;
        inst->quality = quality;
        inst->inChannels = channels;
        inst->outChannels = channels;
        InitResample(inst);
    }
    FirFilter &fir() { return *inst->filter; }
    CountingTable &table() { return *table_; }

    ResampleInstance *inst = nullptr;
    bool init_ok = false;

private:
    std::unique_ptr<CountingTable> table_;
};

// A seeded full-scale stream of interleaved frames; frames before the start are silent,
// as the history is after Init.
struct Stream {
    Stream(int32_t frames, int32_t channels, uint32_t seed) : C(channels) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(-32768, 32767);
        x.resize(static_cast<std::size_t>(frames * channels));
        for (auto &s : x) s = static_cast<int16_t>(d(rng));
    }
    int32_t at(int64_t frame, int32_t c) const {
        return frame < 0 ? 0 : x[static_cast<std::size_t>(frame * C + c)];
    }
    // Frames [first, first + count) copied into a buffer followed by guard samples.
    std::vector<int16_t> block(int64_t first, int32_t count) const {
        std::vector<int16_t> b(static_cast<std::size_t>(count * C + kGuard), kGuardSample);
        std::copy_n(x.begin() + first * C, count * C, b.begin());
        return b;
    }
    int32_t C;
    std::vector<int16_t> x;
};

// The low-pass at global frame g of a stream, written out tap by tap: each pair rounded
// once from its 64-bit product, the terms added with 32-bit wrap-around, then saturated.
int16_t reference_fir(const FirFilter &f, const Stream &s, int64_t g, int32_t c) {
    return zuref::clamp16(zuref::symmetric_fir(f.coeffs, f.length / 2,
                                               [&](int32_t k) { return s.at(g + k, c); }));
}

bool guard_intact(const std::vector<int16_t> &buf, std::size_t used) {
    for (std::size_t i = used; i < buf.size(); ++i) {
        if (buf[i] != kGuardSample) return false;
    }
    return true;
}

// ---- Down-sampling -----------------------------------------------------------------------

struct DownResult {
    std::vector<int32_t> frames, filterPos, histFrames;
};

// Runs a stream through RateCore in blocks of the given sizes (cycled) and checks every
// output sample, the carried position and the kept history against a reference that
// walks the output instants over the whole stream.
DownResult run_down(Engine &e, const Stream &s, const std::vector<int32_t> &blocks,
                    int32_t count) {
    DownResult r;
    const int32_t C = s.C;
    const int32_t half = e.inst->filterLength / 2;
    const int64_t step_q20 = e.inst->inPerOut;
    int64_t start = 0;     // global frame of the block start
    int64_t ref_pos = 0;   // the reference's first position, relative to the block
    for (int32_t b = 0; b < count; ++b) {
        const int32_t F = blocks[static_cast<std::size_t>(b) % blocks.size()];
        SCOPED_TRACE(testing::Message() << "block " << b << " of " << F << " frames");
        std::vector<int16_t> out(static_cast<std::size_t>((F + 2) * C + kGuard), kGuardSample);
        const std::vector<int16_t> in = s.block(start, F);
        const int32_t got = RateCore(e.inst, in.data(), F, C, out.data());

        int32_t want = 0;
        int64_t pos = ref_pos;
        while (pos < F - half) {
            for (int32_t c = 0; c < C; ++c) {
                const int16_t w = reference_fir(e.fir(), s, start + pos, c);
                if (out[static_cast<std::size_t>(want * C + c)] != w) {
                    ADD_FAILURE() << "output " << want << " channel " << c << " at frame "
                                  << start + pos;
                    return r;
                }
            }
            ++want;
            pos = ref_pos + ((want * step_q20 + (1 << 19)) >> 20);
        }
        EXPECT_EQ(got, want);
        EXPECT_TRUE(guard_intact(out, static_cast<std::size_t>(got * C)));
        ref_pos = pos - F;
        EXPECT_EQ(e.inst->filterPos, ref_pos);
        // The history holds the frames from half a filter before the next position on.
        const int32_t held = e.fir().histCount;
        EXPECT_EQ(held, (half - ref_pos) * C);
        for (int32_t i = 0; i < held; ++i) {
            const int64_t frame = start + F + ref_pos - half + i / C;
            if (e.fir().histBuf[i] != s.at(frame, i % C)) {
                ADD_FAILURE() << "history sample " << i;
                break;
            }
        }
        r.frames.push_back(got);
        r.filterPos.push_back(e.inst->filterPos);
        r.histFrames.push_back(held / C);
        start += F;
    }
    return r;
}

TEST(DownSampler, FortyEightToFortyFourStereo) {
    Engine e;
    ASSERT_TRUE(e.init_ok);
    e.configure(48000, 44100, 1, 2);
    ASSERT_EQ(e.inst->filterLength, 7);
    const Stream s(256 * 6, 2, 11);
    const DownResult r = run_down(e, s, {256}, 6);
    EXPECT_EQ(r.frames, (std::vector<int32_t>{232, 235, 235, 235, 235, 235}));
    EXPECT_EQ(r.filterPos, std::vector<int32_t>(6, -3));
    EXPECT_EQ(r.histFrames, std::vector<int32_t>(6, 6));
}

TEST(DownSampler, OneNinetyTwoToEightThousand) {
    for (const int32_t C : {1, 2}) {
        Engine e;
        ASSERT_TRUE(e.init_ok);
        e.configure(192000, 8000, 0, C);
        ASSERT_EQ(e.inst->filterLength, 31);
        const Stream s(256 * 6, C, 12);
        const DownResult r = run_down(e, s, {256}, 6);
        EXPECT_EQ(r.frames, (std::vector<int32_t>{11, 10, 11, 11, 10, 11}));
        EXPECT_EQ(r.filterPos, (std::vector<int32_t>{8, -8, 0, 8, -8, 0}));
        EXPECT_EQ(r.histFrames, (std::vector<int32_t>{7, 23, 15, 7, 23, 15}));
    }
}

// Every down-sampling pair the converter is configured for (inputs after the pre-up-
// sampling ladder), every quality, in blocks of the pipeline's sizes.
TEST(DownSampler, EveryPairAgainstReference) {
    const int32_t inputs[] = {192000, 176400, 96000, 88200, 64000, 48000, 44100, 22050, 11025};
    const uint32_t seed = 0xC0FFEE;
    std::printf("seed %u\n", seed);
    const Stream stereo(256 + 512 + 1024 + 2048 + 4096, 2, seed);
    for (const int32_t in : inputs) {
        for (const int32_t out : sampRateTab) {
            if (out >= in) continue;
            for (int32_t q = 0; q < 3; ++q) {
                SCOPED_TRACE(testing::Message() << in << " -> " << out << " q" << q);
                Engine e;
                ASSERT_TRUE(e.init_ok);
                e.configure(in, out, q, 2);
                run_down(e, stereo, {4096, 256, 2048, 512, 1024}, 5);
                EXPECT_EQ(e.inst->smoothCap, 0);
            }
        }
    }
}

TEST(DownSampler, ManyChannelsAndShortBlocks) {
    const uint32_t seed = 424242;
    std::printf("seed %u\n", seed);
    for (const int32_t C : {1, 3, 8}) {
        const Stream s(6000, C, seed + static_cast<uint32_t>(C));
        for (const auto &[in, out, q] : {std::tuple{192000, 8000, 2}, std::tuple{48000, 44100, 2},
                                         std::tuple{88200, 22050, 1}, std::tuple{64000, 11025, 0}}) {
            SCOPED_TRACE(testing::Message() << in << " -> " << out << " q" << q << " C=" << C);
            Engine e;
            ASSERT_TRUE(e.init_ok);
            e.configure(in, out, q, C);
            // Blocks shorter than the filter keep part of the old history.
            run_down(e, s, {1, 7, 100, 2, 255, 256, 257, 31, 512}, 18);
        }
    }
}

TEST(DownSampler, SaturatesFilterResults) {
    for (const int16_t sample : {int16_t{20000}, int16_t{-20000}}) {
        Engine e;
        ASSERT_TRUE(e.init_ok);
        e.configure(48000, 44100, 1, 1);
        // A gain of two: the centre and its two neighbours at 1.0, 0.5 and 0.5.
        int32_t *c = e.fir().coeffs;
        for (int32_t i = 0; i < 7; ++i) c[i] = 0;
        c[3] = 1 << 30;
        c[2] = c[4] = 1 << 29;
        std::vector<int16_t> in(256, sample), out(256 + kGuard, kGuardSample);
        e.fir().histCount = 3;
        for (int32_t i = 0; i < 3; ++i) e.fir().histBuf[i] = sample;
        const int32_t n = RateCore(e.inst, in.data(), 256, 1, out.data());
        ASSERT_EQ(n, 232);
        EXPECT_EQ(FilterProcess(&e.fir(), in.data(), 10, 0, 1), sample * 2);
        for (int32_t j = 0; j < n; ++j) {
            ASSERT_EQ(out[static_cast<std::size_t>(j)], sample > 0 ? 32767 : -32768) << j;
        }
    }
}

TEST(DownSampler, RestartsAHistoryThatCannotServeTheBlock) {
    // Four channels against a history kept for two: the first windows would reach before
    // histBuf. The converter starts again from silence instead.
    Engine e;
    ASSERT_TRUE(e.init_ok);
    e.configure(48000, 44100, 1, 2);
    ASSERT_EQ(e.fir().histCount, 6);
    const Stream s(256, 4, 5);
    const DownResult r = run_down(e, s, {256}, 1);
    EXPECT_EQ(r.frames, std::vector<int32_t>{232});
}

// ---- Smoothing ---------------------------------------------------------------------------

// Feeds up-sampled blocks of the given sizes to the smoothing step and checks that the
// frames it returns, put together, are the low-pass of the whole stream (delayed by half).
void run_smooth(Engine &e, const Stream &s, const std::vector<int32_t> &blocks) {
    const int32_t C = s.C;
    int64_t start = 0, produced = 0;
    for (const int32_t n : blocks) {
        std::vector<int16_t> buf = s.block(start, n);
        const int32_t got = SmoothFilterProcess(e.inst, n, C, buf.data());
        ASSERT_GE(got, 0);
        ASSERT_GE(e.inst->smoothCap, C * (n + 128));
        for (int32_t t = 0; t < got; ++t) {
            for (int32_t c = 0; c < C; ++c) {
                ASSERT_EQ(buf[static_cast<std::size_t>(t * C + c)],
                          reference_fir(e.fir(), s, produced + t, c))
                    << "block of " << n << ", frame " << t << " channel " << c;
            }
        }
        EXPECT_TRUE(guard_intact(buf, static_cast<std::size_t>(n * C)));
        produced += got;
        start += n;
        const int32_t half = e.inst->filterLength / 2;
        EXPECT_EQ(produced, start - half);
        EXPECT_EQ(e.inst->filterPos, -half);
        EXPECT_EQ(e.fir().histCount, 2 * half * C);
    }
}

TEST(Smoothing, FirstBlockDelaysByHalfAFilter) {
    Engine e;
    ASSERT_TRUE(e.init_ok);
    e.configure(44100, 48000, 2, 2);
    ASSERT_EQ(e.inst->filterLength, 15);
    const Stream s(279 * 3, 2, 3);
    std::vector<int16_t> buf = s.block(0, 279);
    EXPECT_EQ(SmoothFilterProcess(e.inst, 279, 2, buf.data()), 272);
    EXPECT_EQ(e.inst->filterPos, -7);
    EXPECT_EQ(e.fir().histCount, 28);
    EXPECT_EQ(e.inst->smoothCap, 814);
    ASSERT_FALSE(e.table().sizes().empty());
    EXPECT_EQ(e.table().sizes().back(), 1628u);

    const int allocs = e.table().allocs();
    for (const int32_t n : {279, 200, 279}) {
        buf = s.block(0, n);
        EXPECT_EQ(SmoothFilterProcess(e.inst, n, 2, buf.data()), n);
        EXPECT_EQ(e.inst->filterPos, -7);
    }
    EXPECT_EQ(e.table().allocs(), allocs) << "blocks up to 279 frames reuse the buffer";
    buf = s.block(0, 300);
    EXPECT_EQ(SmoothFilterProcess(e.inst, 300, 2, buf.data()), 300);
    EXPECT_EQ(e.inst->smoothCap, 2 * (300 + 128));
    EXPECT_EQ(e.table().allocs(), allocs + 1);
    EXPECT_EQ(e.table().frees(), 1) << "the smaller buffer went back";
}

TEST(Smoothing, WholeStreamInBlocks) {
    const uint32_t seed = 9001;
    std::printf("seed %u\n", seed);
    const struct { int32_t in, out; } pairs[] = {{44100, 48000}, {48000, 96000},
                                                 {48000, 192000}, {11025, 176400}};
    for (const auto &p : pairs) {
        for (const int32_t C : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out << " C=" << C);
            Engine e;
            ASSERT_TRUE(e.init_ok);
            e.configure(p.in, p.out, 2, C);
            const Stream s(9000, C, seed + static_cast<uint32_t>(C));
            run_smooth(e, s, {558, 279, 512, 1024, 3, 1, 200, 2048, 1000});
        }
    }
}

TEST(Smoothing, FailedBufferLeavesEverythingAsItWas) {
    Engine e;
    ASSERT_TRUE(e.init_ok);
    e.configure(44100, 48000, 2, 2);
    const Stream s(2000, 2, 17);
    std::vector<int16_t> buf = s.block(0, 100);
    ASSERT_EQ(SmoothFilterProcess(e.inst, 100, 2, buf.data()), 93);
    ASSERT_EQ(e.inst->smoothCap, 2 * 228);

    // A bigger block needs a bigger buffer, which cannot be had.
    const int32_t pos = e.inst->filterPos, count = e.fir().histCount;
    const std::vector<int16_t> hist(e.fir().histBuf, e.fir().histBuf + ZU_FIR_HIST_SAMPLES);
    std::vector<int16_t> big = s.block(100, 279);
    const std::vector<int16_t> before = big;
    e.table().fail_all();
    EXPECT_EQ(SmoothFilterProcess(e.inst, 279, 2, big.data()), -1);
    EXPECT_EQ(e.inst->filterPos, pos);
    EXPECT_EQ(e.fir().histCount, count);
    EXPECT_TRUE(std::equal(hist.begin(), hist.end(), e.fir().histBuf));
    EXPECT_EQ(big, before) << "the up-sampled frames stay as they were";
    EXPECT_EQ(e.inst->smoothBuf, nullptr);
    EXPECT_EQ(e.inst->smoothCap, 0) << "the old buffer went back, no new one came";
    EXPECT_EQ(e.table().frees(), 1);

    // Once memory is back, the same block continues the stream as if nothing had failed.
    e.table().succeed_again();
    EXPECT_EQ(SmoothFilterProcess(e.inst, 279, 2, big.data()), 279);
    EXPECT_EQ(e.inst->smoothCap, 814);
    for (int32_t i = 0; i < 279 * 2; ++i) {
        ASSERT_EQ(big[static_cast<std::size_t>(i)], reference_fir(e.fir(), s, 93 + i / 2, i % 2))
            << i;
    }
}

TEST(Smoothing, FailedFirstBufferReturnsMinusOne) {
    Engine e;
    ASSERT_TRUE(e.init_ok);
    e.configure(48000, 96000, 2, 2);
    const std::vector<int16_t> in(256 * 2, 1000);
    std::vector<int16_t> out(512 * 2, 0);
    e.table().fail_all();
    EXPECT_EQ(RateCore(e.inst, in.data(), 256, 2, out.data()), -1);
    EXPECT_EQ(e.inst->filterPos, 0);
    EXPECT_EQ(e.fir().histCount, 2 * 31);
    EXPECT_EQ(e.inst->smoothCap, 0);
}

// ---- Dispatch ----------------------------------------------------------------------------

using UpSampler = int32_t (*)(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *);

TEST(RateCoreDispatch, EachModeAndQualityCallsItsUpSampler) {
    const struct {
        int32_t in, out, quality;
        UpSampler fn;
    } cases[] = {
        {44100, 48000, 0, &RateUpLow},     {44100, 48000, 1, &RateUpNormHigh},
        {44100, 48000, 2, &RateUpNormHigh}, {48000, 96000, 0, &RateUp2x},
        {48000, 96000, 1, &RateUpNormHighMulti}, {48000, 96000, 2, &RateUpNormHighMulti},
        {64000, 192000, 0, &RateUpLowMulti}, {64000, 192000, 1, &RateUpNormHighMulti},
        {64000, 192000, 2, &RateUpNormHighMulti},
    };
    const Stream s(256 * 3, 2, 23);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " q" << c.quality);
        Engine core, direct(false);
        ASSERT_TRUE(core.init_ok && direct.init_ok);
        core.configure(c.in, c.out, c.quality, 2);
        direct.configure(c.in, c.out, c.quality, 2);
        for (int32_t b = 0; b < 3; ++b) {
            const std::vector<int16_t> in = s.block(b * 256, 256);
            std::vector<int16_t> got(256 * 4 * 2 + kGuard, kGuardSample), want = got;
            const int32_t n = RateCore(core.inst, in.data(), 256, 2, got.data());
            int32_t m = c.fn(direct.inst, in.data(), 256, 2, want.data());
            if (c.quality == 2) m = SmoothFilterProcess(direct.inst, m, 2, want.data());
            ASSERT_GT(n, 0);
            EXPECT_EQ(n, m);
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(core.inst->smoothCap == 0, c.quality != 2) << "only quality 2 smooths";
    }
}

TEST(RateCoreDispatch, SmoothedFortyFourToFortyEight) {
    Engine e;
    ASSERT_TRUE(e.init_ok);
    e.configure(44100, 48000, 2, 2);
    const Stream s(256 * 4, 2, 29);
    std::vector<int32_t> frames;
    for (int32_t b = 0; b < 4; ++b) {
        const std::vector<int16_t> in = s.block(b * 256, 256);
        std::vector<int16_t> out(300 * 2 + kGuard, kGuardSample);
        frames.push_back(RateCore(e.inst, in.data(), 256, 2, out.data()));
        EXPECT_EQ(e.inst->filterPos, -7);
        EXPECT_EQ(e.inst->smoothCap, 814);
        EXPECT_TRUE(guard_intact(out, 279 * 2));
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{272, 279, 279, 279}));
}

TEST(RateCoreDispatch, NothingForEqualRatesOrUnknownModes) {
    Engine e;
    ASSERT_TRUE(e.init_ok);
    e.configure(48000, 48000, 1, 2);
    std::vector<int16_t> in(512, 7), out(512 + kGuard, kGuardSample);
    EXPECT_EQ(RateCore(e.inst, in.data(), 256, 2, out.data()), 0);
    e.inst->rateMode = 4;
    EXPECT_EQ(RateCore(e.inst, in.data(), 256, 2, out.data()), 0);
    e.configure(48000, 44100, 1, 2);
    EXPECT_EQ(RateCore(e.inst, in.data(), 256, 9, out.data()), 0) << "more channels than kept";
    EXPECT_TRUE(guard_intact(out, 0));
}

// ---- The plan -----------------------------------------------------------------------------

// A host's output may begin at an odd address; the rate converter writes its frames (and
// the smoothing step reads them back) there directly. Every path gives the bytes it gives
// at an even address, and under UndefinedBehaviorSanitizer no access is misaligned. Both
// timings, every quality and mode, one and two channels (the vector forms) and three.
TEST(RatePlan, OddOutputAddressGivesTheSameBytes) {
    const struct {
        int32_t in, out;
    } pairs[] = {{44100, 48000}, {48000, 96000}, {32000, 96000}, {48000, 44100}, {96000, 48000}};
    constexpr int32_t kFrames = 256, kBlocks = 3, kRoom = kFrames * 3 * 3 + kGuard;
    for (const auto &pair : pairs) {
        for (int32_t timing : {0, 1}) {
            for (int32_t quality : {0, 1, 2}) {
                for (int32_t channels : {1, 2, 3}) {
                    SCOPED_TRACE(testing::Message() << pair.in << " -> " << pair.out << " q"
                                                    << quality << " timing " << timing << ", "
                                                    << channels << " ch");
                    const Stream s(kFrames * kBlocks, channels, 31);
                    Engine even(false), odd(false);
                    ASSERT_TRUE(even.init_ok && odd.init_ok);
                    for (Engine *e : {&even, &odd}) {
                        e->inst->continuousTiming = timing;
                        e->configure(pair.in, pair.out, quality, channels);
                    }
                    std::vector<int16_t> want(kRoom);
                    std::vector<uint8_t> bytes(2 * kRoom + 1);
                    auto *at_odd = reinterpret_cast<int16_t *>(bytes.data() + 1);
                    for (int32_t b = 0; b < kBlocks; ++b) {
                        const std::vector<int16_t> in = s.block(b * kFrames, kFrames);
                        const int32_t n = RateCore(even.inst, in.data(), kFrames, channels, want.data());
                        ASSERT_GT(n, 0);
                        ASSERT_EQ(RateCore(odd.inst, in.data(), kFrames, channels, at_odd), n);
                        const auto *written = reinterpret_cast<const uint8_t *>(want.data());
                        const std::size_t count = static_cast<std::size_t>(n * channels) * 2;
                        ASSERT_TRUE(std::equal(written, written + count, bytes.data() + 1)) << "block " << b;
                    }
                }
            }
        }
    }
}

// RateCore follows the record's fields: a host that changes them by hand after the
// configuration gets what a configuration for them gives, not what the stored plan holds.
TEST(RatePlan, FieldsChangedByHandChooseTheirOwnStages) {
    const Stream s(256 * 2, 2, 37);
    Engine by_hand(false), configured(false);
    ASSERT_TRUE(by_hand.init_ok && configured.init_ok);
    by_hand.configure(44100, 48000, 1, 2);
    configured.configure(44100, 48000, 0, 2);
    by_hand.inst->quality = 0;  // linear now, with the library's own interpolation
    by_hand.inst->interpolate = &LinerInterpolation;
    for (int32_t b = 0; b < 2; ++b) {
        const std::vector<int16_t> in = s.block(b * 256, 256);
        std::vector<int16_t> got(300 * 2, kGuardSample), want = got;
        const int32_t n = RateCore(by_hand.inst, in.data(), 256, 2, got.data());
        EXPECT_EQ(n, RateCore(configured.inst, in.data(), 256, 2, want.data()));
        EXPECT_EQ(got, want) << "block " << b;
    }
    by_hand.inst->quality = 5;  // no engine serves it
    std::vector<int16_t> in = s.block(0, 256), out(300 * 2, kGuardSample);
    EXPECT_EQ(RateCore(by_hand.inst, in.data(), 256, 2, out.data()), 0);
    EXPECT_TRUE(guard_intact(out, 0));
}

// The engine's bound of frames per block holds for every block of every path, blocks of
// any length: a caller may size an output by it (nothing is written past it).
TEST(RatePlan, BlocksStayWithinTheEnginesBound) {
    const int32_t rates[][2] = {{44100, 48000}, {48000, 96000}, {32000, 96000}, {8000, 44100},
                                {48000, 44100}, {96000, 48000}, {48000, 8000}};
    for (const auto &r : rates) {
        for (int32_t timing : {0, 1}) {
            for (int32_t quality : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << r[0] << " -> " << r[1] << " q" << quality
                                                << " timing " << timing);
                Engine e(false);
                ASSERT_TRUE(e.init_ok);
                e.inst->continuousTiming = timing;
                e.configure(r[0], r[1], quality, 2);
                const zu::rate::Plan *plan = zu::rate::stored_plan(e.inst);
                ASSERT_NE(plan, nullptr);
                const Stream s(4096, 2, 41);
                int32_t at = 0;
                for (int32_t frames : {256, 3, 1000, 17, 512, 2000}) {
                    const std::vector<int16_t> in = s.block(at, frames);
                    at += frames;
                    const int64_t bound = plan->engine->max_frames(e.inst, frames);
                    std::vector<int16_t> out(static_cast<std::size_t>(2 * bound + 2 * kGuard), kGuardSample);
                    const int32_t n = RateCore(e.inst, in.data(), frames, 2, out.data());
                    EXPECT_LE(n, bound) << frames << " frames";
                    // Quality 2 smooths in place: the up-sampled frames may exceed the
                    // result, never the bound.
                    EXPECT_TRUE(guard_intact(out, static_cast<std::size_t>(2 * bound))) << frames;
                }
            }
        }
    }
}

// A host that drives the up-samplers with a record of its own, never configured and with
// no FIR, still gets RateCore's conversion (the plan is chosen from the fields).
TEST(RatePlan, RecordMadeByHandWithoutAFilterUpSamples) {
    auto record = std::make_unique<ResampleInstance>();
    auto direct = std::make_unique<ResampleInstance>();
    for (ResampleInstance *r : {record.get(), direct.get()}) {
        r->quality = 0;
        r->rateMode = ZU_RATE_FRACTIONAL;
        r->inPerOut = (441 << 20) / 480;
        r->phase = 1024;
    }
    const Stream s(256, 2, 43);
    const std::vector<int16_t> in = s.block(0, 256);
    std::vector<int16_t> got(300 * 2, kGuardSample), want = got;
    const int32_t n = RateCore(record.get(), in.data(), 256, 2, got.data());
    EXPECT_GT(n, 0);
    EXPECT_EQ(n, RateUpLow(direct.get(), in.data(), 256, 2, want.data()));
    EXPECT_EQ(got, want);
}

}  // namespace
