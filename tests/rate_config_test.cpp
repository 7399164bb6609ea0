// Configuration of the rate converter: ratios, modes, filter lengths, phases, channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "support/test_support.h"

namespace {

using zutest::CountingTable;

// Runs InitResample on a real instance and reads back the fields it derives from rates, quality,
// channels and selection mask. The fixture creates the instance through zuResampleInit with a
// counting memory table, and configure() writes the inputs, plants junk values and runs the
// configuration. The tests then compare the fields with formulas, fixed rows or mask cases.
// Planted values show both directions: a marker still present means configuration left the field
// alone, and a changed one means it was written.
constexpr int32_t kSentinel = 0x7EADBEEF;

// Only its address matters: it differs from LinerInterpolation, so the tests can tell whether
// configuration installed the library's interpolation or kept the caller's.
int32_t FakeInterpolate(int32_t, int32_t, int32_t) { return 0; }

// An instance made through Init, its fields then set by hand before each configuration.
class RateConfig : public testing::Test {
protected:
    void SetUp() override {
        const InitUserData user = table_.user();
        ASSERT_EQ(zuResampleInit(&inst_, 0, &user), RESAMPLE_OK);
    }
    // The live count is read after the uninit, so a block taken by Init or by a configuration and
    // not returned fails the test that caused it.
    void TearDown() override {
        EXPECT_EQ(zuResampleUninit(inst_), RESAMPLE_OK);
        EXPECT_EQ(table_.live(), 0);
        EXPECT_FALSE(table_.bad_free());
    }

    // Configures for the given rates and channels; the fields configuration may leave
    // alone are set to markers first.
    void configure(int32_t in, int32_t out, int32_t quality, int32_t inCh = 2,
                   int32_t outCh = 2, uint32_t select = 0xFFFF) {
        inst_->inRate = in;
        inst_->outRate = out;
        inst_->quality = quality;
        inst_->inChannels = inCh;
        inst_->outChannels = outCh;
        inst_->selectMask = select;
        inst_->upFactor = kSentinel;
        for (int32_t &p : inst_->phaseTable) p = kSentinel;
        inst_->interpolate = &FakeInterpolate;
        // Unlike the sentinels above, these junk values must disappear: position, phase and
        // history have to come out as 0, 1024 and 0 whatever an earlier run left there.
        inst_->filterPos = 77;
        inst_->phase = 5;
        for (int32_t &h : inst_->history) h = 99;
        inst_->filter->histBuf[0] = 4321;
        // A failure here returns from this helper only; the calling test goes on with its own
        // checks.
        ASSERT_EQ(InitResample(inst_), 0);
    }

