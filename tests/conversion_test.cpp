// End-to-end conversion through GetOutputData: the half-band ladder, configuration on
// first use, mixing before rate conversion, the room check on every path, the output
// record, and reconfiguration when the stream's set-up changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/test_support.h"

using zutest::Converter;
using zutest::raised;
using zutest::GuardedOutput;

namespace {

// Copies the bytes with memcpy rather than casting the pointer, so alignment does not matter; the
// samples come out in the machine's own byte order. The division rounds down, so an odd trailing
// byte is left out.
std::vector<int16_t> as16(const std::vector<uint8_t> &bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// Builds the set-up most tests start from: quality 1 and two-byte samples unless told otherwise.
// selectMask keeps its default here, so tests about channel selection assign it on the returned
// object before constructing the Converter.
Converter::Settings settings(int32_t in_rate, int32_t out_rate, int32_t in_ch, int32_t out_ch,
                             int32_t quality = 1, int32_t width = 2) {
    Converter::Settings s;
    s.inRate = in_rate;
    s.outRate = out_rate;
    s.inChannels = in_ch;
    s.outChannels = out_ch;
    s.quality = quality;
    s.sampleBytes = width;
    return s;
}

// The library reads input during GetOutputData, so the bytes must outlive the call.
uint32_t feed(Converter &c, const std::vector<uint8_t> &bytes) {
    // CodecBuffer holds a non-const pointer, hence the const_cast. The length is in bytes, not
    // samples.
    CodecBuffer in{const_cast<uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    return c.api.SetInputData(c.handle, &in);
}
// An rvalue vector would die at the end of the feeding statement, before GetOutputData reads it.
// Deleting this overload turns feed(c, random_pcm(...)) into a compile error, which is why each
// test names its input first.
uint32_t feed(Converter &, std::vector<uint8_t> &&) = delete;

// Output room the library asks for one frame of `frames` frames per channel (after the
// ladder) with the configured ratio, written out independently of the library.
uint32_t room_for(int32_t in_rate, int32_t out_rate, int32_t out_ch, int64_t frames) {
    // The ratio is output over input in Q20, taken from the rates in hundreds and truncated. 44100
    // to 48000 gives (480 << 20) / 441 = 1141307, the same value the first test expects in
    // outPerIn. Integer division by 100 also turns 22050 into 220 and 11025 into 110.
    const int64_t ratio_q20 = (int64_t{out_rate / 100} << 20) / (in_rate / 100);
    // Adding half a unit before the shift rounds to the nearest frame: 1141307 * 256 is 278.64
    // frames in Q20, which becomes 279.
    const int64_t f = (ratio_q20 * frames + (1 << 19)) >> 20;
    // The larger of two margins wins: four extra samples overall, or one extra frame. For stereo
    // and f = 279 that is max(1124, 1120) = 1124 bytes. The two are equal at four channels, and
    // the extra frame decides from five channels up.
    return static_cast<uint32_t>(std::max(2 * (out_ch * f + 4), 2 * out_ch * (f + 1)));
}

}  // namespace

// Feeds four stereo frames of 256 in one buffer and drains them with one GetOutputData call each.
// The room of 1124 bytes is exactly what room_for gives for this set-up, while the output itself
// is 279 frames * 4 bytes = 1116.
TEST(Conversion, FortyFourOneToFortyEightStereo) {
    Converter c(settings(44100, 48000, 2, 2));
    const auto input = zutest::random_pcm(512 * 4, 2, 1);
    ASSERT_EQ(feed(c, input), RESAMPLE_OK);
    for (int frame = 0; frame < 4; ++frame) {
        GuardedOutput out(1124);
        CodecBuffer ob = out.buffer();
        OutputInfo info{};
        ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, &info), RESAMPLE_OK) << frame;
        EXPECT_EQ(ob.length, 1116u);
        EXPECT_EQ(info.sampleRate, 48000);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.sampleBits, 16);
        // This length is not the byte count of the output, which is 1116. The expected 2048 equals
        // 256 input frames * 2 channels * 4 bytes; the ladder tests below fit the same product
        // with the frame count after doubling.
        EXPECT_EQ(info.length, 2048);
        EXPECT_TRUE(out.guard_intact());
    }
    // Both ratios are truncated Q20 values: (480 << 20) / 441 = 1141307 and (441 << 20) / 480 =
    // 963379.
    EXPECT_EQ(c.handle->outPerIn, 1141307);
    EXPECT_EQ(c.handle->inPerOut, 963379);
    EXPECT_EQ(c.handle->rateMode, 1);
    EXPECT_EQ(c.handle->filterLength, 7);
    EXPECT_EQ(c.handle->mixMode, 0);
    // 1123 bytes are one short of the room check.
    const auto more = zutest::random_pcm(512, 2, 2);
    // The four earlier frames are used up, so a fresh one is needed; otherwise the call could not
    // get as far as the room check.
    ASSERT_EQ(feed(c, more), RESAMPLE_OK);
    GuardedOutput small(1123);
    CodecBuffer ob = small.buffer();
    EXPECT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_ERR_OUTPUT_TOO_SMALL);
}

