// Gain rows between speaker layouts: known matrices, a sweep against an independently
// written model of the panning, and every rejected pair of layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "zuResample/zuResample.h"

namespace {

using Matrix = std::array<std::array<int32_t, 8>, 8>;
// Lies above 8388608, the largest gain in these tests, so an untouched cell cannot be mistaken for
// a computed one.
constexpr int32_t kSentinel = 0x5EEDF00D;

// Eight rows of eight gains behind an array of row pointers, as the mixer holds them.
struct GainRows {
    // The row pointers refer to this object's own cells. A copy would still point into the
    // original, so helpers take GainRows by reference.
    explicit GainRows(int32_t fill) {
        for (auto &row : cells) row.fill(fill);
        for (int r = 0; r < 8; ++r) ptr[r] = cells[static_cast<std::size_t>(r)].data();
    }
    Matrix cells{};
    int32_t *ptr[8]{};
};

int popcount(int32_t mask) { return __builtin_popcount(static_cast<uint32_t>(mask)); }

// Derives both counts from the masks, so they always agree. Tests of disagreeing counts call the
// library function directly.
uint32_t project(int32_t inMask, int32_t outMask, GainRows &rows) {
    return InitChDnMixThroughProjections(popcount(inMask), inMask, popcount(outMask), outMask,
                                         rows.ptr);
}

// ---- Known matrices -------------------------------------------------------------------

struct KnownCase {
    // The name is more than a label: fixed_gains() searches it for the word "fixed" to find the
    // listed gains. Renaming such a case would send the model down the general panning path
    // instead.
    const char *name;
    int32_t inMask, outMask;
    std::vector<std::vector<int32_t>> rows;  // outCount rows of inCount gains
};

// The list is built once, on the first call, and lives until the program ends, so fixed_gains()
// can return pointers into it. A gain of 8388608 stands for full level; stereo to mono gives each
// input half of that, 4194304.
const std::vector<KnownCase> &known_cases() {
    static const std::vector<KnownCase> cases = {
        {"5.0 to stereo, fixed and unscaled", 0x37, 0x3,
         {{2717909, 0, 1920991, 2323644, 1426063}, {0, 2717909, 1920991, 1426063, 2323644}}},
        {"5.1 to stereo", 0x3F, 0x3,
         {{2470826, 0, 1746355, 762600, 2112403, 1296420},
          {0, 2470826, 1746355, 762600, 1296420, 2112403}}},
        {"mono to stereo", 0x4, 0x3, {{8388608}, {8388608}}},
        {"stereo to mono", 0x3, 0x4, {{4194304, 4194304}}},
        {"three fronts to stereo", 0x7, 0x3, {{4913974, 0, 3474633}, {0, 4913974, 3474633}}},
        {"four speakers to stereo", 0x33, 0x3,
         {{3525929, 0, 3001795, 1831184}, {0, 3525929, 1849584, 3013094}}},
        {"5.1 to 6.1", 0x3F, 0x13F,
         {{8388608, 0, 0, 0, 0, 0},
          {0, 8388608, 0, 0, 0, 0},
          {0, 0, 8388608, 0, 0, 0},
          {0, 0, 0, 524288, 0, 0},
          {0, 0, 0, 0, 8388608, 0},
          {0, 0, 0, 0, 0, 8388608},
          {0, 0, 0, 0, 0, 0}}},
        {"stereo to 5.1, fronts only", 0x3, 0x3F,
         {{8388608, 0}, {0, 8388608}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"5.0 to mono", 0x37, 0x4, {{1677721, 1677721, 1677721, 1677721, 1677721}}},
        {"5.1 to mono", 0x3F, 0x4, {{1398100, 1398100, 1398100, 1398101, 1398100, 1398100}}},
        {"7.1 to mono", 0xFF, 0x4,
         {{998643, 998643, 998643, 1398101, 998643, 998643, 998643, 998643}}},
        {"7.0 to mono, general projection", 0x637, 0x4,
         {{1198372, 1198372, 1198372, 1198372, 1198372, 1198372, 1198372}}},
        {"7.0 to stereo, fixed", 0x637, 0x3,
         {{1904214, 0, 1350565, 1627390, 998244, 1744830, 771751},
          {0, 1904214, 1350565, 998244, 1627390, 771751, 1744830}}},
        {"7.0 to 5.0, fixed", 0x637, 0x37,
         {{4345299, 0, 0, 0, 0, 1585446, 0},
          {0, 4345299, 0, 0, 0, 0, 1585446},
          {0, 0, 4345299, 0, 0, 0, 0},
          {0, 0, 0, 4345299, 0, 4043309, 0},
          {0, 0, 0, 0, 4345299, 0, 4043309}}},
        // The LFE is set aside first, so 7.0 to 5.1 still takes the fixed 7.0-to-5.0 gains.
        {"7.0 to 5.1, fixed with a silent LFE", 0x637, 0x3F,
         {{4345299, 0, 0, 0, 0, 1585446, 0},
          {0, 4345299, 0, 0, 0, 0, 1585446},
          {0, 0, 4345299, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 4345299, 0, 4043309, 0},
          {0, 0, 0, 0, 4345299, 0, 4043309}}},
    };
    return cases;
}

TEST(Projection, KnownGainRows) {
    for (const auto &c : known_cases()) {
        SCOPED_TRACE(c.name);
        GainRows rows(0);
        ASSERT_EQ(project(c.inMask, c.outMask, rows), RESAMPLE_OK);
        const std::size_t outCount = c.rows.size();
        const std::size_t inCount = c.rows[0].size();
        ASSERT_EQ(outCount, static_cast<std::size_t>(popcount(c.outMask)));
        ASSERT_EQ(inCount, static_cast<std::size_t>(popcount(c.inMask)));
        // All 64 cells are compared. The rows started at zero, so a nonzero value written outside
        // the layout also fails.
        for (std::size_t r = 0; r < 8; ++r) {
            for (std::size_t col = 0; col < 8; ++col) {
                const int32_t want = r < outCount && col < inCount ? c.rows[r][col] : 0;
                EXPECT_EQ(rows.cells[r][col], want) << "row " << r << " column " << col;
            }
        }
    }
}

// Entries outside the layouts are never written: they keep whatever the rows held.
TEST(Projection, WritesOnlyTheLayoutsCellsAndLeavesTheOutputLfeAlone) {
    GainRows rows(kSentinel);
    ASSERT_EQ(project(0x3, 0x3F, rows), RESAMPLE_OK);  // stereo to 5.1
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t c = 0; c < 8; ++c) {
            // Row 3 is the output LFE, since three lower bits of 0x3F are set. Stereo has no LFE
            // to feed it, so the row stays untouched, as do the rows and columns beyond the
            // layouts.
            if (r >= 6 || c >= 2 || r == 3) {
                EXPECT_EQ(rows.cells[r][c], kSentinel) << r << "," << c;
            }
        }
    }
}

