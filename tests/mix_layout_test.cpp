// Speaker layouts, the Q15 sine table and its lookup, and the list helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "zuResample/zuResample.h"

namespace {

// The number of set bits must equal the channel count, as the popcount check below confirms: 0x13F
// has seven bits for seven channels. Counts outside 0 to 8 give mask 0.
TEST(DefaultChannelMask, EveryCountAndOutOfRange) {
    struct Case { int32_t channels, mask; };
    constexpr Case kCases[] = {
        {0, 0},     {1, 0x4},   {2, 0x3},   {3, 0x7},  {4, 0x33},       {5, 0x37},
        {6, 0x3F},  {7, 0x13F}, {8, 0xFF},  {9, 0},    {-1, 0},         {INT32_MIN, 0},
        {INT32_MAX, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << "channels=" << c.channels);
        EXPECT_EQ(DefaultChannelMask(c.channels), c.mask);
        // The table is indexed directly here, so the range test must come first; negative and huge
        // counts go only through the function.
        if (c.channels >= 0 && c.channels <= 8) {
            EXPECT_EQ(DefaultMaskTab[c.channels], c.mask);
            EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(c.mask)), c.channels);
        }
    }
}

// Angles grow clockwise, so speakers on the left have values above 180: 330 is 30 degrees left of
// centre. Bits 2 and 3 both read 0, so an azimuth alone does not identify a speaker.
TEST(SpeakerAzimuth, ClockwiseFromFrontCentre) {
    constexpr int32_t kDegrees[11] = {330, 30, 0, 0, 225, 135, 345, 15, 180, 250, 110};
    for (int bit = 0; bit < 11; ++bit) {
        EXPECT_EQ(SpeakerAzimuthTab[bit], kDegrees[bit]) << "bit " << bit;
    }
}

TEST(SineTable, EveryEntryRecomputedInDoublePrecision) {
    // Entries 0 to 256 cover a quarter turn and are rounded down: k = 1 gives 201.06, stored as
    // 201. The peak of 32768 does not fit a signed 16-bit value.
    for (int k = 0; k <= 256; ++k) {
        const double exact = 32768.0 * std::sin(k * std::numbers::pi / 512.0);
        EXPECT_EQ(sine_table[k], static_cast<uint16_t>(std::floor(exact))) << "k=" << k;
        // No entry sits so close to an integer that the floor could go either way.
        if (k != 0 && k != 256) {
            // The two ends are left out because their exact values, 0 and 32768, are integers
            // themselves.
            EXPECT_GT(exact - std::floor(exact), 1e-6) << "k=" << k;
        }
    }
    EXPECT_EQ(sine_table[257], 0);
    constexpr std::pair<int, int> kTelling[] = {{0, 0},       {1, 201},     {8, 1607},
                                                {128, 23170}, {255, 32767}, {256, 32768}};
    for (const auto &[k, v] : kTelling) {
        EXPECT_EQ(sine_table[k], v) << "k=" << k;
    }
}

// A full turn is 1024 steps, and the quarter-turn table is mirrored and negated to cover it. Angle
// 640 is 128 steps into the negative half, giving -23170; 1023 is one step before a full turn,
// giving -201.
TEST(LookupSine, SpotValues) {
    constexpr std::pair<int32_t, int32_t> kCases[] = {
        {0, 0},       {128, 23170},  {256, 32768}, {512, 0},     {768, -32768},
        {1024, 0},    {-256, -32768}, {-128, -23170}, {384, 23170}, {640, -23170},
        {1, 201},     {255, 32767},  {257, 32767}, {1023, -201},
    };
    for (const auto &[angle, sine] : kCases) {
        EXPECT_EQ(lookup_sine(angle), sine) << "angle=" << angle;
    }
}