// One doubling and equal rates after it: the output is the half-band filter's output.
TEST(Conversion, LadderOnlyGivesTheHalfbandOutput) {
    // Each output rate is the input rate times 2 to the power of doublings, for example 12000 * 4
    // = 48000, so no rate conversion is left after the ladder and the output can be compared
    // sample for sample.
    struct Case { int32_t in_rate, out_rate; int doublings; };
    const Case cases[] = {{32000, 64000, 1}, {24000, 48000, 1}, {8000, 64000, 3},
                          {12000, 48000, 2}, {16000, 64000, 2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.in_rate);
        Converter c(settings(k.in_rate, k.out_rate, 2, 2));
        const auto input = zutest::random_pcm(512 * 3, 2, 3);
        const auto r = zutest::stream(c, input, {0}, 1u << 15);
        // 256 stereo frames double once per step, so three doublings give 2048 frames, or 8192
        // bytes per call.
        const int64_t frames_per_call = 256 << k.doublings;
        ASSERT_EQ(r.frame_bytes.size(), 3u);
        for (uint32_t b : r.frame_bytes) EXPECT_EQ(b, frames_per_call * 4);
        // The ladder raises the rate for its own work, but the handle must still show the caller's
        // rate afterwards, or the next frame would start from the wrong one.
        EXPECT_EQ(c.handle->inRate, k.in_rate);
        EXPECT_EQ(c.handle->rateMode, 0);
        EXPECT_EQ(c.handle->mixMode, 0);

        // Reference: each channel through its own chain of doublings.
        const auto in16 = as16(input);
        const auto got = as16(r.output);
        for (int ch = 0; ch < 2; ++ch) {
            // One filter state per doubling, declared outside the frame loop so that history
            // carries over from frame to frame. Resetting it per frame would make the reference
            // differ at every frame boundary. Three entries cover the longest chain in the table.
            HalfbandState st[3] = {};
            std::vector<int16_t> want;
            for (int f = 0; f < 3; ++f) {
                std::vector<int16_t> x(256);
                // Picks one channel out of the interleaved input: frame 1, sample 0 of channel 1
                // is at (256 + 0) * 2 + 1 = 513.
                for (int i = 0; i < 256; ++i) x[static_cast<std::size_t>(i)] = in16[static_cast<std::size_t>((f * 256 + i) * 2 + ch)];
                for (int d = 0; d < k.doublings; ++d) {
                    std::vector<int16_t> y(x.size() * 2);
                    zuUpsampleBy2(x.data(), static_cast<int16_t>(x.size()), y.data(), &st[d]);
                    // The output of one doubling is the input of the next, so x grows from 256 to
                    // 512, 1024 and 2048 samples in the longest case.
                    x = y;
                }
                want.insert(want.end(), x.begin(), x.end());
            }
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got[i * 2 + static_cast<std::size_t>(ch)], want[i]) << "ch " << ch << " i " << i;
            }
        }
    }
}

// One doubling turns 256 frames into 512: 512 * 4 = 2048 bytes of 16-bit stereo, while the
// record's length is 512 * 2 * 4 = 4096. The record shows the output rate, and the handle keeps
// the input rate.
TEST(Conversion, OutputInfoOfALadderFrame) {
    Converter c(settings(32000, 64000, 2, 2));
    const auto input1 = zutest::random_pcm(512, 2, 4);
    ASSERT_EQ(feed(c, input1), RESAMPLE_OK);
    GuardedOutput out(4096);
    CodecBuffer ob = out.buffer();
    OutputInfo info{};
    ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, &info), RESAMPLE_OK);
    EXPECT_EQ(ob.length, 2048u);
    EXPECT_EQ(info.sampleRate, 64000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.length, 4096);
    EXPECT_EQ(c.handle->inRate, 32000);
}