TEST(Projection, ExportedFixedTables) {
    for (int r = 0; r < 8; ++r) {
        // This table has only six rows, so the index is held at 5 for the last two passes. Column
        // 7 is zero because a 7.0 input fills only columns 0 to 6.
        EXPECT_EQ(rgrgfltChDnMix8_6[r < 6 ? r : 5][7], 0);
    }
    // The 5.0 output uses five rows, which leaves the sixth all zero.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(rgrgfltChDnMix8_6[5][c], 0);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(rgrgfltChDnMix8_2[r][7], 0);
        EXPECT_EQ(rgrgfltChDnMix6_2[r][5], 0);
    }
    const auto &cases = known_cases();
    // The exported tables are compared with the same literals the projection test uses, so table
    // and projection cannot drift apart unnoticed.
    for (const auto &c : cases) {
        const bool is50to2 = c.inMask == 0x37 && c.outMask == 0x3;
        const bool is70to2 = c.inMask == 0x637 && c.outMask == 0x3;
        const bool is70to50 = c.inMask == 0x637 && c.outMask == 0x37;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            for (std::size_t col = 0; col < c.rows[r].size(); ++col) {
                if (is50to2) EXPECT_EQ(rgrgfltChDnMix6_2[r][col], c.rows[r][col]);
                if (is70to2) EXPECT_EQ(rgrgfltChDnMix8_2[r][col], c.rows[r][col]);
                if (is70to50) EXPECT_EQ(rgrgfltChDnMix8_6[r][col], c.rows[r][col]);
            }
        }
    }
}

