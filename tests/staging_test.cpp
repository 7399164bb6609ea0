// Frames from a byte stream: staging, split samples, sample widths, the pass-through and
// its room check, and the argument checks of the stream calls.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/test_support.h"

using zutest::Converter;
using zutest::GuardedOutput;
using zutest::pcm_bytes;

namespace {

// The remaining tests rest on the frame size of these defaults: 256 samples per channel, 2
// channels and 2 bytes each make 1024 bytes, both in and out.
Converter::Settings stereo16() { return {}; }  // 48000 both, 2 -> 2 channels, 16-bit

// A mono frame is 512 samples, so width 2, 3 or 4 takes in 1024, 1536 or 2048 bytes, while the
// 16-bit output is 1024 bytes for each of them.
Converter::Settings mono(int width) {
    Converter::Settings s;
    s.inChannels = 1;
    s.outChannels = 1;
    s.sampleBytes = width;
    return s;
}

// The converter keeps the pointer and reads through it in later pull calls, so the bytes must
// outlive those calls. The tests feed again only once the previous buffer has been fully consumed
// or staged.
uint32_t feed(Converter &c, const uint8_t *bytes, std::size_t n) {
    CodecBuffer in{const_cast<uint8_t *>(bytes), static_cast<uint32_t>(n)};
    return c.api.SetInputData(c.handle, &in);
}

// The buffer record is rebuilt on each call, so nothing a call writes into it carries over to the
// next one. The guard is checked after failing calls too, and with EXPECT, so the return code
// still reaches the caller.
uint32_t pull(Converter &c, GuardedOutput &out, OutputInfo *info = nullptr) {
    CodecBuffer ob = out.buffer();
    const uint32_t rc = c.api.GetOutputData(c.handle, &ob, info);
    EXPECT_TRUE(out.guard_intact());
    return rc;
}

// Copying with memcpy avoids reading bytes through a misaligned int16_t pointer. The values come
// out in host byte order, and an odd last byte is ignored.
std::vector<int16_t> as16(const std::vector<uint8_t> &bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

}  // namespace

// Samples are little-endian and sign-extended from their top byte: 00 00 80 at width 3 is
// 0x800000, which must become -8388608. Widths outside 2 to 4 give 0. For the usable widths each
// vector holds exactly one sample, so reading a byte too many leaves the vector.
TEST(GetSample, Widths) {
    struct Case { std::vector<uint8_t> bytes; int32_t width, want; };
    const Case cases[] = {
        {{0x34, 0x12}, 2, 0x1234}, {{0xFF, 0xFF}, 2, -1}, {{0x00, 0x80}, 2, -32768},
        {{0x00, 0x00, 0x80}, 3, -8388608}, {{0xFF, 0xFF, 0x7F}, 3, 8388607},
        {{0xFF, 0xFF, 0xFF}, 3, -1}, {{0x56, 0x34, 0x12}, 3, 0x123456},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 4, INT32_MAX}, {{0x00, 0x00, 0x00, 0x80}, 4, INT32_MIN},
        {{0x01, 0x02, 0x03, 0x04}, 4, 0x04030201}, {{0x12, 0x34}, 1, 0}, {{1, 2, 3, 4, 5}, 5, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(GetSample(c.bytes.data(), c.width), c.want) << c.width;
}

TEST(PassThrough, WholeFrameOutAndThenAskForMore) {
    Converter c(stereo16());
    const auto input = zutest::random_pcm(512, 2, 11);
    ASSERT_EQ(feed(c, input.data(), input.size()), RESAMPLE_OK);
    GuardedOutput out(1024);
    OutputInfo info{};
    ASSERT_EQ(pull(c, out, &info), RESAMPLE_OK);
    EXPECT_EQ(std::memcmp(out.data(), input.data(), 1024), 0);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleBits, 16);
    EXPECT_EQ(info.length, 1024);
    // The single frame was fully consumed, so a second pull finds neither input nor staged bytes.
    EXPECT_EQ(pull(c, out), RESAMPLE_ERR_NEED_MORE_INPUT);
    EXPECT_EQ(c.handle->stagedBytes, 0);
}

// The first feed holds two frames and 100 bytes over. The third pull stages those 100 bytes, and
// the later 924 complete them to 1024, so the third frame must equal the input from offset 2048.
TEST(PassThrough, StagedTailOpensTheNextFrame) {
    Converter c(stereo16());
    const auto input = zutest::random_pcm(1024 + 50 + 462, 2, 12);  // 2048 + 100 + 924 bytes
    ASSERT_EQ(feed(c, input.data(), 2148), RESAMPLE_OK);
    GuardedOutput out(1024);
    EXPECT_EQ(pull(c, out), RESAMPLE_OK);
    EXPECT_EQ(pull(c, out), RESAMPLE_OK);
    EXPECT_EQ(pull(c, out), RESAMPLE_ERR_NEED_MORE_INPUT);
    EXPECT_EQ(c.handle->stagedBytes, 100);
    EXPECT_EQ(pull(c, out), RESAMPLE_ERR_NEED_MORE_INPUT);  // nothing new: unchanged
    EXPECT_EQ(c.handle->stagedBytes, 100);
    ASSERT_EQ(feed(c, input.data() + 2148, 924), RESAMPLE_OK);
    ASSERT_EQ(pull(c, out), RESAMPLE_OK);
    EXPECT_EQ(std::memcmp(out.data(), input.data() + 2048, 1024), 0);
    EXPECT_EQ(c.handle->stagedBytes, 0);
    EXPECT_EQ(c.handle->inRemaining, 0);
}

// 1023 bytes end after the low byte of the last 16-bit sample. Staging therefore has to count
// bytes, not samples, and one more byte must complete the frame.
TEST(PassThrough, SampleSplitAcrossBuffers) {
    Converter c(stereo16());
    const auto input = zutest::random_pcm(512, 2, 13);
    ASSERT_EQ(feed(c, input.data(), 1023), RESAMPLE_OK);
    GuardedOutput out(1024);
    EXPECT_EQ(pull(c, out), RESAMPLE_ERR_NEED_MORE_INPUT);
    EXPECT_EQ(c.handle->stagedBytes, 1023);
    ASSERT_EQ(feed(c, input.data() + 1023, 1), RESAMPLE_OK);
    ASSERT_EQ(pull(c, out), RESAMPLE_OK);
    EXPECT_EQ(std::memcmp(out.data(), input.data(), 1024), 0);
    EXPECT_EQ(c.handle->stagedBytes, 0);
    EXPECT_EQ(c.handle->inRemaining, 0);
}

// A null pointer is accepted when the length is 0; with a nonzero length it is refused, as the
// StreamArgs tests check.
TEST(PassThrough, EmptyBufferChangesNothing) {
    Converter c(stereo16());
    ASSERT_EQ(feed(c, nullptr, 0), RESAMPLE_OK);
    GuardedOutput out(1024);
    EXPECT_EQ(pull(c, out), RESAMPLE_ERR_NEED_MORE_INPUT);
    EXPECT_EQ(c.handle->stagedBytes, 0);
}

// Narrowing keeps the top 16 bits and drops the rest without rounding: 0x123456 becomes 0x1234,
// and 0x0000FFFF at width 4 becomes 0, not 1.
TEST(PassThrough, NarrowsWideSamples) {
    struct Case { int width; std::vector<int32_t> in; std::vector<int16_t> want; };
    const Case cases[] = {
        {3, {-8388608, 8388607, -1, 0x123456}, {-32768, 32767, -1, 0x1234}},
        {4, {INT32_MAX, INT32_MIN, 0x0000FFFF, 0x00010000, -1}, {32767, -32768, 0, 1, -1}},
        {2, {-32768, 32767, -1, 5}, {-32768, 32767, -1, 5}},
    };
    for (const auto &k : cases) {
        Converter c(mono(k.width));
        // Padding to 512 samples is needed because nothing comes out until a whole mono frame is
        // in.
        std::vector<int32_t> frame(512, 0);
        std::copy(k.in.begin(), k.in.end(), frame.begin());
        const auto bytes = pcm_bytes(frame, k.width);
        const auto r = zutest::stream(c, bytes, {0}, 1024);
        ASSERT_EQ(r.output.size(), 1024u) << k.width;
        const auto got = as16(r.output);
        for (std::size_t i = 0; i < k.want.size(); ++i) EXPECT_EQ(got[i], k.want[i]) << k.width;
        EXPECT_TRUE(r.guard_ok);
    }
}

// The first 1000 bytes are 333 samples and one byte of the next, so the split falls inside a
// 3-byte sample; 536 more bytes complete the 1536.
TEST(PassThrough, TwentyFourBitFrameOf1536Bytes) {
    Converter c(mono(3));
    const auto input = zutest::random_pcm(512, 3, 14);
    GuardedOutput out(1024);
    ASSERT_EQ(feed(c, input.data(), 1000), RESAMPLE_OK);
    EXPECT_EQ(pull(c, out), RESAMPLE_ERR_NEED_MORE_INPUT);
    ASSERT_EQ(feed(c, input.data() + 1000, 536), RESAMPLE_OK);
    EXPECT_EQ(pull(c, out), RESAMPLE_OK);
    EXPECT_EQ(c.handle->stagedBytes, 0);
    EXPECT_EQ(c.handle->inRemaining, 0);
}

TEST(PassThrough, SixChannelOutputInfo) {
    Converter::Settings s;
    s.inRate = s.outRate = 44100;
    s.inChannels = s.outChannels = 6;
    Converter c(s);
    // 256 samples for each of 6 channels at 2 bytes make 3072 bytes, exactly one frame.
    const auto input = zutest::random_pcm(6 * 256, 2, 15);
    ASSERT_EQ(feed(c, input.data(), input.size()), RESAMPLE_OK);
    GuardedOutput out(3072);
    OutputInfo info{};
    ASSERT_EQ(pull(c, out, &info), RESAMPLE_OK);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 6);
    EXPECT_EQ(info.sampleBits, 16);
    EXPECT_EQ(info.length, 3072);
}

