// The mixer: set-up of the matrix (including running out of memory at each allocation)
// and the mixing of blocks, in separate buffers and in place, and channel selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mix/mix.h"
#include "support/reference.h"
#include "support/test_support.h"
#include "zuResample/zuResample.h"

namespace {

// Fills 16-bit output before a mix, so any sample that still holds it afterwards was not written.
constexpr int16_t kPoison16 = 0x5A5A;
// Positive, so it fits int32_t, and nonzero at each sample width: shifted down by 16 it is still
// 0x7EAD, and unshifted it saturates. A stray read therefore cannot pass for silence.
constexpr int32_t kPoison32 = 0x7EADBEEF;

// An instance from the given memory table, released at scope exit.
struct Instance {
    // Without a table the user data pointer is null. With one, user is a local that is valid only
    // during the zuResampleInit call, while the table itself must outlive the Instance, because
    // the destructor releases blocks through it.
    explicit Instance(MemOperator *table = nullptr) {
        InitUserData user{0, table};
        EXPECT_EQ(zuResampleInit(&inst, 0, table != nullptr ? &user : nullptr), RESAMPLE_OK);
    }
    // A failed init is only recorded by EXPECT_EQ and does not stop the constructor, so inst may
    // still be null here.
    ~Instance() {
        if (inst != nullptr) zuResampleUninit(inst);
    }
    // A copy would hold the same handle and release it a second time.
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    // Writes the fields straight into the instance, then builds the matrix from them. The status
    // is returned unchecked, so each caller states which one it expects.
    uint32_t set_up(int32_t in, int32_t out, int32_t sampleBytes = 2, int32_t mode = 1) {
        inst->inChannels = in;
        inst->outChannels = out;
        inst->sampleBytes = sampleBytes;
        inst->mixMode = mode;
        return InitChanDnUpMix(inst);
    }
    // Mixes into a separate buffer of frames x outChannels samples followed by poison.
    std::vector<int16_t> mix(const std::vector<int32_t> &input, int32_t frames,
                             std::size_t extra = 16) {
        // frames must not be negative here, since the product is converted to an unsigned size.
        // The test with -3 frames calls ChannelDownMixType directly for that reason.
        std::vector<int16_t> out(static_cast<std::size_t>(frames * inst->outChannels) + extra,
                                 kPoison16);
        EXPECT_EQ(ChannelDownMixType(inst, input.data(), frames, out.data()), frames);
        for (std::size_t i = out.size() - extra; i < out.size(); ++i) {
            EXPECT_EQ(out[i], kPoison16) << "written beyond the block at " << i;
        }
        // Drops the poison, so callers compare exactly frames x outChannels samples.
        out.resize(out.size() - extra);
        return out;
    }
    // Mixes a copy of input in place; returns the output samples.
    std::vector<int16_t> mix_in_place(const std::vector<int32_t> &input, int32_t frames) {
        const std::size_t out_samples = static_cast<std::size_t>(frames * inst->outChannels);
        // The buffer must hold whichever is larger, the 32-bit input or the 16-bit output packed
        // two to a word and rounded up. Seven frames of 1 to 8 channels need 7 words for the input
        // but 28 for the 56 output samples.
        std::vector<int32_t> buf(std::max(input.size(), (out_samples + 1) / 2), kPoison32);
        std::copy(input.begin(), input.end(), buf.begin());
        EXPECT_EQ(ChannelDownMixType(inst, buf.data(), frames,
                                     reinterpret_cast<int16_t *>(buf.data())),
                  frames);
        std::vector<int16_t> out(out_samples);
        // The words are read back as int16_t by copying bytes, which keeps clear of the aliasing
        // rules. The output lies packed from the start of the buffer.
        std::memcpy(out.data(), buf.data(), out_samples * sizeof(int16_t));
        return out;
    }