// A mono frame is 512 samples, so the 1024 samples fed here make two frames. Three doublings give
// 512 * 8 = 4096 output frames, and as both outputs come from the one input channel, left and
// right must be identical.
TEST(Conversion, MonoEightKiloToStereoSixtyFour) {
    Converter c(settings(8000, 64000, 1, 2));
    const auto input2 = zutest::random_pcm(512 * 2, 2, 5);
    ASSERT_EQ(feed(c, input2), RESAMPLE_OK);
    for (int frame = 0; frame < 2; ++frame) {
        GuardedOutput out(16392);  // 4096 frames plus the four-sample margin
        CodecBuffer ob = out.buffer();
        OutputInfo info{};
        ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, &info), RESAMPLE_OK);
        ASSERT_EQ(ob.length, 16384u);
        EXPECT_EQ(info.length, 4096 * 2 * 4);
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(out.samples()[2 * i], out.samples()[2 * i + 1]) << i;
        EXPECT_TRUE(out.guard_intact());
        // Mono is handled as two duplicated channels inside the call, yet the stored count must
        // read 1 again afterwards. Were it left at 2, the next frame would be read as stereo.
        EXPECT_EQ(c.handle->inChannels, 1);
    }
}

TEST(Conversion, MonoToMonoMixesTheDuplicatedChannels) {
    Converter c(settings(44100, 48000, 1, 1));
    const auto input = zutest::random_pcm(512 * 3, 2, 6);
    const auto r = zutest::stream(c, input, {700}, 4096);
    ASSERT_EQ(r.frame_bytes.size(), 3u);
    // Equal channel counts do not skip the mixer here: the mono input has been duplicated, so a
    // matrix of one row and two columns brings it back to one channel while inChannels still reads
    // 1.
    EXPECT_EQ(c.handle->mixMode, 1);
    EXPECT_EQ(c.handle->inChannels, 1);
    EXPECT_EQ(c.handle->mixRows, 1);
    EXPECT_EQ(c.handle->mixCols, 2);
    // 512 * 480 / 441 is about 557.3, and each call is expected to return 558 two-byte samples.
    for (uint32_t b : r.frame_bytes) EXPECT_EQ(b, 558u * 2);
}

TEST(Conversion, MonoToStereoAtEqualRates) {
    Converter c(settings(48000, 48000, 1, 2));
    const auto input3 = zutest::random_pcm(512, 2, 7);
    ASSERT_EQ(feed(c, input3), RESAMPLE_OK);
    {
        // The room asked for is 2 * (2 * 512 + 4) = 2056 bytes, although the output takes only
        // 2048, so 2055 must be refused without touching the buffer. The refused call also has to
        // leave inChannels at 1.
        GuardedOutput out(2055);
        CodecBuffer ob = out.buffer();
        EXPECT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_ERR_OUTPUT_TOO_SMALL);
        EXPECT_EQ(c.handle->inChannels, 1);
        EXPECT_TRUE(out.guard_intact());
    }
    const auto input4 = zutest::random_pcm(512, 2, 8);
    // The refused call used up its frame, so the second attempt needs new input, and the
    // comparison below is against this second block.
    ASSERT_EQ(feed(c, input4), RESAMPLE_OK);
    GuardedOutput out(2056);
    CodecBuffer ob = out.buffer();
    ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_OK);
    EXPECT_EQ(ob.length, 2048u);
    EXPECT_EQ(c.handle->mixMode, 0);
    // The same arguments and seed reproduce the block fed as input4, so this is the input the
    // output must match. Each mono sample is expected unchanged on both sides.
    const auto in16 = as16(zutest::random_pcm(512, 2, 8));
    for (int i = 0; i < 512; ++i) {
        EXPECT_EQ(out.samples()[2 * i], in16[static_cast<std::size_t>(i)]);
        EXPECT_EQ(out.samples()[2 * i + 1], in16[static_cast<std::size_t>(i)]);
    }
}

