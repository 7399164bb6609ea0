// Linear up-samplers: the two-point interpolation, by 2, by a whole number and by a
// fractional ratio, checked against a separately written int64 reference; and the calls
// both families of up-samplers refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/upsampler.h"
#include "zuResample/zuResample.h"

namespace {

// ---- Reference: plain int64 arithmetic (support/reference.h) -----------------------------

using zuref::clamp16;
using zuref::floor_div;
using zuref::phase_table;
using zuref::q20_ratio;
using zuref::lerp;
using zutest::kGuardSample;
using zutest::kGuardSamples;
using zutest::run_mono;
using Kernel = zutest::Upsampler;

// One channel of one block. Positions are counted in Q10 from the history sample h:
// signal z = h, x[0], x[1], ...; an output at position p lies between z[p / 1024] and the
// sample after it.
std::vector<int16_t> ref_up2x(int32_t &h, const std::vector<int16_t> &x) {
    // Each input gives two outputs, the midpoint with the sample before it and then the sample
    // itself. With h = 0, {100, 200} gives 50, 100, 150, 200, and h becomes 200 for the next
    // block.
    std::vector<int16_t> out;
    int32_t prev = h;
    for (int16_t s : x) {
        // Floor division matters for odd negative sums: -1 and 0 give -1 here, where the plain /
        // operator would give 0.
        out.push_back(clamp16(floor_div(prev + s, 2)));
        out.push_back(s);
        prev = s;
    }
    h = prev;
    return out;
}

std::vector<int16_t> ref_multi(int32_t &h, const std::vector<int16_t> &x,
                               const std::vector<int32_t> &table) {
    // Each input gives table.size() outputs: the sample before it unchanged, then the points
    // between the two. The newest sample is therefore held back for the next block. With h = 0 and
    // factor 3, {300, 600} gives 0, 100, 200, 300, 400, 500 and leaves 600 in h.
    std::vector<int16_t> out;
    int32_t prev = h;
    for (int16_t s : x) {
        out.push_back(clamp16(prev));
        for (size_t k = 1; k < table.size(); ++k)
            out.push_back(clamp16(lerp(prev, s, table[k])));
        prev = s;
    }
    h = prev;
    return out;
}

// Output 0 at the carried phase between h and x[0]; output o >= 1 at o x step (Q20) from
// h, rounded to Q10; the first one at or beyond the block's end sets the next phase.
std::vector<int16_t> ref_fractional(int32_t &h, int32_t &phase, int32_t step,
                                    const std::vector<int16_t> &x) {
    // Putting h in front makes z one longer than x, so z[n + 1] below stays in range for every n
    // less than x.size().
    std::vector<int32_t> z{h};
    z.insert(z.end(), x.begin(), x.end());
    // The carried phase places this output only; the later ones are counted from the block's
    // start. Phase 1024 gives x[0] itself. The block must not be empty, since x[0] is read here
    // and x.back() at the end.
    std::vector<int16_t> out{clamp16(lerp(h, x[0], phase))};
    for (int64_t o = 1;; ++o) {
        // With step 963379, output 1 has p = 963891 / 1024 = 941, between h and x[0]. In a block
        // of 8 frames, output 9 has p = 8467, so n = 8 ends the block after 9 outputs and the next
        // phase is 8467 - 8192 = 275.
        const int64_t p = floor_div(o * step + 512, 1024);
        const int64_t n = p / 1024;
        if (n >= static_cast<int64_t>(x.size())) {
            phase = static_cast<int32_t>(p % 1024);
            break;
        }
        out.push_back(clamp16(lerp(z[static_cast<size_t>(n)], z[static_cast<size_t>(n + 1)],
                                       static_cast<int32_t>(p % 1024))));
    }
    h = x.back();
    return out;
}

// ---- Fixture ------------------------------------------------------------------------------

std::unique_ptr<ResampleInstance> make_instance() {
    // The instance starts with history 0 and phase 1024, values the tests below count on: the
    // first RateUpLow output is then x[0], whatever the history holds.
    return zutest::make_upsampler(0, 0, &LinerInterpolation);
}

// Sets the three fields together so that the phase table agrees with the factor and the step. It
// overwrites inPerOut, so a test that needs another step must store it after this call.
void set_factor(ResampleInstance &inst, int32_t factor, int32_t in_per_out) {
    inst.inPerOut = in_per_out;
    inst.upFactor = factor;
    const auto t = phase_table(factor, in_per_out);
    std::copy(t.begin(), t.end(), inst.phaseTable);
}

std::vector<int16_t> random_samples(std::mt19937 &rng, size_t n) {
    return zutest::loud_samples(rng, n, 7);
}

// ---- Two-point interpolation --------------------------------------------------------------

struct LerpCase {
    // f is the position from a to b in Q10: 0 gives a and 1024 gives b.
    int32_t a, b, f, want;
};
// Halves round up, towards plus infinity: halfway from 0 to 1 gives 1, while halfway from 0 to -1
// gives 0. At phase 1023 over the full 16-bit span, 65535 * 1023 / 1024 rounds to 65471, and
// -32768 + 65471 = 32703.
constexpr LerpCase kLerp[] = {
    {100, 200, 512, 150},
    {0, 1, 512, 1},
    {0, -1, 512, 0},
    {5, -5, 512, 0},
    {-32768, 32767, 1023, 32703},
    {-32768, 32767, 1024, 32767},
    {1234, -4321, 0, 1234},
    {-32768, 32767, 0, -32768},
    {32767, -32768, 1024, -32768},
};

TEST(LinerInterpolation, KnownPoints) {
    for (const auto &c : kLerp) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.f);
        EXPECT_EQ(LinerInterpolation(c.a, c.b, c.f), c.want);
    }
}

