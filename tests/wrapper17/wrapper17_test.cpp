// zu::Resampler compiled as C++17: every form without std::span gives the output of the
// vector form, the caller's buffer of any size included; reset and finish start streams
// as a new converter would; the host's memory table serves every block.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "zuResample/Resampler.hpp"

// C++20 brings std::span, so a newer standard stops the build here. The forms under test are those
// that take a pointer and a count.
static_assert(__cplusplus < 202002L, "this test checks the C++17 form of the wrapper");

namespace {

// One channel count serves both sides, so these streams are resampled without being mixed. Fields
// not set here, such as sampleBytes and memory, keep their defaults.
zu::ResamplerConfig config(int in, int out, int channels, int quality, bool continuous, bool raw) {
    zu::ResamplerConfig c;
    c.inRate = in;
    c.outRate = out;
    c.inChannels = channels;
    c.outChannels = channels;
    c.quality = quality;
    c.timing = continuous ? zu::Timing::continuous : zu::Timing::compat;
    c.raw = raw;
    return c;
}

// The copy takes bytes.size() bytes into a vector of n samples, so random_pcm must return no more
// than 2 * n bytes.
std::vector<int16_t> samples(std::size_t n, uint32_t seed) {
    const std::vector<uint8_t> bytes = zutest::random_pcm(n, 2, seed);
    std::vector<int16_t> s(n);
    std::memcpy(s.data(), bytes.data(), bytes.size());
    return s;
}

// The reference of these tests: one convert() call with the whole input, then finish(), which
// appends the tail to the same vector.
std::vector<int16_t> whole(const zu::ResamplerConfig &c, const std::vector<int16_t> &in) {
    zu::Resampler rs(c);
    std::vector<int16_t> out;
    rs.convert(in.data(), in.size(), out);
    rs.finish(out);
    return out;
}

// The stream into a caller's buffer of `capacity` samples, input offered in pieces and
// offered again where it was not taken.
std::vector<int16_t> into_buffer(const zu::ResamplerConfig &c, const std::vector<int16_t> &in,
                                 std::size_t capacity, std::size_t piece) {
    zu::Resampler rs(c);
    std::vector<int16_t> out, buffer(capacity);
    std::size_t at = 0;
    // The call count is bounded, so a converter that stops taking input fails the check on `at`
    // below and does not hang the test.
    for (int guard = 0; at < in.size() && guard < 100000; ++guard) {
        const std::size_t n = std::min(piece, in.size() - at);
        const zu::Converted r = rs.convert(in.data() + at, n, buffer.data(), buffer.size());
        EXPECT_LE(r.consumed, n);
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.written));
        at += r.consumed;
    }
    EXPECT_EQ(at, in.size());
    // A return of 0 means the stream is drained. With a capacity of 1 this takes one call per
    // sample left, and a stereo frame is split over two calls.
    for (int guard = 0; guard < 100000; ++guard) {
        const std::size_t n = rs.finish(buffer.data(), buffer.size());
        if (n == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(rs.pending_samples(), 0u);
    return out;
}

}  // namespace

TEST(Wrapper17, CallersBufferOfAnySizeGivesTheVectorsOutput) {
    const std::vector<int16_t> in = samples(2 * 3001, 4);
    for (const zu::ResamplerConfig &c :
         {config(44100, 48000, 2, 1, true, false), config(16000, 44100, 2, 2, false, false),
          config(48000, 8000, 2, 0, true, false), config(48000, 48000, 2, 1, false, false),
          config(22050, 96000, 2, 2, true, true)}) {
        SCOPED_TRACE(testing::Message() << c.inRate << "->" << c.outRate << " raw " << c.raw);
        const std::vector<int16_t> expected = whole(c, in);
        // A capacity of 1 cannot hold a stereo frame, 37 ends in the middle of one, and 100000
        // takes the whole stream at once. A piece of 7 samples splits an input frame, three and a
        // half frames at a time.
        for (const auto &[capacity, piece] : {std::pair<std::size_t, std::size_t>{1, 7}, {37, 5000},
                                              {1000, 333}, {100000, 100000}}) {
            EXPECT_EQ(into_buffer(c, in, capacity, piece), expected) << capacity << " " << piece;
        }
    }
}