// ---- Model of the panning ---------------------------------------------------------------
// Each input speaker lies on the clockwise arc from some output speaker L to the next
// output speaker U, with 0 < (a - az L) mod 360 <= arc; the pan angle is that offset over
// the arc in steps of 1/1024 turn (truncated), and L and U get its cosine and sine.

constexpr int32_t kAzimuth[11] = {330, 30, 0, -1, 225, 135, 345, 15, 180, 250, 110};

// Rounds down like the library's sine table but is computed afresh, so an error in that table
// shows up as a mismatch. 128 steps give 23170.
int32_t q15_sine(int32_t steps) {  // 256 steps = a right angle
    return static_cast<int32_t>(std::floor(32768.0 * std::sin(steps * std::numbers::pi / 512.0)));
}

struct Speaker { int32_t channel, azimuth; };

// The LFE gets no entry, yet it still uses up a channel number. For 0x3F the listed channels are
// 0, 1, 2, 4 and 5, so gains land in the right rows and columns of the full matrix.
std::vector<Speaker> speakers_without_lfe(int32_t mask) {
    std::vector<Speaker> list;
    int32_t channel = 0;
    for (int bit = 0; bit < 11; ++bit) {
        if ((mask >> bit & 1) == 0) continue;
        if (bit != 3) list.push_back({channel, kAzimuth[bit]});
        ++channel;
    }
    return list;
}

// The channel number is the count of set bits below bit 3: 3 for 0x3F, but 1 for 0x10C. Without an
// LFE it is -1.
int32_t lfe_channel(int32_t mask) {
    return (mask & 0x8) == 0 ? -1 : popcount(mask & 0x7);
}

// Fixed gains of three pairs (without LFE), as listed for them.
const std::vector<std::vector<int32_t>> *fixed_gains(int32_t inBase, int32_t outBase) {
    for (const auto &c : known_cases()) {
        // Callers pass masks with bit 3 cleared, so the listed 7.0 to 5.1 case never matches here
        // although its name contains the word too.
        if (std::string(c.name).find("fixed") != std::string::npos && c.inMask == inBase &&
            c.outMask == outBase) {
            return &c.rows;
        }
    }
    return nullptr;
}