    CountingTable table_;
    ResampleInstance *inst_ = nullptr;
};

// The class of a ratio below 1 by quarters, the boundaries belonging to the lower class.
int32_t class_of(double ratio) {
    // The comparisons include the boundary: 48000 to 96000 gives exactly 0.5 and so class 1. Equal
    // rates arrive as 0 and fall into class 0.
    if (ratio <= 0.25) return 0;
    if (ratio <= 0.5) return 1;
    if (ratio <= 0.75) return 2;
    return 3;
}

TEST_F(RateConfig, EveryRatePairAndQuality) {
    // Indexed by quality, then by ratio class: a smaller ratio needs a longer filter.
    const int32_t taps[3][4] = {{31, 15, 7, 7}, {63, 31, 15, 7}, {127, 63, 31, 15}};
    for (const int32_t in : sampRateTab) {
        for (const int32_t out : sampRateTab) {
            for (int32_t q = 0; q < 3; ++q) {
                SCOPED_TRACE(testing::Message() << in << " -> " << out << " q" << q);
                configure(in, out, q);
                const double scale = 1048576.0;
                // Rates are cut to whole hundreds before dividing, so 22050 counts as 220. For
                // 22050 to 44100, inPerOut is therefore floor(220 * 2^20 / 441) = 523099, not the
                // 524288 of an exact half.
                const auto want_out_per_in =
                    static_cast<int32_t>(std::floor((out / 100) * scale / (in / 100)));
                const auto want_in_per_out =
                    static_cast<int32_t>(std::floor((in / 100) * scale / (out / 100)));
                EXPECT_EQ(inst_->outPerIn, want_out_per_in);
                EXPECT_EQ(inst_->inPerOut, want_in_per_out);

                const bool up = out > in;
                // Divisibility is tested on the full rates, so 22050 to 44100 is still a whole
                // factor although 220 does not divide 441.
                const bool whole = up && out % in == 0 && out / in <= ZU_PHASE_TABLE_SIZE;
                // The ratio below 1 in Q20, whichever direction the conversion goes; equal rates
                // give 0.
                const int32_t v = up ? want_in_per_out : out < in ? want_out_per_in : 0;
                // -1 is down, 0 equal rates, 1 up by a fractional step, 2 exact doubling and 3 the
                // other whole factors that fit the phase table.
                const int32_t mode = !up ? (out < in ? -1 : 0) : !whole ? 1 : out / in == 2 ? 2 : 3;
                EXPECT_EQ(inst_->rateMode, mode);
                const int32_t L = taps[q][class_of(v / scale)];
                EXPECT_EQ(inst_->filterLength, L);
                EXPECT_EQ(inst_->filter->length, L);
                // The centre tap is the ratio moved from Q20 to Q30. As v stays below 2^20, the
                // product stays below 2^30 and fits an int32_t.
                EXPECT_EQ(inst_->filter->coeffs[L / 2], v * 1024);
                // Two channels times half a filter of frames.
                EXPECT_EQ(inst_->filter->histCount, 2 * (L / 2));
                EXPECT_EQ(inst_->filter->histBuf[0], 4321) << "the history samples stay";
                EXPECT_EQ(inst_->interpolate == &LinerInterpolation, up && q == 0);

                if (whole) {
                    const int32_t n = out / in;
                    EXPECT_EQ(inst_->upFactor, n);
                    // For 64000 to 192000 the step is 349525: i = 2 gives 699050 / 1024 = 682.7,
                    // which rounds to 683.
                    for (int32_t i = 0; i < n; ++i) {
                        // The Q20 offset i x inPerOut to the nearest Q10 step, its fraction.
                        const double q10 = std::floor(i * double(want_in_per_out) / 1024.0 + 0.5);
                        EXPECT_EQ(inst_->phaseTable[i], static_cast<int32_t>(std::fmod(q10, 1024.0)))
                            << "phase " << i << " of " << n;
                    }
                    for (int32_t i = n; i < ZU_PHASE_TABLE_SIZE; ++i) {
                        EXPECT_EQ(inst_->phaseTable[i], kSentinel) << "entry " << i;
                    }
                } else {
                    EXPECT_EQ(inst_->upFactor, kSentinel);
                    for (const int32_t p : inst_->phaseTable) EXPECT_EQ(p, kSentinel);
                }
                EXPECT_EQ(inst_->filterPos, 0);
                EXPECT_EQ(inst_->phase, 1024);
                for (const int32_t h : inst_->history) EXPECT_EQ(h, 0);
                EXPECT_EQ(inst_->mixMode, 0);
            }
        }
    }
}

TEST_F(RateConfig, ExampleRows) {
    // v is the Q20 ratio below 1, taps are listed by quality, and a factor of 0 marks a row with
    // no phase table to check.
    struct Row {
        int32_t in, out, mode, v, cls, taps[3], factor, phases[4];
    };
    const Row rows[] = {
        {44100, 48000, 1, 963379, 3, {7, 7, 15}, 0, {}},
        {48000, 44100, -1, 963379, 3, {7, 7, 15}, 0, {}},
        {192000, 8000, -1, 43690, 0, {31, 63, 127}, 0, {}},
        {64000, 48000, -1, 786432, 2, {7, 15, 31}, 0, {}},
        {48000, 96000, 2, 524288, 1, {15, 31, 63}, 2, {0, 512}},
        {22050, 44100, 2, 523099, 1, {15, 31, 63}, 2, {0, 511}},
        {64000, 192000, 3, 349525, 1, {15, 31, 63}, 3, {0, 341, 683}},
        {48000, 192000, 3, 262144, 0, {31, 63, 127}, 4, {0, 256, 512, 768}},
    };
    for (const Row &r : rows) {
        for (int32_t q = 0; q < 3; ++q) {
            SCOPED_TRACE(testing::Message() << r.in << " -> " << r.out << " q" << q);
            configure(r.in, r.out, q);
            EXPECT_EQ(inst_->rateMode, r.mode);
            EXPECT_EQ(r.mode < 0 ? inst_->outPerIn : inst_->inPerOut, r.v);
            EXPECT_EQ(inst_->filterLength, r.taps[q]);
            // FilterLength is flat, four classes per quality: class 3 at quality 2 is entry 11, 15
            // taps.
            EXPECT_EQ(inst_->filterLength, FilterLength[r.cls + 4 * q]);
            if (r.factor != 0) {
                EXPECT_EQ(inst_->upFactor, r.factor);
                for (int32_t i = 0; i < r.factor; ++i) EXPECT_EQ(inst_->phaseTable[i], r.phases[i]);
            } else {
                EXPECT_EQ(inst_->upFactor, kSentinel);
            }
        }
    }
    configure(44100, 48000, 1);
    // The ratio above 1 is filled in too, although up-sampling steps by inPerOut: floor(480 * 2^20
    // / 441).
    EXPECT_EQ(inst_->outPerIn, 1141307);
}

TEST_F(RateConfig, WholeFactorsEightAndSixteenFillTheirPhases) {
    const struct { int32_t in, out, n; } cases[] = {
        {11025, 88200, 8}, {22050, 176400, 8}, {11025, 176400, 16}};
    for (const auto &c : cases) {
        configure(c.in, c.out, 1);
        EXPECT_EQ(inst_->rateMode, 3);
        EXPECT_EQ(inst_->upFactor, c.n);
        // Adding 512 rounds to the nearest Q10 step. For 11025 to 176400 the step is 65387, so
        // phase 1 is 64 and phase 15 is 958, not the 960 of exact sixteenths.
        EXPECT_EQ(inst_->phaseTable[1], (512 + inst_->inPerOut) >> 10 & 1023);
        EXPECT_EQ(inst_->phaseTable[c.n - 1], (512 + (c.n - 1) * inst_->inPerOut) >> 10 & 1023);
    }
    // A factor the table cannot hold (24, reachable only without the ladder) converts by
    // the fractional step instead.
    configure(8000, 192000, 1);
    EXPECT_EQ(inst_->rateMode, 1);
    EXPECT_EQ(inst_->upFactor, kSentinel);
}

TEST_F(RateConfig, EqualRatesWithOtherChannelsMix) {
    configure(48000, 48000, 1, 2, 1);
    EXPECT_EQ(inst_->rateMode, 0);
    EXPECT_EQ(inst_->filterLength, 63);  // class 0 at quality 1
    // The ratio is 0 for equal rates, and so is the centre tap.
    EXPECT_EQ(inst_->filter->coeffs[31], 0);
    EXPECT_EQ(inst_->mixMode, 1);
    // History is counted in output channels: one times 31, though two come in.
    EXPECT_EQ(inst_->filter->histCount, 31);
}

TEST_F(RateConfig, ChannelSelection) {
    // wantMode is -2 for a plain selection, 1 for mixing and 0 for neither; wantMask 0xFFFF means
    // no selection is in force.
    struct Case {
        uint32_t mask;
        int32_t inCh, outCh;
        uint32_t wantMask;
        int32_t wantMode, wantOut;
    };
    // One to eight selected low bits replace the requested output count, even when there are more
    // of them than inputs and the mask itself is dropped. With none or more than eight, the
    // requested count stays.
    const Case cases[] = {
        {0x0003, 2, 5, 0x0003, -2, 2},    // two of two: a plain selection
        {0x0005, 4, 2, 0x0005, -2, 2},
        {0x0007, 2, 2, 0xFFFF, 1, 3},     // three of two: mixing to three channels
        {0x100FF, 8, 2, 0x100FF, -2, 8},  // eight selected; bits above 15 not counted
        {0x0000, 2, 2, 0xFFFF, 0, 2},     // nothing selected: as no selection
        {0x0000, 4, 2, 0xFFFF, 1, 2},
        {0x01FF, 8, 2, 0xFFFF, 1, 2},     // nine: more than the converter keeps
        {0x1FFFF, 8, 8, 0xFFFF, 0, 8},    // sixteen of the low bits
        {0xFFFF, 2, 6, 0xFFFF, 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask 0x" << c.mask << std::dec
                                        << " in " << c.inCh << " out " << c.outCh);
        configure(44100, 48000, 2, c.inCh, c.outCh, c.mask);
        EXPECT_EQ(inst_->selectMask, c.wantMask);
        EXPECT_EQ(inst_->mixMode, c.wantMode);
        EXPECT_EQ(inst_->outChannels, c.wantOut);
        EXPECT_EQ(inst_->filter->histCount, c.wantOut * 7);  // 15 taps
    }
}

TEST_F(RateConfig, SelectionFallbackBuildsTheMatrixForThreeOutputs) {
    configure(48000, 44100, 1, 2, 2, 0x0007);
    ASSERT_EQ(inst_->mixMode, 1);
    EXPECT_EQ(inst_->outChannels, 3);
    // Rows follow the replaced output count, not the two channels requested; columns follow the
    // inputs.
    EXPECT_EQ(inst_->mixRows, 3);
    EXPECT_EQ(inst_->mixCols, 2);
    EXPECT_NE(inst_->mixMatrix, nullptr);
}

TEST_F(RateConfig, HistoryIsHalfAFilterOnEveryChannel) {
    configure(192000, 44100, 2, 2, 2);  // ratio 0.2297: class 0, 127 taps
    EXPECT_EQ(inst_->filterLength, 127);
    EXPECT_EQ(inst_->filter->histCount, 126);
    // Configuring the same instance again must recompute the count for eight channels, not keep
    // the earlier 126.
    configure(192000, 44100, 2, 8, 8);
    EXPECT_EQ(inst_->filter->histCount, 8 * 63);
}

}  // namespace
