// The conversion path against the same frames taken step by step through the exported
// building blocks on a twin instance: the split into planes with mono doubled, every
// channel through each half-band stage, the merge and the core. The path takes shortcuts
// (no planes where no stage runs, one channel for mono while both stage states agree,
// the mono mix from one channel); output bytes, counts and half-band states must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/test_support.h"

using zutest::Converter;
using zutest::raised;

namespace {

struct Path {
    int32_t inRate, outRate, inChannels, outChannels, width;
    uint32_t selectMask;
    bool oddGains;      // a 1 x 2 row of unequal, non-power-of-two gains
    int apartFrom;      // first stage whose second-channel state is moved away (3: none)
    int32_t laterWidth; // the sample width from the fifth frame on (0: unchanged)
};

// One frame through the steps on the twin: its samples put in work as the fetch would.
int32_t stepwise(ResampleInstance *h, const uint8_t *bytes, int32_t samples, int16_t *out) {
    for (int32_t i = 0; i < samples; ++i) h->work[i] = GetSample(bytes + i * h->sampleBytes, h->sampleBytes);
    h->workCount = samples;
    const int32_t host_channels = h->inChannels, host_rate = h->inRate;
    std::vector<int16_t> a(ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES), b(a.size());
    zuSeparateChannels(h, a.data(), h->inChannels, samples / h->inChannels);
    const int32_t length = h->workCount / h->inChannels;
    const auto [rate, doublings] = raised(host_rate);
    int16_t *src = a.data(), *dst = b.data();
    for (int d = 0; d < doublings; ++d) {
        for (int32_t c = 0; c < h->inChannels; ++c) {
            zuUpsampleBy2(src + c * ZU_PLANE_SAMPLES, static_cast<int16_t>(length << d),
                          dst + c * ZU_PLANE_SAMPLES, h->halfband[d][c]);
        }
        std::swap(src, dst);
    }
    h->inRate = rate;
    zuMergeChannels(h, src, h->inChannels, length << doublings);
    h->workCount <<= doublings;
    const int32_t count = ResampleCore(h, out);
    h->inRate = host_rate;
    h->inChannels = host_channels;
    h->workCount = 0;
    return count;
}

bool states_equal(const ResampleInstance *h, int d) {
    return std::memcmp(h->halfband[d][0], h->halfband[d][1], sizeof(HalfbandState)) == 0;
}

TEST(FramePath, ShortcutsGiveTheStepwiseOutput) {
    const Path paths[] = {
        {8000, 48000, 1, 1, 2, 0xFFFF, false, 3, 0},   // ladder, mono mix from one plane
        {8000, 48000, 1, 1, 3, 0xFFFF, true, 0, 0},    // the same, stages on both channels
        {12000, 44100, 1, 2, 2, 0xFFFF, false, 1, 0},  // ladder, stage 0 shared, mono doubled
        {16000, 44100, 1, 1, 2, 0xFFFF, false, 0, 0},
        {16000, 48000, 1, 6, 4, 0xFFFF, false, 3, 2},  // ladder, mono doubled for the mixer
        {24000, 48000, 1, 1, 2, 0xFFFF, true, 3, 0},   // ladder to equal rates, mixed out
        {32000, 64000, 1, 2, 3, 0x0002, false, 3, 0},  // ladder, selection
        {44100, 8000, 1, 1, 2, 0xFFFF, true, 3, 3},    // direct, mono mix from int32
        {48000, 8000, 1, 1, 4, 0xFFFF, false, 3, 0},
        {44100, 48000, 1, 2, 3, 0xFFFF, false, 3, 2},  // direct, mono narrowed twice
        {44100, 48000, 1, 6, 3, 0xFFFF, false, 3, 0},  // direct, mono doubled for the mixer
        {48000, 44100, 1, 1, 2, 0x0001, false, 3, 0},  // direct, mono selection
        {44100, 48000, 2, 2, 4, 0xFFFF, false, 3, 2},  // direct, narrowed in place
        {48000, 48000, 6, 2, 3, 0xFFFF, false, 3, 2},  // direct, masked in place, mixed out
        {96000, 44100, 3, 5, 2, 0xFFFF, false, 3, 0},
    };
    uint32_t seed = 0;
    for (const Path &p : paths) {
        ++seed;
        Converter::Settings s;
        s.inRate = p.inRate;
        s.outRate = p.outRate;
        s.inChannels = p.inChannels;
        s.outChannels = p.outChannels;
        s.sampleBytes = p.width;
        s.selectMask = p.selectMask;
        Converter fast(s), twin(s);
        const std::vector<uint8_t> input = zutest::random_pcm(512 * 8 * 8, p.width, seed);
        // A width set between frames takes effect without configuring again.
        const std::vector<uint8_t> later =
            zutest::random_pcm(512 * 8 * 4, p.laterWidth != 0 ? p.laterWidth : 2, seed + 100);
        std::size_t at = 0, later_at = 0;
        std::vector<uint8_t> got(1 << 17), want(1 << 17);
        bool unequal_seen = false;
        for (int frame = 0; frame < 8; ++frame) {
            const bool widened = p.laterWidth != 0 && frame >= 4;
            if (widened && frame == 4) {
                for (Converter *c : {&fast, &twin}) {
                    ASSERT_EQ(c->api.SetParam(c->handle, PARAM_IN_SAMPLE_BYTES, &p.laterWidth), RESAMPLE_OK);
                }
            }
            const int32_t width = widened ? p.laterWidth : p.width;
            const uint8_t *frame_bytes = widened ? later.data() + later_at : input.data() + at;
            const int32_t samples = fast.handle->inChannels * fast.handle->frameLength;
            const uint32_t bytes = static_cast<uint32_t>(samples * width);
            CodecBuffer in{const_cast<uint8_t *>(frame_bytes), bytes};
            CodecBuffer out{got.data(), static_cast<uint32_t>(got.size())};
            ASSERT_EQ(fast.api.SetInputData(fast.handle, &in), RESAMPLE_OK);
            ASSERT_EQ(fast.api.GetOutputData(fast.handle, &out, nullptr), RESAMPLE_OK);
            // The frame that configures goes through the entry point on the twin as well.
            uint32_t want_bytes = 0;
            if (frame == 0) {
                CodecBuffer wout{want.data(), static_cast<uint32_t>(want.size())};
                ASSERT_EQ(twin.api.SetInputData(twin.handle, &in), RESAMPLE_OK);
                ASSERT_EQ(twin.api.GetOutputData(twin.handle, &wout, nullptr), RESAMPLE_OK);
                want_bytes = wout.length;
                if (p.oddGains) {
                    ASSERT_EQ(fast.handle->mixRows, 1);
                    for (ResampleInstance *h : {fast.handle, twin.handle}) {
                        h->mixMatrix[0][0] = 5000001;
                        h->mixMatrix[0][1] = -2999999;
                    }
                }
                // As after stereo frames: each state of the second channel its own, the
                // same on both instances.
                for (int d = p.apartFrom; d < 3; ++d) {
                    for (int k = 1; k < 8; ++k) {
                        if (k == 4) continue;  // the last input, the same in both branches
                        const int32_t w = fast.handle->halfband[d][0]->w[k] + 37 * (k + 1) * (d + 1);
                        fast.handle->halfband[d][1]->w[k] = twin.handle->halfband[d][1]->w[k] = w;
                    }
                }
            } else {
                if (!states_equal(twin.handle, p.apartFrom % 3)) unequal_seen = true;
                const int32_t count = stepwise(twin.handle, frame_bytes, samples,
                                               reinterpret_cast<int16_t *>(want.data()));
                want_bytes = static_cast<uint32_t>(count * twin.handle->outChannels * 2);
            }
            (widened ? later_at : at) += bytes;
            ASSERT_EQ(out.length, want_bytes) << "path " << seed << ", frame " << frame;
            ASSERT_EQ(std::memcmp(got.data(), want.data(), want_bytes), 0) << "path " << seed << ", frame " << frame;
            for (int d = 0; d < 3; ++d) {
                for (int c = 0; c < ZU_MAX_CHANNELS; ++c) {
                    ASSERT_EQ(std::memcmp(fast.handle->halfband[d][c], twin.handle->halfband[d][c],
                                          sizeof(HalfbandState)), 0)
                        << "path " << seed << ", frame " << frame << ", stage " << d << ", channel " << c;
                }
            }
        }
        if (p.apartFrom < 3) EXPECT_TRUE(unequal_seen) << "path " << seed;
    }
}

}  // namespace