// Works in two stages: gains between the full-range speakers first, fixed or panned, then the LFE
// on top. The order matters because an LFE folded into the other speakers scales down gains that
// must already be final.
Matrix model(int32_t inMask, int32_t outMask) {
    const auto in = speakers_without_lfe(inMask);
    const auto out = speakers_without_lfe(outMask);
    const int32_t inLfe = lfe_channel(inMask);
    const int32_t outLfe = lfe_channel(outMask);
    Matrix g{};
    // Clearing bit 3 on both sides lets layouts with an LFE share the fixed gains. These are used
    // as listed and skip the loudness scaling in the other branch.
    if (const auto *fixed = fixed_gains(inMask & ~0x8, outMask & ~0x8)) {
        for (std::size_t r = 0; r < out.size(); ++r) {
            for (std::size_t c = 0; c < in.size(); ++c) {
                // Fixed rows are numbered without the LFE, so both indices go through the channel
                // numbers. For a 5.1 output, fixed row 3 lands in row 4.
                g[static_cast<std::size_t>(out[r].channel)][static_cast<std::size_t>(in[c].channel)] =
                    (*fixed)[r][c];
            }
        }
    } else {
        for (const auto &s : in) {
            const auto col = static_cast<std::size_t>(s.channel);
            // A single output has no neighbour to form an arc with, so each input goes to it at
            // full weight, and the scaling below evens out the sum.
            if (out.size() == 1) {
                g[static_cast<std::size_t>(out[0].channel)][col] = 32768;
                continue;
            }
            for (const auto &lower : out) {
                const Speaker *upper = nullptr;  // the next output speaker clockwise
                // Differences are at most 359, so 361 loses to any other speaker. With two or more
                // outputs, whose azimuths all differ, upper is always found.
                int32_t arc = 361;
                for (const auto &o : out) {
                    // In C++ the remainder keeps the sign of the dividend, hence the second step:
                    // from 330 to 30 the difference is -300, which becomes 60.
                    const int32_t d = ((o.azimuth - lower.azimuth) % 360 + 360) % 360;
                    if (d > 0 && d < arc) {
                        arc = d;
                        upper = &o;
                    }
                }
                const int32_t offset = ((s.azimuth - lower.azimuth) % 360 + 360) % 360;
                // Leaving out 0 and including the arc's end gives each input exactly one arc. An
                // input right on an output speaker belongs to the arc ending there: pan is 256, so
                // that speaker gets 32768 and the lower one 0.
                if (offset > 0 && offset <= arc) {
                    // For an input at 225 between outputs at 30 and 330, the offset is 195 and the
                    // arc 300, so pan is 195 * 256 / 300 = 166. The upper speaker gets the sine of
                    // 166 steps, the lower that of 90.
                    const int32_t pan = offset * 256 / arc;
                    g[static_cast<std::size_t>(lower.channel)][col] = q15_sine(256 - pan);
                    g[static_cast<std::size_t>(upper->channel)][col] = q15_sine(pan);
                }
            }
        }
        // One common factor brings the largest row sum to about 8388608 and keeps the balance
        // between outputs. Mono to stereo gives 23170 in both rows, and each becomes 8388608.
        int64_t loudest = 0;
        for (const auto &row : g) {
            int64_t sum = 0;
            for (int32_t v : row) sum += v;
            loudest = std::max(loudest, sum);
        }
        for (auto &row : g) {
            // The product can reach 32768 * 8388608, or 2 to the 38th, so it needs 64 bits.
            // Multiplying before dividing keeps the precision.
            for (auto &v : row) v = static_cast<int32_t>(int64_t{v} * 8388608 / loudest);
        }
    }
    const int64_t n = popcount(outMask);
    if (inLfe >= 0 && outLfe < 0) {
        for (std::size_t r = 0; r < static_cast<std::size_t>(n); ++r) {
            // The LFE takes 2 parts in 10n + 2 of each row and the others shrink to make room. For
            // 5.1 to mono, 1677721 * 10 / 12 gives 1398100, and the LFE gets 16777216 / 12 =
            // 1398101.
            for (auto &v : g[r]) v = static_cast<int32_t>(v * (10 * n) / (10 * n + 2));
            g[r][static_cast<std::size_t>(inLfe)] = static_cast<int32_t>(16777216 / (10 * n + 2));
        }
    }
    if (inLfe >= 0 && outLfe >= 0) {
        // LFE to LFE is a single gain of one sixteenth of 8388608. It is set after the scaling and
        // so does not depend on the other channels.
        g[static_cast<std::size_t>(outLfe)][static_cast<std::size_t>(inLfe)] = 524288;
    }
    return g;
}

TEST(Projection, MatchesThePanningModelForManyLayouts) {
    constexpr int32_t kMasks[] = {0x4,   0x3,   0x7,   0x33, 0x37,  0x3F,  0x13F, 0xFF, 0x637,
                                  0x63F, 0x60F, 0x1,   0x600, 0x104, 0x6C0, 0x10C, 0x7F0};
    for (int32_t inMask : kMasks) {
        for (int32_t outMask : kMasks) {
            // The rows hold eight gains, and the library rejects layouts with nine channels, so a
            // wider mask added to the list must be skipped or the ASSERT below would fail.
            if (popcount(inMask) > 8 || popcount(outMask) > 8) continue;
            SCOPED_TRACE(testing::Message() << std::hex << "0x" << inMask << " to 0x" << outMask);
            // Zero is the right fill here: the model leaves a silent output LFE at zero, while the
            // library does not write that row.
            GainRows rows(0);
            ASSERT_EQ(project(inMask, outMask, rows), RESAMPLE_OK);
            const Matrix want = model(inMask, outMask);
            for (std::size_t r = 0; r < 8; ++r) {
                for (std::size_t c = 0; c < 8; ++c) {
                    ASSERT_EQ(rows.cells[r][c], want[r][c]) << "row " << r << " column " << c;
                }
            }
        }
    }
}

// ---- Rejections ---------------------------------------------------------------------------