TEST(LinerInterpolation, EveryPhaseMatchesReference) {
    // Beyond the 16-bit range the edges reach both ends of int32, where b - a no longer fits in 32
    // bits; the function must agree with the reference there too.
    constexpr int32_t kEdges[] = {INT32_MIN, -32769, -32768, -1, 0, 1, 32767, 32768, INT32_MAX};
    for (int32_t a : kEdges) {
        for (int32_t b : kEdges) {
            for (int32_t f = 0; f <= 1024; ++f) {
                const int32_t got = LinerInterpolation(a, b, f);
                ASSERT_EQ(got, lerp(a, b, f)) << a << ", " << b << ", " << f;
                // The bounds are asserted for pairs of 16-bit samples only; for wider values the
                // test asks just for agreement with the reference.
                if (a >= -32768 && a <= 32767 && b >= -32768 && b <= 32767) {
                    ASSERT_GE(got, std::min(a, b));  // between the two samples
                    ASSERT_LE(got, std::max(a, b));
                }
            }
        }
    }
}

// ---- Known blocks ---------------------------------------------------------------------------

TEST(RateUp2x, MidpointsRoundDown) {
    auto inst = make_instance();
    EXPECT_EQ(run_mono(&RateUp2x, *inst, {100, 200}), (std::vector<int16_t>{50, 100, 150, 200}));
    EXPECT_EQ(inst->history[0], 200);
    inst->history[0] = -1;
    // The midpoint of -1 and 0 is -0.5, which must become -1. Rounding towards zero would give 0.
    EXPECT_EQ(run_mono(&RateUp2x, *inst, {0}), (std::vector<int16_t>{-1, 0}));
    inst->history[0] = 0;
    // (1 - 32768) / 2 = -16383.5 goes down to -16384, and (-32768 + 32767) / 2 = -0.5 to -1.
    EXPECT_EQ(run_mono(&RateUp2x, *inst, {1, -32768, 32767}),
              (std::vector<int16_t>{0, 1, -16384, -32768, -1, 32767}));
}

TEST(RateUpLowMulti, KnownBlocks) {
    auto inst = make_instance();
    set_factor(*inst, 3, q20_ratio(64000, 192000));
    // A third in Q20 is 349525.33, cut to 349525. The phases round to the nearest Q10 value:
    // 349525 / 1024 = 341.3 gives 341, and 699050 / 1024 = 682.7 gives 683.
    ASSERT_EQ(inst->inPerOut, 349525);
    EXPECT_EQ(inst->phaseTable[1], 341);
    EXPECT_EQ(inst->phaseTable[2], 683);
    EXPECT_EQ(run_mono(&RateUpLowMulti, *inst, {300, 600}),
              (std::vector<int16_t>{0, 100, 200, 300, 400, 500}));
    EXPECT_EQ(inst->history[0], 600);

    auto four = make_instance();
    set_factor(*four, 4, q20_ratio(48000, 192000));
    EXPECT_EQ(std::vector<int32_t>(four->phaseTable, four->phaseTable + 4),
              (std::vector<int32_t>{0, 256, 512, 768}));
    // The first output is this history sample unchanged, and the last input, 1200, appears only in
    // the history afterwards.
    four->history[0] = -400;
    EXPECT_EQ(run_mono(&RateUpLowMulti, *four, {400, 1200}),
              (std::vector<int16_t>{-400, -200, 0, 200, 400, 600, 800, 1000}));
    EXPECT_EQ(four->history[0], 1200);
}