    ResampleInstance *inst = nullptr;
};

std::vector<int32_t> repeat(std::vector<int32_t> frame, int frames) {
    std::vector<int32_t> all;
    for (int f = 0; f < frames; ++f) all.insert(all.end(), frame.begin(), frame.end());
    return all;
}

// floor(a / 2^n) by division, not by shifting.
int64_t floor_div(int64_t a, int n) { return zuref::floor_div(a, int64_t{1} << n); }

// Mix of one block from the instance's gains: per-term floors, 32-bit wrapping sum, input
// shift, saturation.
std::vector<int16_t> reference_mix(const ResampleInstance *inst, const std::vector<int32_t> &x,
                                   int32_t frames) {
    // Bits below the 16-bit sample: 0, 8 or 16 for 2, 3 or 4 bytes.
    const int s = (inst->sampleBytes - 2) * 8;
    std::vector<int16_t> out;
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t k = 0; k < inst->outChannels; ++k) {
            int64_t sum = 0;
            for (int32_t c = 0; c < inst->inChannels; ++c) {
                // Each product is floored before it is added. Flooring the finished sum instead
                // would lose less and give other samples. The gains carry 23 fraction bits, so 1
                // << 23 stands for one.
                sum += floor_div(int64_t{x[static_cast<std::size_t>(f * inst->inChannels + c)]} *
                                     inst->mixMatrix[k][c],
                                 23);
            }
            // Keeping the low 32 bits of the 64-bit sum equals a 32-bit accumulator that wraps
            // after each term, because reduction modulo 2^32 may be done at any point of an
            // addition.
            const auto wrapped = static_cast<int32_t>(static_cast<uint32_t>(sum));
            // The shift comes after the sum, so the low bits of wide input still take part in it.
            // Saturation must come last, as it applies to the 16-bit scale.
            const int64_t v = floor_div(wrapped, s);
            out.push_back(zuref::clamp16(v));
        }
    }
    return out;
}

// ---- Known outputs ---------------------------------------------------------------------