TEST(Wrapper17, TypedAndPackedInputMatchBytes) {
    zu::ResamplerConfig c = config(48000, 44100, 2, 1, true, false);
    c.sampleBytes = 3;
    const std::vector<uint8_t> bytes = zutest::random_pcm(2 * 2000, 3, 9);
    std::vector<int32_t> s(bytes.size() / 3);
    // Unpacks 3 bytes into one int32_t, so b is offered sample values where a is offered the
    // packed bytes.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = GetSample(bytes.data() + 3 * i, 3);
    // Both are built from the same c, dither seed included, so the narrowing to 16 bits can be
    // compared sample by sample.
    zu::Resampler a(c), b(c);
    std::vector<int16_t> from_bytes, from_values, buffer(50);
    a.convert(reinterpret_cast<const std::byte *>(bytes.data()), bytes.size(), from_bytes);
    a.finish(from_bytes);
    std::size_t at = 0;
    while (at < s.size()) {
        const zu::Converted r = b.convert(s.data() + at, s.size() - at, buffer.data(), buffer.size());
        from_values.insert(from_values.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.written));
        at += r.consumed;
    }
    for (std::size_t n; (n = b.finish(buffer.data(), buffer.size())) > 0;) {
        from_values.insert(from_values.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(from_values, from_bytes);
}

TEST(Wrapper17, ResetAndHeldFramesAndCounts) {
    const zu::ResamplerConfig c = config(16000, 48000, 2, 1, true, false);
    const std::vector<int16_t> first = samples(2 * 1000, 1), second = samples(2 * 1500, 2);
    zu::Resampler rs(c);
    std::vector<int16_t> out;
    rs.convert(first.data(), 2 * 300, out);
    EXPECT_EQ(rs.frames_held(), 300 - 256);  // one frame of 256 converted
    EXPECT_EQ(rs.input_frames(), 300);
    // 9 x 48000 / 64000 = 6.75 output frames, which rounds to 7.
    EXPECT_EQ(rs.delay_frames(), 7);  // 9 frames at 64 kHz after two half-band doublings
    EXPECT_EQ(rs.output_frames_for(1600), 4800);
    // Drops the 44 held frames and the counts. Left behind, they would shift the second stream
    // against a new converter's output.
    rs.reset();
    EXPECT_EQ(rs.frames_held(), 0);
    EXPECT_EQ(rs.input_frames(), 0);
    out.clear();
    rs.convert(second.data(), second.size(), out);
    rs.finish(out);
    EXPECT_EQ(out, whole(c, second));
    EXPECT_EQ(out.size(), 2u * 4500);
}

TEST(Wrapper17, HostMemoryTableServesEveryBlock) {
    zutest::CountingTable table;
    {
        zu::ResamplerConfig c = config(8000, 44100, 2, 2, true, false);
        c.memory = table.table();
        const std::vector<int16_t> in = samples(2 * 2000, 3);
        zu::ResamplerConfig plain = c;
        plain.memory = nullptr;
        EXPECT_EQ(whole(c, in), whole(plain, in));
        // Without this, the check for no live blocks would also pass if the table had not been
        // used at all.
        EXPECT_GT(table.handed_out(), 0);
    }
    EXPECT_EQ(table.live(), 0);
    EXPECT_FALSE(table.bad_free());
}

TEST(Wrapper17, NewInputWhileFinishingIsRefused) {
    const zu::ResamplerConfig c = config(44100, 48000, 2, 1, true, false);
    const std::vector<int16_t> in = samples(2 * 700, 5);
    zu::Resampler rs(c);
    std::vector<int16_t> buffer(8), out;
    rs.convert(in.data(), in.size(), out);
    // Eight samples are too few for the tail, so the converter is left part-way through finishing.
    ASSERT_GT(rs.finish(buffer.data(), buffer.size()), 0u);
    EXPECT_THROW(rs.convert(in.data(), in.size(), out), zu::ResampleError);
    rs.reset();
    // After reset() the same call has to be accepted: an exception here fails the test.
    rs.convert(in.data(), in.size(), out);
}