TEST(Projection, RejectedLayoutsLeaveTheRowsUntouched) {
    // Counts are given separately so that they can contradict the masks. Where a bad bit is the
    // subject, the count matches the mask, so the bit alone must cause the rejection.
    struct Case { const char *what; int32_t inCount, inMask, outCount, outMask; };
    constexpr Case kCases[] = {
        {"LFE-only input", 1, 0x8, 2, 0x3},
        {"LFE-only output", 2, 0x3, 1, 0x8},
        {"input count above its mask", 3, 0x3, 2, 0x3},
        {"input count below its mask", 5, 0x3F, 2, 0x3},
        {"output count disagrees", 2, 0x3, 1, 0x3},
        {"bit 11 in the input", 3, 0x803, 2, 0x3},
        {"bit 11 in the output", 2, 0x3, 2, 0x801},
        {"bit 31 in the input", 2, INT32_MIN | 1, 2, 0x3},
        {"nine input channels", 9, 0x1FF, 2, 0x3},
        {"nine output channels", 2, 0x3, 9, 0x1FF},
        {"input mask 0", 0, 0, 2, 0x3},
        {"input count 0", 0, 0x4, 2, 0x3},
        {"output mask 0", 1, 0x4, 0, 0},
        {"output count 0", 1, 0x4, 0, 0x3},
        {"negative count", -1, 0x4, 2, 0x3},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        GainRows rows(kSentinel);
        EXPECT_EQ(InitChDnMixThroughProjections(c.inCount, c.inMask, c.outCount, c.outMask,
                                                rows.ptr),
                  RESAMPLE_ERR_INVALID_ARG);
        // The sentinel must survive in all cells, which holds only if the arguments are checked
        // before the first write.
        for (const auto &row : rows.cells) {
            for (int32_t v : row) ASSERT_EQ(v, kSentinel);
        }
    }
}

TEST(Projection, MissingRowsAreRejected) {
    EXPECT_EQ(InitChDnMixThroughProjections(2, 0x3, 1, 0x4, nullptr), RESAMPLE_ERR_INVALID_ARG);
    GainRows rows(kSentinel);
    rows.ptr[1] = nullptr;  // a row the output layout needs
    EXPECT_EQ(project(0x4, 0x3, rows), RESAMPLE_ERR_INVALID_ARG);
    // Row 0 was usable, yet it must stay untouched: the needed row pointers are all checked before
    // any gain is stored.
    EXPECT_EQ(rows.cells[0][0], kSentinel);
    rows.ptr[1] = rows.cells[1].data();
    rows.ptr[2] = nullptr;  // beyond the output layout: not needed
    EXPECT_EQ(project(0x4, 0x3, rows), RESAMPLE_OK);
}

TEST(Projection, WithoutLfeRejectsBadSpeakersAndCounts) {
    Matrix m{};
    // This function takes one contiguous block of rows eight wide instead of an array of row
    // pointers.
    auto *cells = reinterpret_cast<int32_t(*)[8]>(m.data());
    // Bit 11 is the first one past the eleven speaker positions, 0 to 10.
    EXPECT_EQ(InitNonLFEChDnMixThroughProjections(1, 0x800, 1, 0x4, cells),
              RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(InitNonLFEChDnMixThroughProjections(1, 0x4, 1, 0x800, cells),
              RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(InitNonLFEChDnMixThroughProjections(2, 0x4, 1, 0x4, cells),
              RESAMPLE_ERR_INVALID_ARG);  // fewer speakers than the count
    EXPECT_EQ(InitNonLFEChDnMixThroughProjections(9, 0x1FF, 1, 0x4, cells),
              RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(InitNonLFEChDnMixThroughProjections(0, 0, 1, 0x4, cells), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(InitNonLFEChDnMixThroughProjections(1, 0x4, 1, 0x4, nullptr),
              RESAMPLE_ERR_INVALID_ARG);
    // The count limits the walk: speakers beyond it, even invalid ones, are not looked at.
    EXPECT_EQ(InitNonLFEChDnMixThroughProjections(1, 0x804, 1, 0x4, cells), RESAMPLE_OK);
    // One input into one output carries the whole row sum, so it gets the full 8388608.
    EXPECT_EQ(m[0][0], 8388608);
}

}  // namespace