TEST(Mixer, KnownOutputs) {
    // frame holds one input frame of in samples and want the matching out samples, so want.size()
    // is also the output stride below.
    struct Case {
        const char *what;
        int32_t in, out, sampleBytes;
        std::vector<int32_t> frame;
        std::vector<int16_t> want;
    };
    // The rows for 1000 and -1000 pin down the per-term floors: 997 and -1002 add up to -5, so
    // five of the six products have a fraction, and each of those rounds down for either sign. At
    // 24 bits the same loss is 256 times smaller, hence 999. In the last row -5 * 65536 - 1
    // shifted down by 16 gives -6, not -5.
    const Case kCases[] = {
        {"5.1 to stereo, 1000", 6, 2, 2, {1000, 1000, 1000, 1000, 1000, 1000}, {997, 997}},
        {"5.1 to stereo, -1000", 6, 2, 2, {-1000, -1000, -1000, -1000, -1000, -1000},
         {-1002, -1002}},
        {"5.1 to stereo, -32768 saturates", 6, 2, 2,
         {-32768, -32768, -32768, -32768, -32768, -32768}, {-32768, -32768}},
        {"5.1 to stereo, 32767", 6, 2, 2, {32767, 32767, 32767, 32767, 32767, 32767},
         {32764, 32764}},
        {"5.1 to stereo, 24-bit", 6, 2, 3,
         {256000, 256000, 256000, 256000, 256000, 256000}, {999, 999}},
        {"stereo to mono, up", 2, 1, 2, {1001, 1000}, {1000}},
        {"stereo to mono, down", 2, 1, 2, {-1001, -1000}, {-1001}},
        {"three fronts to stereo", 3, 2, 2, {10000, -10000, 20000}, {14141, 2426}},
        {"stereo to 5.1", 2, 6, 4, {-5 * 65536 - 1, 7 * 65536}, {-6, 7, 0, 0, 0, 0}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        Instance m;
        ASSERT_EQ(m.set_up(c.in, c.out, c.sampleBytes), RESAMPLE_OK);
        // The frame is repeated so that a wrong stride, or something carried from one frame to the
        // next, shows up in the later ones.
        const auto got = m.mix(repeat(c.frame, 3), 3);
        for (int f = 0; f < 3; ++f) {
            for (std::size_t k = 0; k < c.want.size(); ++k) {
                EXPECT_EQ(got[static_cast<std::size_t>(f) * c.want.size() + k], c.want[k])
                    << "frame " << f << " channel " << k;
            }
        }
        EXPECT_EQ(m.inst->inMask, DefaultChannelMask(c.in));
        EXPECT_EQ(m.inst->outMask, DefaultChannelMask(c.out));
    }
}

// Every pair of channel counts: in place gives exactly what separate buffers give, and
// both match the reference computed from the instance's gains.
TEST(Mixer, InPlaceEqualsSeparateBuffersForEveryPairOfCounts) {
    // A new seed on each run. The trace prints it on failure, and putting that number here repeats
    // the run.
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed=" << seed);
    std::mt19937 rng(seed);
    constexpr int32_t kFrames = 7;
    for (int32_t in = 1; in <= 8; ++in) {
        for (int32_t out = 1; out <= 8; ++out) {
            if (in == out) continue;
            // Spreads the three widths over the pairs: 1 to 2 runs with 2 bytes, 1 to 3 with 3 and
            // 2 to 6 with 4.
            const int32_t bytes = 2 + (in + out) % 3;
            SCOPED_TRACE(testing::Message() << in << " to " << out << ", " << bytes << " bytes");
            Instance m;
            ASSERT_EQ(m.set_up(in, out, bytes), RESAMPLE_OK);
            std::vector<int32_t> x(static_cast<std::size_t>(kFrames * in));
            for (auto &v : x) {
                // Full scale of the width, the edges now and then.
                const uint32_t r = rng();
                // About one sample in eight is an edge value, and the rest take the upper half of
                // the random word.
                const int32_t v16 = r % 16 == 0 ? -32768 : r % 16 == 1 ? 32767
                                                         : static_cast<int16_t>(r >> 16);
                // The shift is done unsigned because v16 may be negative. The second term fills
                // the bits below with noise: none for 2 bytes, 8 bits for 3 and 16 bits for 4, so
                // the floors have something to drop.
                v = static_cast<int32_t>(static_cast<uint32_t>(v16) << ((bytes - 2) * 8)) |
                    static_cast<int32_t>((rng() & 0xFFFF) >> (16 - (bytes - 2) * 8));
            }
            const auto separate = m.mix(x, kFrames);
            // Checked before the in-place run, so a failure further down points to overlapping
            // buffers and not to the arithmetic.
            ASSERT_EQ(separate, reference_mix(m.inst, x, kFrames));
            // An output frame takes 2 x out bytes and an input frame 4 x in. For 1 to 8 that is 16
            // against 4, so writing frame 0 first would overwrite input frames 1 to 3 before they
            // were read.
            const auto in_place = m.mix_in_place(x, kFrames);
            ASSERT_EQ(in_place, separate);
            if (in == 2 && out == 6) {  // only the fronts carry the stereo input
                for (int32_t f = 0; f < kFrames; ++f) {
                    for (int32_t k = 0; k < 6; ++k) {
                        const int32_t want =
                            k < 2 ? x[static_cast<std::size_t>(2 * f + k)] >> ((bytes - 2) * 8) : 0;
                        EXPECT_EQ(in_place[static_cast<std::size_t>(6 * f + k)], want);
                    }
                }
            }
        }
    }
}

TEST(Mixer, NoMixingModeAndEmptyBlocksWriteNothing) {
    struct Case { int32_t in, out, mode, frames; };
    // Mode 0 with four frames must write nothing and still return 4. The other rows have no frames
    // to mix, and a count of -3 must come back unchanged.
    constexpr Case kCases[] = {{6, 2, 0, 4}, {2, 3, 0, 4}, {6, 2, 1, 0}, {3, 2, 1, 0},
                               {4, 2, -2, 0}, {6, 2, 1, -3}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << " mode " << c.mode
                                        << " frames " << c.frames);
        Instance m;
        // For selection the matrix is built in mode 1 and the mode switched afterwards, so the
        // block is empty only because of its frame count.
        ASSERT_EQ(m.set_up(c.in, c.out, 2, c.mode == -2 ? 1 : c.mode), RESAMPLE_OK);
        m.inst->mixMode = c.mode;
        m.inst->selectMask = 0x3;
        // Input and output both have room for four whole frames, so a mixer that did write would
        // be caught by the comparisons without leaving the buffers.
        std::vector<int32_t> x(static_cast<std::size_t>(4 * c.in), 1000);
        const auto before = x;
        std::vector<int16_t> out(64, kPoison16);
        EXPECT_EQ(ChannelDownMixType(m.inst, x.data(), c.frames, out.data()), c.frames);
        EXPECT_EQ(x, before);
        EXPECT_EQ(std::count(out.begin(), out.end(), kPoison16), 64);
    }
}

// ---- Matrices that do not fit ----------------------------------------------------------

TEST(Mixer, CountsAboveEightGiveSilence) {
    for (const auto [in, out] : {std::pair{9, 2}, std::pair{2, 9}}) {
        SCOPED_TRACE(testing::Message() << in << " to " << out);
        Instance m;
        EXPECT_EQ(m.set_up(in, out), 1u);  // the layouts are not projected
        // The status of 1 does not mean a missing matrix: it is complete for these counts, yet
        // loud input has to come out as zeros.
        EXPECT_TRUE(zu::mix_matrix_ready(m.inst));
        const auto got = m.mix(std::vector<int32_t>(static_cast<std::size_t>(3 * in), 20000), 3);
        EXPECT_EQ(std::count(got.begin(), got.end(), 0), static_cast<long>(got.size()));
    }
}

