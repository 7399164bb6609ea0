// The FIR low-pass: its tables, its design and its evaluation at every kind of position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "support/reference.h"
#include "zuResample/zuResample.h"

namespace {

// Each length is one less than a power of two, so 128 / (L + 1) divides exactly in the design
// checks: strides 16, 8, 4, 2 and 1.
constexpr int32_t kLengths[] = {7, 15, 31, 63, 127};
constexpr double kQ30 = 1073741824.0;

// ---- Tables ------------------------------------------------------------------------------

TEST(FirTables, EveryEntryRecomputed) {
    for (int n = 0; n < 1024; ++n) {
        // The 1024 entries span half a turn in Q30, so the peak at n = 512 is exactly 1 << 30 and
        // still fits int32.
        const double want = std::round(std::sin(std::numbers::pi * n / 1024.0) * kQ30);
        ASSERT_EQ(SinTab[n], static_cast<int32_t>(want)) << "SinTab[" << n << "]";
    }
    // The window step is rounded to single precision before it is used. With an exact step,
    // entries mirrored about 63 would be equal; the rounding is what makes HammTab[62] and
    // HammTab[64] differ by 2 in the rows below, so dropping the float cast would break the exact
    // match.
    const double theta = static_cast<double>(static_cast<float>(2.0 * std::numbers::pi / 126.0));
    for (int n = 0; n < 127; ++n) {
        const double want = std::round((0.54 - 0.46 * std::cos(n * theta)) * kQ30);
        ASSERT_EQ(HammTab[n], static_cast<int32_t>(want)) << "HammTab[" << n << "]";
    }
}

TEST(FirTables, TellingRows) {
    struct Row { const int32_t *table; int index; int32_t want; };
    const Row rows[] = {
        {SinTab, 0, 0},          {SinTab, 1, 3294193},      {SinTab, 2, 6588356},
        {SinTab, 256, 759250125}, {SinTab, 511, 1073736771}, {SinTab, 512, 1073741824},
        {SinTab, 1023, 3294193}, {HammTab, 0, 85899346},    {HammTab, 1, 86513329},
        {HammTab, 31, 567506781}, {HammTab, 62, 1073127840}, {HammTab, 63, 1073741824},
        {HammTab, 64, 1073127842}, {HammTab, 125, 86513330}, {HammTab, 126, 85899346},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.table[r.index], r.want) << (r.table == SinTab ? "SinTab[" : "HammTab[")
                                            << r.index << "]";
    }
    // Starts at 1 because the mirror of entry 0 would be index 1024, past the 1024 entries
    // recomputed above.
    for (int n = 1; n < 1024; ++n) {
        ASSERT_EQ(SinTab[n], SinTab[1024 - n]) << n;
    }
}

TEST(FirTables, FilterLengthByClassAndQuality) {
    const int32_t want[3][4] = {{31, 15, 7, 7}, {63, 31, 15, 7}, {127, 63, 31, 15}};
    for (int q = 0; q < 3; ++q) {
        for (int cls = 0; cls < 4; ++cls) {
            // The table is flat with four classes per quality: quality 2, class 0 is index 8 and
            // holds 127.
            EXPECT_EQ(FilterLength[cls + 4 * q], want[q][cls]) << "q" << q << " class " << cls;
        }
    }
}

// ---- Design ------------------------------------------------------------------------------

// A filter record over buffers the test owns.
struct Fir {
    // The fill pattern makes a tap written past the requested length visible: the design tests
    // read the entry just after the last tap and expect it unchanged.
    std::vector<int32_t> coeffs = std::vector<int32_t>(ZU_FIR_MAX_TAPS, 0x5A5A5A5A);
    std::vector<int16_t> hist = std::vector<int16_t>(ZU_FIR_HIST_SAMPLES, 0);
    // f points into the two vectors, so they must be declared before it. A copied Fir would still
    // point at the buffers of the one it was copied from.
    FirFilter f{0, coeffs.data(), hist.data(), 0};
    int32_t half() const { return f.length / 2; }
};