// Within one unit of the true sine everywhere, periodic in 1024, never beyond +-32768.
TEST(LookupSine, TracksTheSineOverSeveralTurns) {
    for (int32_t angle = -3072; angle <= 3072; ++angle) {
        const double exact = 32768.0 * std::sin(2.0 * std::numbers::pi * angle / 1024.0);
        const int32_t got = lookup_sine(angle);
        // Truncation loses less than one unit. Negative results are cut toward zero: -201.06
        // becomes -201, where rounding down would give -202.
        ASSERT_LT(std::abs(got - exact), 1.0) << "angle=" << angle;
        ASSERT_EQ(got, lookup_sine(angle + 1024)) << "angle=" << angle;
    }
    // The extremes stand outside the loop because adding 1024 to INT32_MAX would overflow.
    // INT32_MIN is a multiple of 1024, and INT32_MAX is 1023 modulo 1024.
    EXPECT_EQ(lookup_sine(INT32_MIN), 0);
    EXPECT_EQ(lookup_sine(INT32_MAX), -201);
}

TEST(DumbBubble, SortsStablyCarryingCompanions) {
    const uint32_t seed = std::random_device{}();
    // The seed differs on each run, so it is traced to let a failure be repeated.
    SCOPED_TRACE(testing::Message() << "seed=" << seed);
    std::mt19937 rng(seed);
    for (int count : {0, 1, 2, 3, 8, 31}) {
        std::vector<int32_t> values(static_cast<std::size_t>(count) + 1, 77);  // +1: sentinel
        std::vector<int32_t> companions(values.size(), -77);
        std::vector<std::pair<int32_t, int32_t>> want;
        for (int i = 0; i < count; ++i) {
            // Only the five values -2 to 2 occur, so longer lists must contain duplicates. The
            // companion is the original index, which reveals whether equal values kept their
            // order.
            values[static_cast<std::size_t>(i)] = static_cast<int32_t>(rng() % 5) - 2;
            companions[static_cast<std::size_t>(i)] = i;
            want.emplace_back(values[static_cast<std::size_t>(i)], i);
        }
        std::stable_sort(want.begin(), want.end(),
                         [](auto a, auto b) { return a.first < b.first; });
        DumbBubble(values.data(), companions.data(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(values[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)].first);
            EXPECT_EQ(companions[static_cast<std::size_t>(i)],
                      want[static_cast<std::size_t>(i)].second);
        }
        // The extra element past the count must survive, also for count 0, where it is the only
        // element.
        EXPECT_EQ(values.back(), 77) << "count=" << count;
        EXPECT_EQ(companions.back(), -77) << "count=" << count;
    }
    // Comparing by subtraction would overflow on these extremes. The sorted order is INT32_MIN, 0,
    // INT32_MAX, with companions 1, 2, 0.
    int32_t v[] = {INT32_MAX, INT32_MIN, 0};
    int32_t c[] = {0, 1, 2};
    DumbBubble(v, c, 3);
    EXPECT_EQ(v[0], INT32_MIN);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[2], 0);
}

// The index is the number of mask bits below the position: 0x13F has six bits below 0x100, hence
// 6. A position that is absent from the mask, or zero, gives -1.
TEST(GetChannelNumAtSpeakerPosition, IndexWithinLayout) {
    struct Case { int32_t mask, position; int16_t index; };
    constexpr Case kCases[] = {
        {0x3F, 0x8, 3},    {0xFF, 0x8, 3},    {0x13F, 0x8, 3},  {0x37, 0x8, -1},
        {0x3, 0x8, -1},    {0x3F, 0x1, 0},    {0x3F, 0x20, 5},  {0x13F, 0x100, 6},
        {0x637, 0x400, 6}, {0x0, 0x4, -1},    {0x4, 0x0, -1},   {0x8, 0x8, 0},
        {INT32_MIN | 1, INT32_MIN, 1},
        // Several position bits: the walk stops at the lowest of them.
        {0x3, 0x5, 0},     {0x2, 0x3, -1},    {0x6, 0x6, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask=0x" << c.mask << " position=0x"
                                        << c.position);
        // Starting from a value that no case expects exposes a call that writes nothing.
        int16_t index = 1234;
        GetChannelNumAtSpeakerPosition(c.mask, c.position, &index);
        EXPECT_EQ(index, c.index);
    }
}

}  // namespace