TEST(Mixer, CountsThatGrewAfterTheSetUpGiveSilence) {
    Instance m;
    ASSERT_EQ(m.set_up(2, 1), RESAMPLE_OK);
    // The count changes without a new set-up, so the matrix must be checked against the current
    // counts before each use. Otherwise the mixer would read past the end of a row.
    m.inst->inChannels = 6;  // the rows hold two gains, not six
    EXPECT_FALSE(zu::mix_matrix_ready(m.inst));
    auto got = m.mix(std::vector<int32_t>(12, 1000), 2);
    EXPECT_EQ(got, std::vector<int16_t>(2, 0));
    m.inst->inChannels = 2;
    m.inst->outChannels = 2;  // one row too few
    EXPECT_FALSE(zu::mix_matrix_ready(m.inst));
    got = m.mix(std::vector<int32_t>(4, 1000), 2);
    EXPECT_EQ(got, std::vector<int16_t>(4, 0));
    // Back at the counts of the set-up the same matrix is usable again, so the refused mixes did
    // not discard it.
    m.inst->outChannels = 1;
    EXPECT_TRUE(zu::mix_matrix_ready(m.inst));
    EXPECT_FALSE(zu::mix_matrix_ready(nullptr));
}

TEST(Mixer, SetUpWithoutInstance) { EXPECT_EQ(InitChanDnUpMix(nullptr), RESAMPLE_ERR_INVALID_ARG); }

TEST(Mixer, NoMixingModeLeavesTheRowsZero) {
    Instance m;
    // Mode 0 still allocates the rows and sets the masks, and only the gains stay zero. Six
    // channels give the six low bits, 0x3F.
    ASSERT_EQ(m.set_up(6, 2, 2, 0), RESAMPLE_OK);
    ASSERT_TRUE(zu::mix_matrix_ready(m.inst));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 6; ++c) EXPECT_EQ(m.inst->mixMatrix[r][c], 0);
    }
    EXPECT_EQ(m.inst->inMask, 0x3F);
}

// Running out of memory at each allocation of the set-up (the row array, then each row),
// after an earlier successful set-up whose matrix goes back first.
TEST(Mixer, OutOfMemoryAtEveryAllocationOfTheSetUp) {
    struct Counts { int32_t in, out; };
    for (const auto counts : {Counts{6, 2}, Counts{2, 5}, Counts{3, 1}}) {
        // Allocation 1 is the row array and 2 to 1 + out are the rows, so 6 to 2 has three ways to
        // fail and 2 to 5 has six.
        for (int n = 1; n <= 1 + counts.out; ++n) {
            SCOPED_TRACE(testing::Message() << counts.in << " to " << counts.out
                                            << ", allocation " << n << " fails");
            // Declared outside the inner block so that it outlives the Instance and can be asked
            // for leaks after the release.
            zutest::CountingTable table;
            {
                Instance m(table.table());
                // Blocks held by the bare instance, the baseline for the counts below.
                const int init_blocks = table.live();
                ASSERT_EQ(m.set_up(counts.in, counts.out), RESAMPLE_OK);
                EXPECT_EQ(table.live(), init_blocks + 1 + counts.out);

                // Marker values that a completed set-up would replace with the masks of the
                // layouts.
                m.inst->inMask = -7;
                m.inst->outMask = -7;
                table.fail_at(n);
                EXPECT_EQ(InitChanDnUpMix(m.inst), RESAMPLE_ERR_OUT_OF_MEMORY);
                EXPECT_FALSE(zu::mix_matrix_ready(m.inst));
                // Only a failed row array leaves the pointer null. After a later failure the array
                // exists with rows missing, so a null test alone does not tell whether the matrix
                // can be used.
                EXPECT_EQ(m.inst->mixMatrix == nullptr, n == 1);
                // The n - 1 allocations before the failure stay with the instance. For 6 to 2 and
                // n = 3 these are the array and the first row.
                EXPECT_EQ(table.live(), init_blocks + n - 1);  // the old matrix went back
                EXPECT_EQ(m.inst->inMask, -7);  // nothing past the failure ran
                EXPECT_EQ(m.inst->outMask, -7);

                // Silence, frames x outChannels samples, nothing read from the rows.
                const auto silent = m.mix(std::vector<int32_t>(
                                              static_cast<std::size_t>(4 * counts.in), 1000),
                                          4);
                EXPECT_EQ(silent, std::vector<int16_t>(silent.size(), 0));
                EXPECT_EQ(silent.size(), static_cast<std::size_t>(4 * counts.out));

                // The retry must first give back the partial matrix, or the live count below would
                // be n - 1 too high.
                ASSERT_EQ(InitChanDnUpMix(m.inst), RESAMPLE_OK);  // memory is back
                EXPECT_TRUE(zu::mix_matrix_ready(m.inst));
                EXPECT_EQ(table.live(), init_blocks + 1 + counts.out);
                const std::vector<int32_t> x(static_cast<std::size_t>(4 * counts.in), 1000);
                EXPECT_EQ(m.mix(x, 4), reference_mix(m.inst, x, 4));

                // Fails once more so that the destructor meets a null matrix for n = 1 and one
                // with missing rows for larger n.
                table.fail_at(n);
                EXPECT_EQ(InitChanDnUpMix(m.inst), RESAMPLE_ERR_OUT_OF_MEMORY);
            }  // Uninit releases the incomplete matrix too
            EXPECT_EQ(table.live(), 0);
            EXPECT_FALSE(table.bad_free());
        }
    }
}