// From 48000 to 44100 a stereo frame of 256 becomes 235 frames: 940 bytes of output, with 2 * (2 *
// 235 + 4) = 948 bytes of room required. A refused frame is lost rather than kept for a retry, and
// the stream goes on with the one after it.
TEST(Conversion, RoomCheckDropsOneFrameAndContinues) {
    Converter c(settings(48000, 44100, 2, 2));
    const auto input = zutest::random_pcm(512 * 3, 2, 9);
    // A second converter with the same settings first shows that 948 bytes are enough for all
    // three frames, so the refusal below comes from the one missing byte.
    Converter ref(settings(48000, 44100, 2, 2));
    const auto all = zutest::stream(ref, input, {0}, 948);
    ASSERT_EQ(all.frame_bytes.size(), 3u);

    ASSERT_EQ(feed(c, input), RESAMPLE_OK);
    GuardedOutput first(948);
    CodecBuffer ob = first.buffer();
    ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_OK);
    zutest::expect_refused_output(c, 947, RESAMPLE_ERR_OUTPUT_TOO_SMALL);
    // The dropped frame's input is gone: the third frame comes next.
    EXPECT_EQ(c.handle->inRemaining, 1024);
    GuardedOutput third(948);
    CodecBuffer tb = third.buffer();
    ASSERT_EQ(c.api.GetOutputData(c.handle, &tb, nullptr), RESAMPLE_OK);
    EXPECT_EQ(tb.length, 940u);
}

TEST(Conversion, TwentyFourBitSamplesKeepTheirScaleForTheMixer) {
    // This test bypasses the public calls: it writes one stereo frame straight into the work
    // buffer, then runs the separate and merge steps by themselves.
    Converter c(settings(48000, 44100, 2, 1, 1, 3));
    c.handle->workCount = 2;
    c.handle->work[0] = 0x123456;
    c.handle->work[1] = -0x123456;
    std::vector<int16_t> planes(ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES);
    c.handle->inChannels = 2;
    zuSeparateChannels(c.handle, planes.data(), 2, 1);
    // Going to 16 bits drops the low byte by rounding down, so 0x123456 gives 0x1234 but -0x123456
    // gives -0x1235, not -0x1234. The second channel starts ZU_PLANE_SAMPLES further on, as each
    // channel has its own plane.
    EXPECT_EQ(planes[0], 0x1234);
    EXPECT_EQ(planes[ZU_PLANE_SAMPLES], -0x1235);
    c.handle->mixMode = 1;
    zuMergeChannels(c.handle, planes.data(), 2, 1);
    // Merging moves the samples back up by eight bits, so they regain the 24-bit scale with a zero
    // low byte: 0x1234 becomes 0x123400.
    EXPECT_EQ(c.handle->work[0], 0x123400);
    EXPECT_EQ(c.handle->work[1], -0x123500);
    c.handle->workCount = 0;
}

TEST(Conversion, TwentyFourBitInputWithMixing) {
    // 5.1 to stereo at 48 kHz: six samples of 1000 << 8 give 999 on both outputs.
    Converter c(settings(48000, 48000, 6, 2, 1, 3));
    std::vector<int32_t> frame(6 * 256, 1000 * 256);
    const auto r = zutest::stream(c, zutest::pcm_bytes(frame, 3), {0}, 2 * (2 * 256 + 4));
    // 256 frames * 2 channels * 2 bytes = 1024: the output is 16-bit even though the input is
    // 24-bit.
    ASSERT_EQ(r.output.size(), 1024u);
    for (int16_t s : as16(r.output)) ASSERT_EQ(s, 999);
}

// Setting up the matrix for two outputs takes three allocations, and each is made to fail in turn.
// Failing at the second or third leaves earlier blocks to be released, which the bad_free check at
// the end watches over.
TEST(Conversion, MixerSetupFailureDropsTheFrameAndRetries) {
    zutest::CountingTable t;
    Converter c(settings(44100, 48000, 6, 2), t.table());
    const auto input5 = zutest::random_pcm(6 * 256 * 2, 2, 10);
    ASSERT_EQ(feed(c, input5), RESAMPLE_OK);
    const int base = t.allocs();
    const auto more = zutest::random_pcm(6 * 256, 2, 11);
    for (int n = 1; n <= 3; ++n) {  // the row array, then each of the two rows
        t.fail_at(n);
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        zutest::expect_refused_output(c, 4096, RESAMPLE_ERR_OUT_OF_MEMORY);
        // The handle must stay unconfigured after a failure, so that the next call sets the mixer
        // up again instead of using a half-built matrix. The caller's rate and channel count must
        // also survive.
        EXPECT_EQ(c.handle->configured, 0);
        EXPECT_EQ(c.handle->inRate, 44100);
        EXPECT_EQ(c.handle->inChannels, 6);
        // Each refusal costs one frame, so one is added back per round. Two frames are therefore
        // still waiting when the final call runs.
        ASSERT_EQ(feed(c, more), RESAMPLE_OK);
    }
    GuardedOutput out(4096);
    CodecBuffer ob = out.buffer();
    EXPECT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_OK);
    EXPECT_EQ(ob.length, 279u * 4);
    EXPECT_GT(t.allocs(), base);
    EXPECT_FALSE(t.bad_free());
}

