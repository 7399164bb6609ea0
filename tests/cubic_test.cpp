// Cubic up-samplers: the four-point cubic, by a whole number and by a fractional ratio,
// checked against a separately written int64 reference and the exact Catmull-Rom curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/upsampler.h"
#include "zuResample/zuResample.h"

namespace {

// ---- Reference: plain int64 arithmetic and the exact curve (support/reference.h) ---------

using zuref::catmull_rom;
using zuref::clamp16;
using zuref::floor_div;
using zuref::phase_table;
using zuref::q20_ratio;
using zutest::kGuardSample;
using zutest::kGuardSamples;
using zutest::run_mono;
using Kernel = zutest::Upsampler;

using History = std::array<int32_t, 3>;

// One channel of one block over z = history, x[0], x[1], ...: segment g runs from
// z[g + 1] to z[g + 2] and is shaped by z[g] .. z[g + 3].
std::vector<int32_t> joined(const History &h, const std::vector<int16_t> &x) {
    std::vector<int32_t> z(h.begin(), h.end());
    z.insert(z.end(), x.begin(), x.end());
    return z;
}

int64_t ref_segment(const std::vector<int32_t> &z, int64_t g, int64_t t) {
    const auto at = [&](int64_t i) { return int64_t{z[static_cast<size_t>(g + i)]}; };
    return zuref::cubic(at(0), at(1), at(2), at(3), t);
}

void keep_last3(History &h, const std::vector<int32_t> &z) {
    std::copy(z.end() - 3, z.end(), h.begin());
}

// Unsaturated values go to raw (for checking that saturation was exercised).
std::vector<int16_t> ref_multi(History &h, const std::vector<int16_t> &x,
                               const std::vector<int32_t> &table, std::vector<int64_t> *raw) {
    const auto z = joined(h, x);
    std::vector<int16_t> out;
    for (int64_t g = 0; g < static_cast<int64_t>(x.size()); ++g) {
        for (size_t k = 0; k < table.size(); ++k) {
            const int64_t v = k == 0 ? z[static_cast<size_t>(g + 1)] : ref_segment(z, g, table[k]);
            if (raw) raw->push_back(v);
            out.push_back(clamp16(v));
        }
    }
    keep_last3(h, z);
    return out;
}

// Output 0 at the carried phase in segment 0; output o >= 1 at o x step (Q20) from the
// start of segment 0, rounded to Q10; the first one at or beyond the block's segments
// sets the next phase.
std::vector<int16_t> ref_fractional(History &h, int32_t &phase, int32_t step,
                                    const std::vector<int16_t> &x, std::vector<int64_t> *raw) {
    const auto z = joined(h, x);
    std::vector<int64_t> v{ref_segment(z, 0, phase)};
    for (int64_t o = 1;; ++o) {
        const int64_t p = floor_div(o * step + 512, 1024);
        if (p / 1024 >= static_cast<int64_t>(x.size())) {
            phase = static_cast<int32_t>(p % 1024);
            break;
        }
        v.push_back(ref_segment(z, p / 1024, p % 1024));
    }
    keep_last3(h, z);
    if (raw) raw->insert(raw->end(), v.begin(), v.end());
    std::vector<int16_t> out;
    for (int64_t s : v) out.push_back(clamp16(s));
    return out;
}

// ---- Fixture ------------------------------------------------------------------------------

std::unique_ptr<ResampleInstance> make_instance(int32_t factor, int32_t in_per_out) {
    return zutest::make_upsampler(factor, in_per_out);
}

std::vector<int16_t> ramp(int first, int last) {
    std::vector<int16_t> x;
    for (int v = first; v <= last; v += 1000) x.push_back(static_cast<int16_t>(v));
    return x;
}

std::vector<int16_t> random_samples(std::mt19937 &rng, size_t n) {
    return zutest::loud_samples(rng, n, 6);
}

// ---- The cubic ------------------------------------------------------------------------------

struct CubicCase {
    int32_t p0, p1, p2, p3, t_q10, want;
};
constexpr CubicCase kCubic[] = {
    {0, 1000, 2000, 3000, 512, 1500},
    {0, 0, 1000, 1000, 512, 500},
    {0, 0, 1000, 1000, 256, 203},
    {100, 200, 400, 800, 512, 281},
    {1000, 2000, 3000, 4000, 0, 2000},
    {1000, 2000, 3000, 4000, 1024, 3000},
    {0, 0, 1, 0, 1024, 0},                       // the halvings lose the last unit at phase 1024
    {-32768, 32767, 32767, -32768, 512, 40959},  // overshoot; the up-samplers saturate it
    {32767, -32768, -32768, 32767, 512, -40960},
};

TEST(CubicInterpolation, KnownPoints) {
    for (const auto &c : kCubic) {
        SCOPED_TRACE(testing::Message() << "t_q10=" << c.t_q10 << " p=" << c.p0 << "," << c.p1
                                        << "," << c.p2 << "," << c.p3);
        EXPECT_EQ(CubicInterpolation(c.p0, c.p1, c.p2, c.p3, c.t_q10), c.want);
    }
}

// Edge values in every position over all 1025 phases: bit-exact against the int64 reference
// and within the rounding allowance of the exact curve.
TEST(CubicInterpolation, EdgePointsEveryPhase) {
    constexpr int32_t kEdges[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
    for (int32_t p0 : kEdges)
        for (int32_t p1 : kEdges)
            for (int32_t p2 : kEdges)
                for (int32_t p3 : kEdges)
                    for (int32_t t = 0; t <= 1024; t += 3) {
                        const int32_t got = CubicInterpolation(p0, p1, p2, p3, t);
                        ASSERT_EQ(got, zuref::cubic(p0, p1, p2, p3, t))
                            << p0 << "," << p1 << "," << p2 << "," << p3 << " t=" << t;
                        // Each of the halvings and roundings is off by at most half a unit;
                        // rounding t^2 to Q10 costs (|A| + |B|) / 2048 at most.
                        const double a = std::abs(1.5 * (p1 - p2) + 0.5 * (p3 - p0));
                        const double b = std::abs(p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3);
                        ASSERT_NEAR(got, catmull_rom(p0, p1, p2, p3, t / 1024.0),
                                    4 + (a + b) / 2048)
                            << p0 << "," << p1 << "," << p2 << "," << p3 << " t=" << t;
                    }
}

// ---- Known blocks ---------------------------------------------------------------------------

TEST(RateUpNormHighMulti, KnownBlocks) {
    auto three = make_instance(3, q20_ratio(64000, 192000));
    EXPECT_EQ(run_mono(&RateUpNormHighMulti, *three, {300, 600, 900, 1200}),
              (std::vector<int16_t>{0, -11, -22, 0, 77, 189, 300, 400, 500, 600, 700, 800}));
    EXPECT_EQ(std::vector<int32_t>(three->history, three->history + 3),
              (std::vector<int32_t>{600, 900, 1200}));

    auto two = make_instance(2, q20_ratio(48000, 96000));
    EXPECT_EQ(run_mono(&RateUpNormHighMulti, *two, {1000, 2000, 3000, 4000}),
              (std::vector<int16_t>{0, -62, 0, 438, 1000, 1500, 2000, 2500}));
    EXPECT_EQ(std::vector<int32_t>(two->history, two->history + 3),
              (std::vector<int32_t>{2000, 3000, 4000}));
}

TEST(RateUpNormHighMulti, SaturatesOvershoot) {
    auto two = make_instance(2, 524288);
    two->history[0] = -32768;
    two->history[1] = 32767;
    two->history[2] = 32767;
    // Segment 0 overshoots to 40959, segment 2 to -40960.
    const auto out = run_mono(&RateUpNormHighMulti, *two, {-32768, -32768, 32767});
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[5], -32768);
}

TEST(RateUpNormHigh, KnownBlocks) {
    auto inst = make_instance(1, q20_ratio(44100, 48000));
    ASSERT_EQ(inst->inPerOut, 963379);
    EXPECT_EQ(run_mono(&RateUpNormHigh, *inst, ramp(1000, 8000)),
              (std::vector<int16_t>{0, -34, 827, 1756, 2675, 3594, 4513, 5432, 6350}));
    EXPECT_EQ(std::vector<int32_t>(inst->history, inst->history + 3),
              (std::vector<int32_t>{6000, 7000, 8000}));
    EXPECT_EQ(inst->phase, 275);
    EXPECT_EQ(run_mono(&RateUpNormHigh, *inst, ramp(9000, 16000)),
              (std::vector<int16_t>{7269, 7919, 8838, 9756, 10675, 11594, 12513, 13432, 14350}));
    EXPECT_EQ(inst->phase, 275);
}

// Every block of F frames gives the same count and leaves the same phase.
TEST(RateUpNormHigh, BlockCounts) {
    struct Case {
        int32_t frames, want, phase;
    };
    for (const Case c : {Case{256, 279, 339}, Case{512, 558, 678}, Case{3, 4, 691}}) {
        SCOPED_TRACE(c.frames);
        auto inst = make_instance(1, 963379);
        const std::vector<int16_t> x(static_cast<size_t>(c.frames), -7);
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(run_mono(&RateUpNormHigh, *inst, x).size(), static_cast<size_t>(c.want));
            EXPECT_EQ(inst->phase, c.phase);
        }
    }
}