// ---- Channel selection -------------------------------------------------------------------

TEST(Mixer, ChannelSelection) {
    struct Case {
        const char *what;
        int32_t in, sampleBytes;
        uint32_t selectMask;
        int32_t out;
        std::vector<int32_t> frame;
        std::vector<int16_t> want;
    };
    // Output k takes the channel of the k-th set bit, counted from bit 0. Mask 0xD has bits 0, 2
    // and 3, which pick 100, 300 and -400. A bit past the last channel still uses up an output and
    // leaves it zero: 0x8005 gives 100, 300, 0. In each row out equals the number of bits set
    // among the low 16.
    const Case kCases[] = {
        {"bits 0, 2, 3", 4, 2, 0xD, 3, {100, -200, 300, -400}, {100, 300, -400}},
        {"bit 15 beyond the frame is silent", 4, 2, 0x8005, 3, {100, -200, 300, -400},
         {100, 300, 0}},
        {"bit 4 of four channels is silent", 4, 2, 0x12, 2, {1, 2, 3, 4}, {2, 0}},
        {"mono duplicated: bit 2 of two channels", 2, 2, 0x6, 2, {-7, 9}, {9, 0}},
        {"bits above 15 are ignored", 2, 2, 0x10003, 2, {11, -12}, {11, -12}},
        {"24-bit: shifted down toward minus infinity, saturated", 3, 3, 0x7, 3,
         {1000 * 256 + 255, -1, INT32_MAX}, {1000, -1, 32767}},
        {"24-bit: low saturation", 2, 3, 0x3, 2, {INT32_MIN, -32768 * 256}, {-32768, -32768}},
        {"32-bit", 2, 4, 0x3, 2, {-3 * 65536 - 1, 0x7FFFFFFF}, {-4, 32767}},
        {"order follows the bits, not the mask's value", 8, 2, 0x81, 2,
         {1, 2, 3, 4, 5, 6, 7, 8}, {1, 8}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        Instance m;  // no matrix at all: selection must not need one
        m.inst->inChannels = c.in;
        m.inst->outChannels = c.out;
        m.inst->sampleBytes = c.sampleBytes;
        m.inst->mixMode = -2;
        m.inst->selectMask = c.selectMask;
        ASSERT_EQ(m.inst->mixMatrix, nullptr);
        // The last frame is followed by poison that must not show up.
        std::vector<int32_t> x = repeat(c.frame, 2);
        // Sixteen words cover the furthest stray read: bit 15 on a last frame of four channels
        // would land on the twelfth word past its end.
        x.insert(x.end(), 16, kPoison32);
        const auto got = m.mix(x, 2);
        EXPECT_EQ(got, [&] {
            auto w = c.want;
            w.insert(w.end(), c.want.begin(), c.want.end());
            return w;
        }());
        // Takes the poison off again, so the in-place buffer is no longer than the two frames
        // need.
        x.resize(x.size() - 16);
        EXPECT_EQ(m.mix_in_place(x, 2), got);
    }
}

TEST(Mixer, ChannelSelectionIgnoresAMatrixBuiltForOtherCounts) {
    Instance m;
    ASSERT_EQ(m.set_up(2, 1), RESAMPLE_OK);  // one row of two gains
    m.inst->inChannels = 8;
    m.inst->outChannels = 4;
    m.inst->mixMode = -2;
    // Bits 4 to 7 pick the last four of eight channels. Looking up gains here would go past the
    // single row of two, so the result may depend on the mask alone.
    m.inst->selectMask = 0xF0;
    std::vector<int32_t> x = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(m.mix(x, 1), (std::vector<int16_t>{5, 6, 7, 8}));
}

}  // namespace