// Any chunking of the stream gives the same bytes, for every width; staging crosses
// buffer boundaries in the middle of samples.
TEST(PassThrough, ChunkingNeverChangesTheOutput) {
    for (int width : {2, 3, 4}) {
        Converter::Settings s;
        s.sampleBytes = width;
        // A stereo frame is 512 samples over both channels, so this is nine frames plus 77 samples
        // that never fill a tenth and must not appear in the output.
        const auto input = zutest::random_pcm(512 * 9 + 77, width, 100u + static_cast<uint32_t>(width));
        Converter whole(s);
        const auto ref = zutest::stream(whole, input, {0}, 1024);
        ASSERT_EQ(ref.output.size(), 9u * 1024);
        // The sizes include single bytes, values around 256, one byte short of a 16-bit frame, and
        // 4096, which spans more than one frame at every width.
        const std::vector<std::vector<std::size_t>> chunkings = {
            {1}, {7}, {255}, {256}, {257}, {1023, 1}, {3, 5, 1031, 2, 4096}};
        for (const auto &chunks : chunkings) {
            Converter c(s);
            const auto r = zutest::stream(c, input, chunks, 1024);
            EXPECT_EQ(r.output, ref.output) << "width " << width << " first chunk " << chunks[0];
            EXPECT_TRUE(r.guard_ok);
        }
        // The narrowed samples are the top 16 bits of each input sample.
        const auto got = as16(ref.output);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Input and output have the same channel count, so output sample i comes from input
            // sample i. The shift is 0, 8 or 16 bits for widths 2, 3 and 4.
            ASSERT_EQ(got[i], static_cast<int16_t>(GetSample(&input[i * static_cast<std::size_t>(width)], width) >> ((width - 2) * 8)));
        }
    }
}