// A rate or quality change reconfigures on the next frame; so does a change of the
// channel counts or of the select mask, without a wild read or write.
TEST(Conversion, MidStreamChangesReconfigure) {
    Converter c(settings(44100, 48000, 2, 2));
    const auto input = zutest::random_pcm(512 * 12, 2, 12);
    ASSERT_EQ(feed(c, input), RESAMPLE_OK);
    // A gtest ASSERT needs a function returning void and leaves only the lambda, not the test.
    // Passing 0 for expect_bytes skips the length check, for steps where only the resulting state
    // matters.
    auto next = [&](uint32_t expect_bytes) {
        GuardedOutput out(1u << 16);
        CodecBuffer ob = out.buffer();
        ASSERT_EQ(c.api.GetOutputData(c.handle, &ob, nullptr), RESAMPLE_OK);
        if (expect_bytes != 0) EXPECT_EQ(ob.length, expect_bytes);
        EXPECT_TRUE(out.guard_intact());
    };
    next(1116);
    // The parameter is set between two frames with input still queued; the new filter length, 15
    // instead of 7, is looked at only after the next conversion has applied it.
    c.set(PARAM_QUALITY, 2);
    next(0);
    EXPECT_EQ(c.handle->filterLength, 15);
    c.set(PARAM_OUT_SAMPLE_RATE, 96000);
    next(0);
    EXPECT_EQ(c.handle->rateMode, 1);
    c.set(PARAM_OUT_CHANNELS, 1);
    next(0);
    EXPECT_EQ(c.handle->mixMode, 1);
    EXPECT_EQ(c.handle->mixRows, 1);
    // Mask 0x2 selects one channel, so mixMode becomes -2 and the output count is the number of
    // bits set, here 1.
    c.set(PARAM_CHANNEL_SELECT, 0x2);
    next(0);
    EXPECT_EQ(c.handle->mixMode, -2);
    EXPECT_EQ(c.handle->outChannels, 1);
    // The full mask has sixteen bits set, more than eight, so it ends the selection. The output
    // count of 7 set next then governs the mixer again.
    c.set(PARAM_CHANNEL_SELECT, 0xFFFF);
    c.set(PARAM_OUT_CHANNELS, 7);
    next(0);
    EXPECT_EQ(c.handle->mixRows, 7);
    EXPECT_EQ(c.handle->outChannels, 7);
}

// Select masks: a selection of 1 to 8 channels is honoured; masks that select none or
// more than eight are treated as no selection.
TEST(Conversion, SelectMasks) {
    // The want fields describe the handle after two frames. In this table mode -2 goes with a mask
    // still in force, 1 with the mixer and 0 with neither; want_mask is what is left in the
    // handle, 0xFFFF once the mask is set aside.
    struct Case { uint32_t mask; int32_t in_ch, out_ch; int32_t want_out, want_mode; uint32_t want_mask; };
    // Only the low sixteen bits count as channels: 0x10000 selects none, while 0x100FF selects
    // eight and is kept whole. An honoured mask overrides the requested output count, as 0x2 does
    // by giving 1 instead of 2. With 0x7 on a two-channel input, the expected end state is three
    // outputs made by the mixer.
    const Case cases[] = {
        {0x3, 2, 2, 2, -2, 0x3},       {0x2, 4, 2, 1, -2, 0x2},
        {0x0, 2, 1, 1, 1, 0xFFFF},     {0x10000, 2, 1, 1, 1, 0xFFFF},
        {0x1FF, 8, 2, 2, 1, 0xFFFF},   {0x1FFFF, 2, 2, 2, 0, 0xFFFF},
        {0x100FF, 8, 2, 8, -2, 0x100FF}, {0x7, 2, 2, 3, 1, 0xFFFF},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.mask);
        Converter::Settings s = settings(44100, 48000, k.in_ch, k.out_ch);
        s.selectMask = k.mask;
        Converter c(s);
        const auto r = zutest::stream(c, zutest::random_pcm(static_cast<std::size_t>(k.in_ch) * 256 * 2, 2, 13), {0}, 1u << 15);
        ASSERT_EQ(r.frame_bytes.size(), 2u);
        EXPECT_EQ(c.handle->outChannels, k.want_out);
        EXPECT_EQ(c.handle->mixMode, k.want_mode);
        EXPECT_EQ(c.handle->selectMask, k.want_mask);
        // Every input frame has 256 samples per channel, giving 279 output frames; the byte count
        // then follows the channel count the mask led to, not the one requested.
        EXPECT_EQ(r.frame_bytes[1], 279u * 2 * static_cast<uint32_t>(k.want_out));
        EXPECT_TRUE(r.guard_ok);
    }
}