// Frames read where they lie in the host's input must give what frames fetched into work
// give: with the output over the input (a host converting in place) and with input at an
// odd address, against a twin fed from a separate, aligned buffer.
TEST(FramePath, InputReadInPlaceOrMisalignedGivesTheSameOutput) {
    struct Format {
        int32_t inRate, outRate, inChannels, outChannels, quality;
    };
    const Format formats[] = {
        {48000, 8000, 1, 1, 1}, {48000, 44100, 2, 2, 1}, {44100, 48000, 2, 2, 0},
        {96000, 48000, 2, 2, 2}, {44100, 96000, 1, 1, 1},
    };
    uint32_t seed = 100;
    for (const Format &f : formats) {
        for (const bool in_place : {true, false}) {
            ++seed;
            Converter::Settings s;
            s.inRate = f.inRate;
            s.outRate = f.outRate;
            s.inChannels = f.inChannels;
            s.outChannels = f.outChannels;
            s.quality = f.quality;
            Converter host(s), twin(s);
            const std::size_t frame_bytes = 2 * 512;  // 512 samples either way
            const std::vector<uint8_t> input = zutest::random_pcm(512 * 6, 2, seed);
            std::vector<uint8_t> shared(1 << 16), want(1 << 16);
            for (int frame = 0; frame < 6; ++frame) {
                const uint8_t *bytes = input.data() + frame * frame_bytes;
                // In place: the frame at the start of the output buffer; else at an odd address.
                uint8_t *at = shared.data() + (in_place ? 0 : 1);
                std::memcpy(at, bytes, frame_bytes);
                CodecBuffer in{at, static_cast<uint32_t>(frame_bytes)};
                CodecBuffer out{in_place ? shared.data() : shared.data() + 4096, 8192};
                ASSERT_EQ(host.api.SetInputData(host.handle, &in), RESAMPLE_OK);
                ASSERT_EQ(host.api.GetOutputData(host.handle, &out, nullptr), RESAMPLE_OK);
                CodecBuffer twin_in{const_cast<uint8_t *>(bytes), static_cast<uint32_t>(frame_bytes)};
                CodecBuffer twin_out{want.data(), 8192};
                ASSERT_EQ(twin.api.SetInputData(twin.handle, &twin_in), RESAMPLE_OK);
                ASSERT_EQ(twin.api.GetOutputData(twin.handle, &twin_out, nullptr), RESAMPLE_OK);
                ASSERT_EQ(out.length, twin_out.length) << "seed " << seed << ", frame " << frame;
                ASSERT_EQ(std::memcmp(out.buffer, want.data(), out.length), 0)
                    << "seed " << seed << ", frame " << frame;
            }
        }
    }
}