TEST(FirDesign, WorkedExampleSevenTapsHalfBand) {
    Fir fir;
    EXPECT_EQ(InitFilter(&fir.f, 7, 0x80000), 0);
    EXPECT_EQ(fir.f.length, 7);
    // Cut-off 0x80000 is 0.5 in Q20, so the centre tap is 524288 * 1024 = 536870912. One step out
    // the angle is pi / 2 (sine 1), two steps out it is pi (sine 0, hence the zero taps), and
    // three steps out 3 pi / 2 (sine -1, hence the negative ends).
    const int32_t want[7] = {-23103991, 0, 294338453, 536870912, 294338453, 0, -23103991};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(fir.coeffs[static_cast<std::size_t>(i)], want[i]) << "tap " << i;
    }
    EXPECT_EQ(fir.coeffs[7], 0x5A5A5A5A) << "wrote beyond the length";
}

TEST(FirDesign, FullBandIsOneCentreTap) {
    for (const int32_t L : kLengths) {
        Fir fir;
        // At 1 << 20 the angle for tap k is k whole multiples of pi, so each side tap has sine 0
        // and only the centre, 2^20 * 1024 = 2^30, remains.
        InitFilter(&fir.f, L, 1 << 20);
        for (int32_t i = 0; i < L; ++i) {
            EXPECT_EQ(fir.coeffs[static_cast<std::size_t>(i)], i == L / 2 ? (1 << 30) : 0)
                << "L=" << L << " tap " << i;
        }
    }
}

TEST(FirDesign, ZeroCutOffIsSilence) {
    for (const int32_t L : kLengths) {
        Fir fir;
        InitFilter(&fir.f, L, 0);
        for (int32_t i = 0; i < L; ++i) {
            EXPECT_EQ(fir.coeffs[static_cast<std::size_t>(i)], 0) << "L=" << L << " tap " << i;
        }
    }
}

// Against a double-precision windowed sinc: the angle on the table's grid of pi / 1024
// (the design indexes the sine table), the window evaluated afresh. The Q20 intermediate
// truncates, worth up to about 2^10 units of Q30 after the window.
TEST(FirDesign, MatchesWindowedSincForEveryLengthAndCutOff) {
    const double theta = static_cast<double>(static_cast<float>(2.0 * std::numbers::pi / 126.0));
    const int32_t cutoffs[] = {43690, 174762, 262144, 349525, 523099, 524288, 786432,
                               963379, 1 << 20};
    for (const int32_t L : kLengths) {
        for (const int32_t f : cutoffs) {
            SCOPED_TRACE(testing::Message() << "L=" << L << " cutoff=" << f);
            Fir fir;
            InitFilter(&fir.f, L, f);
            const int32_t half = L / 2;
            // Shorter filters step through the same 127-entry window from its centre at 63. With 7
            // taps the stride is 16 and the outermost tap uses entry 63 + 3 * 16 = 111; with 127
            // taps the stride is 1 and it uses entry 126, the last.
            const int32_t stride = 128 / (L + 1);
            EXPECT_EQ(fir.coeffs[static_cast<std::size_t>(half)], f * 1024);
            for (int32_t k = 1; k <= half; ++k) {
                // The floor matters when the product falls just short of a grid point: k = 3 with
                // cut-off 349525 gives 1048575 / 1024 = 1023.999, which becomes index 1023 and not
                // 1024.
                const double angle =
                    std::numbers::pi * std::floor(double(k) * f / 1024.0) / 1024.0;
                const double w = 0.54 - 0.46 * std::cos((63 + k * stride) * theta);
                // The sinc's divisor takes pi as 3217 / 1024, about 3.14160; it has to stay the
                // ratio the design uses for the comparison to be like with like.
                const double want = w * std::sin(angle) / (k * 3217.0 / 1024.0) * kQ30;
                const auto left = static_cast<std::size_t>(half - k);
                const auto right = static_cast<std::size_t>(half + k);
                EXPECT_NEAR(fir.coeffs[right], want, 1100.0) << "k=" << k;
                // Exact equality, not a tolerance: mirrored window entries can differ by a unit or
                // two, so a design that looked up each side separately could fail here.
                EXPECT_EQ(fir.coeffs[left], fir.coeffs[right]) << "k=" << k;
            }
            // For L = 127 this reads index 127, so ZU_FIR_MAX_TAPS has to be at least 128.
            EXPECT_EQ(fir.coeffs[static_cast<std::size_t>(L)], 0x5A5A5A5A);
        }
    }
}