// A selection whose count equals the input's channel count keeps selecting after the
// first frame, although the counts then match as for a pass-through.
TEST(Conversion, SelectionStaysInForceAtEqualRates) {
    // One output is requested, but the two bits of 0x5 make two. That equals the input count at
    // equal rates, so a pass-through would copy channel 1 where silence is expected.
    Converter::Settings s = settings(48000, 48000, 2, 1);
    s.selectMask = 0x5;  // channel 0, and channel 2, which the input lacks: silence
    Converter c(s);
    const auto input = zutest::random_pcm(2 * 256 * 3, 2, 15);
    const auto r = zutest::stream(c, input, {0}, 2 * (2 * 256 + 4));
    ASSERT_EQ(r.frame_bytes.size(), 3u);
    const auto in16 = as16(input);
    const auto got = as16(r.output);
    for (std::size_t i = 0; i < 3 * 256; ++i) {
        ASSERT_EQ(got[2 * i], in16[2 * i]) << i;
        ASSERT_EQ(got[2 * i + 1], 0) << i;
    }
}

// The room check holds on every path: over every pair of rates, every quality, a spread
// of channel set-ups and widths, and random input chunks, no call writes past the room
// it was given (exactly the room the check asks for), every output is a whole number of
// frames, and each frame's output stays within one frame of its configured share.
TEST(Conversion, SweepOfRatesQualitiesChannelsAndWidths) {
    struct Setup { int32_t in_ch, out_ch; uint32_t mask; };
    const Setup setups[] = {{1, 1, 0xFFFF}, {2, 2, 0xFFFF}, {1, 2, 0xFFFF}, {2, 1, 0xFFFF},
                            {6, 2, 0xFFFF}, {8, 7, 0xFFFF}, {3, 5, 0xFFFF}, {2, 7, 0xFFFF},
                            {8, 2, 0xFFFF}, {4, 4, 0x5}, {8, 6, 0xFF}, {1, 3, 0xFFFF}};
    const uint32_t seed = 20261220;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    int streams = 0;
    for (int32_t in_rate : sampRateTab) {
        for (int32_t out_rate : sampRateTab) {
            for (int32_t quality = 0; quality <= 2; ++quality) {
                // Set-ups rotate with the stream number instead of being multiplied into the
                // sweep, which keeps the run short. Quality and width advance in step with it:
                // quality 0 runs with 2-byte samples, 1 with 3-byte and 2 with 4-byte.
                const Setup &su = setups[static_cast<std::size_t>(streams) % std::size(setups)];
                const int32_t width = 2 + streams % 3;
                ++streams;
                SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << " q" << quality
                                                << " " << su.in_ch << "->" << su.out_ch
                                                << " mask " << std::hex << su.mask << std::dec
                                                << " width " << width);
                Converter::Settings s = settings(in_rate, out_rate, su.in_ch, su.out_ch, quality, width);
                s.selectMask = su.mask;
                Converter c(s);
                const int32_t frame_len = su.in_ch == 1 ? 512 : 256;
                const std::size_t frame_bytes = static_cast<std::size_t>(su.in_ch * frame_len * width);
                const auto input = zutest::random_pcm(static_cast<std::size_t>(su.in_ch * frame_len * 5), width, rng());
                std::size_t pos = 0;
                int frames_out = 0;
                while (pos < input.size()) {
                    // Chunks run from one byte to two whole frames, so they can split a sample or
                    // a frame and the library has to carry the rest over. Adding 1 keeps a chunk
                    // from being empty.
                    const std::size_t n = std::min<std::size_t>(input.size() - pos, 1 + rng() % (2 * frame_bytes));
                    CodecBuffer in{const_cast<uint8_t *>(input.data() + pos), static_cast<uint32_t>(n)};
                    ASSERT_EQ(c.api.SetInputData(c.handle, &in), RESAMPLE_OK);
                    pos += n;
                    // A chunk may complete more than one frame or none, so output is drained until
                    // the library asks for more input.
                    for (;;) {
                        // Equal rates and channel counts pass through, whatever the mask.
                        const bool pass = su.in_ch == su.out_ch && in_rate == out_rate;
                        const auto [from, doublings] = raised(in_rate);
                        // Channels after configuration: the selection's count when honoured.
                        const int32_t out_ch = frames_out > 0 || c.handle->configured ? c.handle->outChannels : su.out_ch;
                        const int64_t f = int64_t{frame_len} << doublings;
                        // A pass-through needs only the 16-bit output itself. Otherwise the room
                        // is worked out for at least eight channels, because a selection can raise
                        // the count within the very call being made: the set-up with mask 0xFF
                        // asks for six outputs and gets eight.
                        const uint32_t room = pass ? static_cast<uint32_t>(su.in_ch * frame_len * 2)
                                                   : room_for(from, out_rate, std::max(out_ch, 8), f);
                        GuardedOutput out(room);
                        CodecBuffer ob = out.buffer();
                        const uint32_t rc = c.api.GetOutputData(c.handle, &ob, nullptr);
                        ASSERT_TRUE(out.guard_intact());
                        if (rc == RESAMPLE_ERR_NEED_MORE_INPUT) break;
                        ASSERT_EQ(rc, RESAMPLE_OK);
                        const uint32_t frame_out_bytes = 2u * static_cast<uint32_t>(c.handle->outChannels);
                        ASSERT_EQ(ob.length % frame_out_bytes, 0u);
                        if (!pass && frames_out > 0) {
                            // Whole-number factors give exactly N frames per input frame;
                            // other ratios follow the configured ratio, which for 11025 and
                            // 22050 Hz is off the exact one (rates are taken in hundreds).
                            const int64_t got = ob.length / frame_out_bytes;
                            // A whole-number factor allows no tolerance: 256 frames from 48000 to
                            // 96000 must give exactly 512.
                            if (out_rate > from && out_rate % from == 0) {
                                EXPECT_EQ(got, f * (out_rate / from)) << "frame " << frames_out;
                            } else {
                                // The share is truncated, so 44100 to 48000 gives 278 for 256
                                // frames against 279 produced, within the one frame allowed. The
                                // product is 64-bit because long frames overflow 32 bits: 4096
                                // frames at ratio 1 already reach 1 << 32.
                                const int64_t share = (int64_t{c.handle->outPerIn} * f) >> 20;
                                EXPECT_LE(std::abs(got - share), 1) << "frame " << frames_out;
                            }
                        }
                        ++frames_out;
                    }
                }
                // Five frames of input went in, so five must come out however the chunks were cut;
                // a lost or repeated frame shows here.
                EXPECT_EQ(frames_out, 5);
            }
        }
    }
}

