// Output at an odd address: every path stores its samples byte-safe there, giving the same
// bytes as at an aligned address and nothing past the room.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/test_support.h"

namespace {

struct OddCase {
    int32_t quality, continuous, inChannels, outChannels;
};

std::vector<uint8_t> convert(const OddCase &c, int32_t in, int32_t out, const std::vector<uint8_t> &pcm,
                             std::size_t offset) {
    zutest::Converter conv({in, out, c.inChannels, c.outChannels, c.quality, 2, 0xFFFF});
    conv.set(PARAM_CONTINUOUS_TIMING, c.continuous);
    std::vector<uint8_t> bytes(offset + (1 << 17) + 64, 0xA5), got;
    CodecBuffer ib{const_cast<uint8_t *>(pcm.data()), static_cast<uint32_t>(pcm.size())};
    zuResampleSetInputData(conv.handle, &ib);
    for (;;) {
        CodecBuffer ob{bytes.data() + offset, 1 << 17};
        if (zuResampleGetOutputData(conv.handle, &ob, nullptr) != RESAMPLE_OK) break;
        got.insert(got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + ob.length));
        for (std::size_t i = offset + (1 << 17); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xA5);
    }
    return got;
}

}  // namespace

// Every rate pair in both timings at quality 1, stereo; the other qualities, mono, the
// mono and matrix mixes on a table of pairs that reaches every kernel family (ladder,
// whole-number and fractional up-sampling, down-sampling, equal rates).
TEST(OddOutput, EveryPathAtAnOddAddressGivesTheAlignedBytes) {
    const OddCase every_pair[] = {{1, 0, 2, 2}, {1, 1, 2, 2}};
    const OddCase more[] = {{0, 1, 1, 1}, {0, 0, 1, 1}, {2, 1, 1, 2}, {2, 0, 1, 2},
                            {0, 0, 2, 1}, {0, 1, 2, 1}, {2, 0, 6, 2}, {2, 1, 6, 2}};
    const int32_t pairs[][2] = {{8000, 48000},  {16000, 44100}, {44100, 48000}, {48000, 96000},
                                {22050, 88200}, {96000, 44100}, {48000, 8000},  {48000, 48000},
                                {12000, 12000}, {11025, 176400}};
    auto check = [](const OddCase &c, int32_t in, int32_t out) {
        const std::vector<uint8_t> pcm =
            zutest::random_pcm(static_cast<std::size_t>(2 * 512 * c.inChannels), 2, 3);
        EXPECT_EQ(convert(c, in, out, pcm, 1), convert(c, in, out, pcm, 0))
            << in << "->" << out << " q" << c.quality << " continuous " << c.continuous << " "
            << c.inChannels << "->" << c.outChannels;
    };
    for (const OddCase &c : every_pair) {
        for (int32_t in : sampRateTab) {
            for (int32_t out : sampRateTab) check(c, in, out);
        }
    }
    for (const OddCase &c : more) {
        for (const auto &p : pairs) check(c, p[0], p[1]);
    }
}