// The input holds two frames, and the output offered is one byte short. The refused frame is
// consumed all the same, so a retry with enough room yields the second frame, not the first.
TEST(PassThrough, RoomCheckDropsTheFrame) {
    Converter c(stereo16());
    const auto input = zutest::random_pcm(1024, 2, 16);
    ASSERT_EQ(feed(c, input.data(), input.size()), RESAMPLE_OK);
    zutest::expect_refused_output(c, 1023, RESAMPLE_ERR_OUTPUT_TOO_SMALL);
    GuardedOutput out(1024);
    ASSERT_EQ(pull(c, out), RESAMPLE_OK);                 // the next frame follows
    EXPECT_EQ(std::memcmp(out.data(), input.data() + 1024, 1024), 0);
}

TEST(StreamArgs, NullPointersAndOversizedLengthsChangeNothing) {
    Converter c(stereo16());
    const auto input = zutest::random_pcm(512, 2, 17);
    EXPECT_EQ(c.api.SetInputData(c.handle, nullptr), RESAMPLE_ERR_INVALID_ARG);
    CodecBuffer bad{nullptr, 10};
    EXPECT_EQ(c.api.SetInputData(c.handle, &bad), RESAMPLE_ERR_INVALID_ARG);
    // This length is one more than INT32_MAX. The real buffer is only 1024 bytes, so the refusal
    // must come before any read.
    CodecBuffer huge{const_cast<uint8_t *>(input.data()), 0x80000000u};
    EXPECT_EQ(c.api.SetInputData(c.handle, &huge), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(c.handle->inPtr, nullptr);
    EXPECT_EQ(c.handle->inRemaining, 0);

    ASSERT_EQ(feed(c, input.data(), input.size()), RESAMPLE_OK);
    // A whole frame is waiting here, so the output record is needed and gets checked, before any
    // input is consumed.
    EXPECT_EQ(c.api.GetOutputData(c.handle, nullptr, nullptr), RESAMPLE_ERR_INVALID_ARG);
    CodecBuffer no_buffer{nullptr, 4096};
    EXPECT_EQ(c.api.GetOutputData(c.handle, &no_buffer, nullptr), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(c.handle->inRemaining, 1024);  // nothing consumed
    GuardedOutput out(1024);
    ASSERT_EQ(pull(c, out), RESAMPLE_OK);
    EXPECT_EQ(std::memcmp(out.data(), input.data(), 1024), 0);

    // A call that only stages input does not look at the output record.
    ASSERT_EQ(feed(c, input.data(), 10), RESAMPLE_OK);
    EXPECT_EQ(c.api.GetOutputData(c.handle, nullptr, nullptr), RESAMPLE_ERR_NEED_MORE_INPUT);
    EXPECT_EQ(c.handle->stagedBytes, 10);
}

// The width is not checked when input is set, so the feed succeeds and the refusal comes from
// GetOutputData. The call is made directly, not through pull, to see that the buffer length and
// the preset 7 in the info record stay as they were.
TEST(StreamArgs, UnusableWidthTouchesNothing) {
    for (int32_t width : {0, 1, 5, -2}) {
        Converter::Settings s;
        s.sampleBytes = width;
        Converter c(s);
        const auto input = zutest::random_pcm(600, 2, 18);
        ASSERT_EQ(feed(c, input.data(), input.size()), RESAMPLE_OK);
        GuardedOutput out(4096);
        CodecBuffer ob = out.buffer();
        OutputInfo info{7, 7, 7, 7};
        EXPECT_EQ(c.api.GetOutputData(c.handle, &ob, &info), RESAMPLE_ERR_INVALID_ARG) << width;
        EXPECT_EQ(c.handle->stagedBytes, 0);
        EXPECT_EQ(c.handle->inRemaining, 1200);
        EXPECT_EQ(ob.length, 4096u);
        EXPECT_EQ(info.length, 7);
    }
}

// Changing the frame's shape keeps the staged bytes only while they are less than one
// frame of the new shape; no later call reads outside the stage or the input.
TEST(StagedBytes, ChangesOfShapeKeepOrDrop) {
    struct Case { int32_t id, value; int32_t staged_before, staged_after; };
    // Frame size is samples per channel times channels times width. Width 4 in stereo gives 256 *
    // 2 * 4 = 2048, so 1023 staged bytes stay; PARAM_CHANNELS 1 gives 256 * 1 * 2 = 512, so 1023
    // are dropped but 511 stay.
    const Case cases[] = {
        {PARAM_IN_CHANNELS, 1, 600, 600},       // mono 16-bit: frame 1024 bytes
        {PARAM_IN_CHANNELS, 1, 1023, 1023},
        {PARAM_CHANNELS, 1, 1023, 0},           // frameLength stays 256: frame 512 bytes
        {PARAM_CHANNELS, 1, 511, 511},
        {PARAM_IN_SAMPLE_BYTES, 4, 1023, 1023}, // 2048-byte frames
        {PARAM_IN_SAMPLE_BYTES, 0, 5, 0},       // unusable width: dropped
        {PARAM_IN_SAMPLE_BYTES, 9, 5, 0},
        {PARAM_IN_CHANNELS, 7, 1023, 1023},
    };
    for (const auto &k : cases) {
        Converter c(stereo16());
        const auto input = zutest::random_pcm(4096, 4, 19);
        ASSERT_EQ(feed(c, input.data(), static_cast<std::size_t>(k.staged_before)), RESAMPLE_OK);
        GuardedOutput out(1 << 15);
        // This pull moves the whole first feed into the stage, which sets up the staged count that
        // the parameter change then acts on.
        ASSERT_EQ(pull(c, out), RESAMPLE_ERR_NEED_MORE_INPUT);
        ASSERT_EQ(c.set(k.id, k.value), RESAMPLE_OK);
        EXPECT_EQ(c.handle->stagedBytes, k.staged_after) << std::hex << k.id << " " << k.value;
        // Streaming on must stay inside the buffers (ASan) and give whole frames.
        if (c.handle->sampleBytes >= 2 && c.handle->sampleBytes <= 4) {
            // Equal channel counts on both sides keep the frames free of any channel mixing after
            // the input shape has changed.
            c.set(PARAM_OUT_CHANNELS, c.handle->inChannels);
            ASSERT_EQ(feed(c, input.data(), input.size()), RESAMPLE_OK);
            uint32_t rc;
            // Each successful pull uses up one frame, so the loop ends when less than a frame is
            // left; any other error code also ends it and fails the check below.
            while ((rc = pull(c, out)) == RESAMPLE_OK) {}
            EXPECT_EQ(rc, RESAMPLE_ERR_NEED_MORE_INPUT);
        }
    }
}