// Tight room: exactly the room the check asks for with the channel count in force.
TEST(Conversion, ExactRoomNeverOverrunsWithManyChannels) {
    for (int32_t out_ch = 1; out_ch <= 7; ++out_ch) {
        for (int32_t in_rate : {48000, 44100, 8000, 22050}) {
            for (int32_t out_rate : {88200, 96000, 192000, 176400, 44100}) {
                SCOPED_TRACE(testing::Message() << in_rate << "->" << out_rate << " ch " << out_ch);
                Converter c(settings(in_rate, out_rate, 2, out_ch, 1));
                const auto [from, doublings] = raised(in_rate);
                // No selection is set, so the count in force is out_ch from the first call and the
                // room can be exact. For 48000 to 96000 with seven channels it is max(7176, 7182)
                // = 7182 bytes, where the extra-frame margin decides.
                const uint32_t room = room_for(from, out_rate, out_ch, int64_t{256} << doublings);
                const auto r = zutest::stream(c, zutest::random_pcm(2 * 256 * 20, 2, 14), {0}, room);
                EXPECT_TRUE(r.guard_ok);
                // All twenty frames must succeed, so the guard check cannot pass merely because
                // calls were refused.
                EXPECT_EQ(std::count(r.codes.begin(), r.codes.end(), RESAMPLE_OK), 20);
            }
        }
    }
}