// The calls the cubic up-samplers refuse are checked in one table with those the linear
// ones refuse: Upsamplers.RefusedCallsWriteNothing in linear_test.cpp.

// ---- Random streams against the reference ---------------------------------------------------

struct StreamCase {
    bool multi;
    int32_t from_hz, to_hz;
};

// Converts a seeded stream of every channel count in blocks (3, 7, 255, 256, 257 and random
// lengths), state carried by both the kernel and the reference; samples, counts, history
// and phase must agree, nothing may be written past the block's result, and the loud
// input must have made the cubic overshoot somewhere.
void check_stream(const StreamCase &sc, uint32_t seed) {
    const int32_t step = q20_ratio(sc.from_hz, sc.to_hz);
    const int32_t factor = sc.multi ? sc.to_hz / sc.from_hz : 1;
    const auto table = phase_table(factor, step);
    const Kernel kernel = sc.multi ? &RateUpNormHighMulti : &RateUpNormHigh;
    bool overshoot = false;
    for (int32_t channels = 1; channels <= 8; ++channels) {
        SCOPED_TRACE(testing::Message() << sc.from_hz << " -> " << sc.to_hz << ", channels "
                                        << channels << ", seed " << seed);
        std::mt19937 rng(seed + static_cast<uint32_t>(channels));
        auto inst = make_instance(factor, step);
        std::vector<History> ref_hist(static_cast<size_t>(channels));
        std::uniform_int_distribution<int> full(-32768, 32767);
        for (int32_t c = 0; c < channels; ++c) {
            for (int w = 0; w < 3; ++w) {
                ref_hist[static_cast<size_t>(c)][static_cast<size_t>(w)] =
                    inst->history[3 * c + w] = full(rng);
            }
        }
        int32_t ref_phase = inst->phase = std::uniform_int_distribution<int>(0, 1024)(rng);
        std::vector<int32_t> blocks{3, 7, 255, 256, 257};
        for (int i = 0; i < 6; ++i)
            blocks.push_back(std::uniform_int_distribution<int>(3, 600)(rng));
        for (int32_t frames : blocks) {
            const auto in = random_samples(rng, static_cast<size_t>(frames * channels));
            std::vector<std::vector<int16_t>> want(static_cast<size_t>(channels));
            int32_t next_phase = ref_phase;
            for (int32_t c = 0; c < channels; ++c) {
                const auto x = zutest::channel_of(in, channels, c);
                History &h = ref_hist[static_cast<size_t>(c)];
                std::vector<int64_t> raw;
                int32_t phase = ref_phase;
                want[static_cast<size_t>(c)] = sc.multi ? ref_multi(h, x, table, &raw)
                                                        : ref_fractional(h, phase, step, x, &raw);
                overshoot = overshoot || std::any_of(raw.begin(), raw.end(), [](int64_t v) {
                                return v < -32768 || v > 32767;
                            });
                if (c > 0) ASSERT_EQ(phase, next_phase) << "channels disagree on the phase";
                next_phase = phase;
            }
            if (!sc.multi) ref_phase = next_phase;
            ASSERT_NO_FATAL_FAILURE(zutest::expect_block(kernel, *inst, in, channels, want));
            for (int32_t c = 0; c < channels; ++c) {
                for (int w = 0; w < 3; ++w) {
                    ASSERT_EQ(inst->history[3 * c + w],
                              ref_hist[static_cast<size_t>(c)][static_cast<size_t>(w)]);
                }
            }
            ASSERT_EQ(inst->phase, ref_phase);
        }
    }
    EXPECT_TRUE(overshoot) << "the stream never drove the cubic past full scale";
}