TEST(RateUpLow, KnownBlock) {
    auto inst = make_instance();
    inst->inPerOut = q20_ratio(44100, 48000);
    ASSERT_EQ(inst->inPerOut, 963379);
    inst->history[0] = 100;
    const auto out = run_mono(&RateUpLow, *inst, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
    // Output 0 is x[0] because a new instance has phase 1024, so the history of 100 first shows in
    // output 1: 100 + 900 * 941 / 1024 rounds to 927. Output 2 lies at 1882, which is 858 past
    // x[0], and gives 1838.
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 927);
    EXPECT_EQ(out[2], 1838);
    EXPECT_EQ(inst->history[0], 8000);
    EXPECT_EQ(inst->phase, 275);
}

// Every block of F frames gives the same count and leaves the same phase.
TEST(RateUpLow, BlockCounts) {
    struct Case {
        int32_t frames, want, phase;
    };
    // For 256 frames, output 279 falls at 262483 in Q10, past the block's end at 256 * 1024 =
    // 262144. That leaves outputs 0 to 278, a count of 279, and phase 339.
    for (const Case c : {Case{256, 279, 339}, Case{512, 558, 678}, Case{8, 9, 275}}) {
        auto inst = make_instance();
        inst->inPerOut = 963379;
        const std::vector<int16_t> x(static_cast<size_t>(c.frames), 7);
        // The first block starts at phase 1024 and the later ones at the carried phase. The count
        // stays the same because the phase moves output 0 alone.
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(run_mono(&RateUpLow, *inst, x).size(), static_cast<size_t>(c.want));
            EXPECT_EQ(inst->phase, c.phase);
        }
    }
}

// The instance's interpolation is called, and whatever it returns is saturated.
int32_t overshoot(int32_t a, int32_t b, int32_t) { return b > a ? 40000 : -40000; }

TEST(RateUpLow, UsesTheInstanceInterpolation) {
    auto inst = make_instance();
    inst->interpolate = &overshoot;
    set_factor(*inst, 3, 349525);
    // Must follow set_factor, which has just stored 349525 here. RateUpLow steps by this value,
    // while the call to RateUpLowMulti below relies on the factor and phase table.
    inst->inPerOut = 963379;
    // Every pair rises from the history 0 onwards, so each output is 40000 saturated to 32767.
    // Output 0 goes through the interpolation as well, even at phase 1024.
    EXPECT_EQ(run_mono(&RateUpLow, *inst, {10, 20, 30}),
              (std::vector<int16_t>{32767, 32767, 32767, 32767}));
    // The history is now 30, so both pairs fall and give -40000, saturated to -32768. The values
    // 30 and 20 show that the first output of each group is copied without calling the
    // interpolation.
    EXPECT_EQ(run_mono(&RateUpLowMulti, *inst, {20, 10}),
              (std::vector<int16_t>{30, -32768, -32768, 20, -32768, -32768}));
}