TEST(FirDesign, LongFiltersPassDcAtUnityGain) {
    // 127 taps at the widest class-0 cut-off, 7 taps near full band: gain within 1 %.
    const struct { int32_t L, f; } cases[] = {{127, 262144}, {63, 524288}, {7, 963379}};
    for (const auto &c : cases) {
        Fir fir;
        InitFilter(&fir.f, c.L, c.f);
        double sum = 0;
        // A constant input is scaled by the sum of the taps, so this sum over 2^30 is the gain at
        // DC.
        for (int32_t i = 0; i < c.L; ++i) sum += fir.coeffs[static_cast<std::size_t>(i)];
        EXPECT_NEAR(sum / kQ30, 1.0, 0.01) << "L=" << c.L;
    }
}

TEST(FirDesign, LengthsBeyondTheTapBufferAreHeldToIt) {
    Fir fir;
    InitFilter(&fir.f, 1000, 1 << 19);
    EXPECT_EQ(fir.f.length, 127);
    InitFilter(&fir.f, -5, 1 << 19);
    EXPECT_EQ(fir.f.length, 0);
    // Even at length 0 the centre tap is stored, at index 0 / 2 = 0, so the coefficient buffer
    // needs room for one entry. The value 2^29 can only come from the second call, as the first
    // left a small outer tap there.
    EXPECT_EQ(fir.coeffs[0], (1 << 19) * 1024);
}

// ---- Evaluation --------------------------------------------------------------------------

// A history and a block laid out as the FIR expects them, inside larger buffers whose
// other samples (before the history that is needed, after the block, other channels) hold
// a poison value. Evaluated with two different poisons, the result must not change.
class FirEval : public testing::Test {
protected:
    static constexpr int32_t kGuard = 64;

    // X(m) of channel ch for m = -histFrames .. blockFrames - 1.
    int32_t x(int32_t m, int32_t ch) const { return frames_[static_cast<std::size_t>((m + base_) * 8 + ch)]; }

    // Must run before eval() and reference(): it designs the taps and draws the samples both read.
    // Samples are kept with a fixed stride of 8 channels whatever the channel count, and base_
    // shifts frame -histFrames to index 0. extraHist adds older frames that eval() leaves
    // poisoned.
    void lay_out(int32_t L, int32_t cutoff, int32_t channels, int32_t histFrames,
                 int32_t blockFrames, int32_t extraHist, uint32_t seed) {
        InitFilter(&fir_.f, L, cutoff);
        C_ = channels;
        hist_frames_ = histFrames;
        block_frames_ = blockFrames;
        extra_hist_ = extraHist;
        base_ = histFrames;
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(-32768, 32767);
        frames_.assign(static_cast<std::size_t>((histFrames + blockFrames) * 8), 0);
        for (auto &s : frames_) s = d(rng);
    }

    // Fills the buffers, poisoning everything that must not be read, and evaluates.
    int32_t eval(int32_t p, int32_t ch, int16_t poison) {
        const int32_t C = C_;
        hist_mem_.assign(ZU_FIR_HIST_SAMPLES + 2 * kGuard, poison);
        int16_t *hist = hist_mem_.data() + kGuard;
        const int32_t count = (hist_frames_ + extra_hist_) * C;
        EXPECT_LE(count, ZU_FIR_HIST_SAMPLES);
        for (int32_t m = -hist_frames_; m < 0; ++m) {
            for (int32_t c = 0; c < C; ++c) {
                // History is aligned to its end, so frame -1 fills the last C samples before
                // count. With C = 2, 3 needed frames and 3 extra, count is 12: frame -1 sits at 10
                // and 11, frame -3 at 6 and 7, and 0 to 5 stay poison.
                hist[count + m * C + c] = c == ch ? static_cast<int16_t>(x(m, c)) : poison;
            }
        }
        block_mem_.assign(static_cast<std::size_t>(block_frames_ * C + kGuard), poison);
        for (int32_t m = 0; m < block_frames_; ++m) {
            block_mem_[static_cast<std::size_t>(m * C + ch)] = static_cast<int16_t>(x(m, ch));
        }
        // The filter is pointed at the guarded buffer on each call, since assign() may have moved
        // it; histCount is in samples over all channels, not frames.
        fir_.f.histBuf = hist;
        fir_.f.histCount = count;
        return FilterProcess(&fir_.f, block_mem_.data(), p, ch, C);
    }