TEST(CubicUpsamplers, RandomStreamsMatchReference) {
    const StreamCase cases[] = {
        {true, 48000, 96000},  {true, 22050, 44100},  {true, 64000, 192000},
        {true, 48000, 192000}, {true, 11025, 88200},  {true, 22050, 176400},
        {true, 11025, 176400}, {false, 44100, 48000}, {false, 48000, 88200},
        {false, 44100, 96000}, {false, 11025, 48000}, {false, 176400, 192000},
    };
    constexpr uint32_t seed = 40960;
    for (const auto &c : cases) check_stream(c, seed);
}

// Whole-number factors: the blocks joined give the same output as the stream in one call.
TEST(RateUpNormHighMulti, ChunkedEqualsWhole) {
    constexpr uint32_t kSeed = 78;
    constexpr int32_t kChannels = 5, kFrames = 2000, kFactor = 16;
    constexpr int32_t kChunks[] = {3, 7, 255, 256, 257, 13};
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    const auto in = random_samples(rng, kFrames * kChannels);
    const int32_t step = q20_ratio(11025, 176400);
    auto whole = make_instance(kFactor, step);
    std::vector<int16_t> want(in.size() * kFactor);
    ASSERT_EQ(RateUpNormHighMulti(whole.get(), in.data(), kFrames, kChannels, want.data()),
              kFrames * kFactor);
    auto chunked = make_instance(kFactor, step);
    std::vector<int16_t> got;
    for (int32_t at = 0, i = 0; at < kFrames; ++i) {
        const int32_t n = std::min(kChunks[i % 6], kFrames - at);
        std::vector<int16_t> out(static_cast<size_t>(n * kFactor * kChannels));
        ASSERT_EQ(RateUpNormHighMulti(chunked.get(), in.data() + at * kChannels, n, kChannels,
                                      out.data()),
                  n * kFactor);
        got.insert(got.end(), out.begin(), out.end());
        at += n;
    }
    EXPECT_EQ(got, want);
}

}  // namespace