// Calls outside the accepted blocks return 0 and leave output and state alone: the linear
// up-samplers and the cubic ones.
TEST(Upsamplers, RefusedCallsWriteNothing) {
    struct Case {
        const char *what;
        Kernel k;
        int32_t frames, channels, factor, step;
    };
    // Each row breaks one condition. Channel counts 0 and 9 and factors 0 and 17 lie just outside
    // the 1 to 8 channels and the factors up to 16 that the stream tests below run.
    const Case cases[] = {
        {"2x no frames", &RateUp2x, 0, 1, 2, 524288},
        {"2x 9 channels", &RateUp2x, 4, 9, 2, 524288},
        {"multi factor 0", &RateUpLowMulti, 4, 1, 0, 349525},
        {"multi factor 17", &RateUpLowMulti, 4, 1, 17, 349525},
        {"multi no channels", &RateUpLowMulti, 4, 0, 3, 349525},
        {"fractional step 0", &RateUpLow, 4, 2, 3, 0},
        {"fractional no frames", &RateUpLow, 0, 2, 3, 963379},
        {"cubic multi 2 frames", &RateUpNormHighMulti, 2, 1, 2, 524288},
        {"cubic multi 9 channels", &RateUpNormHighMulti, 4, 9, 2, 524288},
        {"cubic multi factor 0", &RateUpNormHighMulti, 4, 1, 0, 524288},
        {"cubic multi factor 17", &RateUpNormHighMulti, 4, 1, 17, 524288},
        {"cubic fractional 2 frames", &RateUpNormHigh, 2, 2, 1, 963379},
        {"cubic fractional no channels", &RateUpNormHigh, 8, 0, 1, 963379},
        {"cubic fractional step 0", &RateUpNormHigh, 8, 2, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto inst = make_instance();
        inst->history[0] = 5;
        inst->inPerOut = c.step;
        // Stored directly, not through set_factor, so a refused factor never goes into building a
        // phase table.
        inst->upFactor = c.factor;
        const std::vector<int16_t> in(64, 1000);
        // Pre-filled with the guard value so that a single written sample shows up. There is room
        // for what the oversized rows would produce, such as 4 frames * 2 * 9 channels = 72
        // samples.
        std::vector<int16_t> out(256, kGuardSample);
        EXPECT_EQ(c.k(inst.get(), in.data(), c.frames, c.channels, out.data()), 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == kGuardSample; }));
        EXPECT_EQ(inst->history[0], 5);
        // 1024 is the phase of a new instance, so this shows that the refused call left it alone.
        EXPECT_EQ(inst->phase, 1024);
    }
}

// ---- Random streams against the reference ---------------------------------------------------

enum class Kind { By2, Multi, Fractional };

struct StreamCase {
    Kind kind;
    int32_t from_hz, to_hz;
};

// Converts a seeded stream of every channel count in blocks (1, 7, 255, 256, 257 and random
// lengths), state carried by both the kernel and the reference; samples, counts, history
// and phase must agree, and nothing may be written past the block's result.
void check_stream(const StreamCase &sc, uint32_t seed) {
    const int32_t step = q20_ratio(sc.from_hz, sc.to_hz);
    // Integer division, exact only for the whole-number kinds. For 44100 to 48000 it gives 1, and
    // neither this factor nor the table made from it is then used in the conversion.
    const int32_t factor = sc.to_hz / sc.from_hz;
    const auto table = phase_table(factor, step);
    const Kernel kernel = sc.kind == Kind::By2     ? &RateUp2x
                          : sc.kind == Kind::Multi ? &RateUpLowMulti
                                                   : &RateUpLow;
    for (int32_t channels = 1; channels <= 8; ++channels) {
        SCOPED_TRACE(testing::Message() << sc.from_hz << " -> " << sc.to_hz << ", channels "
                                        << channels << ", seed " << seed);
        // The seed depends on the channel count, and both are in the trace message, so a failing
        // stream can be repeated alone.
        std::mt19937 rng(seed + static_cast<uint32_t>(channels));
        auto inst = make_instance();
        set_factor(*inst, sc.kind == Kind::Fractional ? 1 : factor, step);
        std::vector<int32_t> ref_hist(static_cast<size_t>(channels));
        for (int32_t c = 0; c < channels; ++c) {
            // The history has three places per channel, and the linear kernels use the first,
            // hence the stride of 3. The chained assignment starts kernel and reference from the
            // same sample.
            ref_hist[static_cast<size_t>(c)] = inst->history[3 * c] =
                std::uniform_int_distribution<int>(-32768, 32767)(rng);
        }
        // The range includes 1024, the phase that puts output 0 exactly on x[0]. The whole-number
        // kinds get a random phase too, which they must leave as it is.
        int32_t ref_phase = inst->phase = std::uniform_int_distribution<int>(0, 1024)(rng);
        std::vector<int32_t> blocks{1, 7, 255, 256, 257};
        for (int i = 0; i < 6; ++i)
            blocks.push_back(std::uniform_int_distribution<int>(1, 600)(rng));
        for (int32_t frames : blocks) {
            const auto in = random_samples(rng, static_cast<size_t>(frames * channels));
            std::vector<std::vector<int16_t>> want(static_cast<size_t>(channels));
            int32_t next_phase = ref_phase;
            for (int32_t c = 0; c < channels; ++c) {
                const auto x = zutest::channel_of(in, channels, c);
                int32_t &h = ref_hist[static_cast<size_t>(c)];
                // One phase serves all channels, so each starts from its own copy of the block's
                // opening value. Advancing ref_phase inside this loop would shift every channel
                // after the first.
                int32_t phase = ref_phase;
                want[static_cast<size_t>(c)] = sc.kind == Kind::By2 ? ref_up2x(h, x)
                                               : sc.kind == Kind::Multi
                                                   ? ref_multi(h, x, table)
                                                   : ref_fractional(h, phase, step, x);
                if (c > 0) ASSERT_EQ(phase, next_phase) << "channels disagree on the phase";
                next_phase = phase;
            }
            // Only the fractional kernel moves the phase. For the other kinds ref_phase keeps its
            // starting value, so the check at the end of the block proves that the kernel did not
            // touch it.
            if (sc.kind == Kind::Fractional) ref_phase = next_phase;
            // A fatal failure in a helper returns from that helper only. This macro ends the
            // stream as well, before later blocks run on state that has already gone apart.
            ASSERT_NO_FATAL_FAILURE(zutest::expect_block(kernel, *inst, in, channels, want));
            for (int32_t c = 0; c < channels; ++c)
                ASSERT_EQ(inst->history[3 * c], ref_hist[static_cast<size_t>(c)]);
            ASSERT_EQ(inst->phase, ref_phase);
        }
    }
}