    // Independent reference: the taps in order, each pair rounded once from its 64-bit
    // product, the terms added with 32-bit wrap-around.
    int32_t reference(int32_t p, int32_t ch) const {
        // Uses the taps InitFilter produced, so a mismatch points to the evaluation and not the
        // design. Samples come from frames_, which never holds poison unless a test puts it there.
        return zuref::symmetric_fir(fir_.coeffs.data(), fir_.half(),
                                    [&](int32_t k) { return x(p + k, ch); });
    }

    Fir fir_;
    int32_t C_ = 1, hist_frames_ = 0, block_frames_ = 0, extra_hist_ = 0, base_ = 0;
    std::vector<int32_t> frames_;
    std::vector<int16_t> hist_mem_, block_mem_;
};

TEST_F(FirEval, EveryRunReadsOnlyItsOwnSamples) {
    uint32_t seed = 20240611;
    for (const int32_t L : kLengths) {
        const int32_t half = L / 2;
        for (const int32_t C : {1, 2, 5, 8}) {
            for (const int32_t extra : {0, 3}) {
                // The position -half needs the most history, L - 1 frames, so this skips
                // combinations that would not fit. For example, 127 taps, 8 channels and 3 extra
                // frames need 129 * 8 = 1032 samples.
                if ((L - 1 + extra) * C > ZU_FIR_HIST_SAMPLES) continue;
                const int32_t positions[] = {-half, -half + 1, -1, 0, 1, half - 1, half, half + 2};
                for (const int32_t p : positions) {
                    // The least history and block the position needs.
                    const int32_t histFrames = p < half ? half - p : 0;
                    // The last tap reads frame p + half, so the block ends right there. At p =
                    // -half that leaves a single block frame, with all other taps in the history.
                    const int32_t blockFrames = p + half + 1;
                    lay_out(L, 523099, C, histFrames, blockFrames, extra, ++seed);
                    for (int32_t ch = 0; ch < C; ++ch) {
                        SCOPED_TRACE(testing::Message() << "seed=" << seed << " L=" << L
                                                        << " C=" << C << " p=" << p
                                                        << " ch=" << ch << " extra=" << extra);
                        const int32_t want = reference(p, ch);
                        // Poisons at both ends of the int16 range are held to the same value, so a
                        // stray sample under a tap of any real weight shifts at least one result.
                        EXPECT_EQ(eval(p, ch, 32767), want);
                        EXPECT_EQ(eval(p, ch, -32768), want);
                    }
                }
            }
        }
    }
}

TEST_F(FirEval, FullBandReturnsTheCentreSample) {
    // With half = 15, 30 history frames and 40 block frames allow exactly p = -15 to 24, the two
    // ends of the list below.
    lay_out(31, 1 << 20, 2, 30, 40, 0, 7);
    for (const int32_t p : {-15, -1, 0, 14, 15, 24}) {
        EXPECT_EQ(eval(p, 1, 1234), x(p, 1)) << "p=" << p;
    }
}

TEST_F(FirEval, FullScalePairsDoNotOverflow) {
    // Coefficients just below 1.0 on every tap: each pair term is near 2 x 32767 and the
    // sum far outside int16; it is returned as it is (the caller saturates).
    for (const int16_t s : {int16_t{32767}, int16_t{-32768}}) {
        lay_out(127, 0, 1, 126, 127, 0, 1);
        // Both overrides must follow lay_out(), which rewrites the taps and the samples. A pair
        // sums to as much as 65534, and times 2^30 - 1 that is about 7.0e13, so the product needs
        // 64 bits.
        for (auto &c : fir_.coeffs) c = (1 << 30) - 1;
        for (auto &v : frames_) v = s;
        const int32_t want = reference(0, 0);
        EXPECT_EQ(eval(0, 0, 0), want);
        // All samples are equal, so the reference at 0 holds for each position; 63 reads only the
        // block, while -63 takes all but its last tap from the history.
        EXPECT_EQ(eval(63, 0, 0), want);
        EXPECT_EQ(eval(-63, 0, 0), want);
        EXPECT_GT(std::abs(want), 127 * 32000);
    }
}

}  // namespace