TEST(LinearUpsamplers, RandomStreamsMatchReference) {
    // The whole-number factors go up to 16 (11025 to 176400). The fractional pairs include ratios
    // above two, such as 44100 to 96000 and 11025 to 48000.
    const StreamCase cases[] = {
        {Kind::By2, 48000, 96000},        {Kind::By2, 22050, 44100},
        {Kind::Multi, 64000, 192000},     {Kind::Multi, 48000, 192000},
        {Kind::Multi, 11025, 88200},      {Kind::Multi, 22050, 176400},
        {Kind::Multi, 11025, 176400},     {Kind::Fractional, 44100, 48000},
        {Kind::Fractional, 48000, 88200}, {Kind::Fractional, 44100, 96000},
        {Kind::Fractional, 11025, 48000}, {Kind::Fractional, 176400, 192000},
    };
    constexpr uint32_t seed = 20240;
    for (const auto &c : cases) check_stream(c, seed);
}

// Whole-number factors: the blocks joined give the same output as the stream in one call.
TEST(LinearUpsamplers, ChunkedEqualsWhole) {
    // RateUpLow is left out because it counts its positions afresh in every block: at 44100 to
    // 48000, 256 frames in one call give 279 outputs, but 32 blocks of 8 frames give 32 * 9 = 288.
    constexpr uint32_t kSeed = 77;
    constexpr int32_t kChannels = 3, kFrames = 2000;
    constexpr int32_t kChunks[] = {1, 7, 255, 256, 257, 13};
    struct Case {
        Kernel k;
        int32_t factor, step;
    };
    for (const Case c :
         {Case{&RateUp2x, 2, 524288}, Case{&RateUpLowMulti, 8, q20_ratio(11025, 88200)}}) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", seed " << kSeed);
        std::mt19937 rng(kSeed);
        const auto in = random_samples(rng, kFrames * kChannels);
        auto whole = make_instance();
        set_factor(*whole, c.factor, c.step);
        std::vector<int16_t> want(in.size() * static_cast<size_t>(c.factor));
        ASSERT_EQ(c.k(whole.get(), in.data(), kFrames, kChannels, want.data()), kFrames * c.factor);
        auto chunked = make_instance();
        set_factor(*chunked, c.factor, c.step);
        std::vector<int16_t> got;
        for (int32_t at = 0, i = 0; at < kFrames; ++i) {
            // The six lengths add up to 789 frames and repeat; the minimum cuts the last block,
            // here from 256 to the 159 frames that remain of 2000.
            const int32_t n = std::min(kChunks[i % 6], kFrames - at);
            std::vector<int16_t> out(static_cast<size_t>(n * c.factor * kChannels));
            // Positions and lengths count frames, so the offset into the interleaved input is
            // multiplied by the channel count. The same instance serves every chunk, and its
            // history joins one block to the next.
            ASSERT_EQ(c.k(chunked.get(), in.data() + at * kChannels, n, kChannels, out.data()),
                      n * c.factor);
            got.insert(got.end(), out.begin(), out.end());
            at += n;
        }
        EXPECT_EQ(got, want);
    }
}

}  // namespace
