// The extensions beside the entry points: the query, the output count of a stream, the
// drain, the reset, strict mode, the delay cut, error text and the extension table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

using zutest::CountingTable;

namespace {

struct Path {
    int32_t inRate, outRate, inChannels, outChannels, quality, continuous;
};

std::string name(const Path &s) {
    return std::to_string(s.inRate) + "->" + std::to_string(s.outRate) + " " +
           std::to_string(s.inChannels) + "->" + std::to_string(s.outChannels) + "ch q" +
           std::to_string(s.quality) + (s.continuous ? " continuous" : " block");
}

uint32_t set(ResampleInstance *h, int32_t id, int32_t value) {
    return zuResampleSetParam(h, id, &value);
}

int64_t query(ResampleInstance *h, int32_t id) {
    int64_t v = -1;
    EXPECT_EQ(zuResampleQuery(h, id, &v), RESAMPLE_OK) << std::hex << id;
    return v;
}

ResampleInstance *make(const Path &s, MemOperator *table = nullptr) {
    ResampleInstance *h = nullptr;
    InitUserData user{0, table};
    EXPECT_EQ(zuResampleInit(&h, 0, table ? &user : nullptr), RESAMPLE_OK);
    set(h, PARAM_IN_CHANNELS, s.inChannels);
    set(h, PARAM_OUT_CHANNELS, s.outChannels);
    set(h, PARAM_IN_SAMPLE_RATE, s.inRate);
    set(h, PARAM_OUT_SAMPLE_RATE, s.outRate);
    set(h, PARAM_QUALITY, s.quality);
    set(h, PARAM_IN_SAMPLE_BYTES, 2);
    set(h, PARAM_CONTINUOUS_TIMING, s.continuous);
    return h;
}

// A stream through the instance: input given whole, frames taken with ample room, then the
// drain (when asked) until it gives nothing. Output as int16 samples.
std::vector<int16_t> run(ResampleInstance *h, const std::vector<int16_t> &in, bool drain) {
    std::vector<int16_t> out;
    std::vector<int16_t> room(1 << 17);
    CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                   static_cast<uint32_t>(in.size() * 2)};
    EXPECT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
    // A frame may give nothing while the delay being cut covers all of its output, so only
    // the drain ends at an empty call.
    auto take = [&](auto call, bool until_empty) {
        for (int guard = 0; guard < 100000; ++guard) {
            CodecBuffer o{reinterpret_cast<uint8_t *>(room.data()),
                          static_cast<uint32_t>(room.size() * 2)};
            const uint32_t r = call(&o);
            if (r != RESAMPLE_OK || (until_empty && o.length == 0)) return r;
            out.insert(out.end(), room.begin(), room.begin() + o.length / 2);
        }
        ADD_FAILURE() << "no end";
        return 0u;
    };
    EXPECT_EQ(take([&](CodecBuffer *o) { return zuResampleGetOutputData(h, o, nullptr); }, false),
              RESAMPLE_ERR_NEED_MORE_INPUT);
    if (drain) {
        EXPECT_EQ(take([&](CodecBuffer *o) { return zuResampleDrain(h, o, nullptr); }, true),
                  RESAMPLE_OK);
    }
    return out;
}

std::vector<int16_t> noise(std::size_t samples, uint32_t seed) {
    std::vector<int16_t> v(samples);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768);
    }
    return v;
}

// Paths of the pipeline and the engine, each in both timings: the half-band ladder, a
// direct up- and down-sampler, whole-number factors, mixing and the pass-through.
const Path kPaths[] = {
    {44100, 48000, 2, 2, 1, 1}, {44100, 48000, 2, 2, 1, 0}, {16000, 48000, 1, 2, 2, 1},
    {16000, 48000, 1, 2, 2, 0}, {8000, 44100, 2, 2, 0, 1},  {8000, 44100, 2, 2, 0, 0},
    {48000, 44100, 6, 2, 2, 1}, {48000, 44100, 6, 2, 2, 0}, {96000, 8000, 1, 1, 1, 1},
    {96000, 8000, 1, 1, 1, 0},  {22050, 44100, 2, 2, 0, 1}, {22050, 44100, 2, 2, 0, 0},
    {11025, 88200, 2, 3, 2, 0}, {48000, 48000, 2, 2, 1, 0}, {48000, 48000, 2, 1, 1, 1},
    {12000, 12000, 2, 2, 1, 1},
    // Quality 3: exact timing whichever switch, no half-band ladder, mixing as the others.
    {44100, 48000, 2, 2, 3, 0}, {16000, 48000, 1, 2, 3, 1}, {48000, 44100, 6, 2, 3, 0},
    {96000, 8000, 1, 1, 3, 0},  {48000, 48000, 2, 1, 3, 0},
};

}  // namespace

TEST(ExtTable, SlotsAndSizes) {
    ZuResampleExtApi api{};
    EXPECT_EQ(zuGetResampleExtAPI(nullptr, sizeof api), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(zuGetResampleExtAPI(&api, 3), RESAMPLE_ERR_INVALID_ARG);
    ASSERT_EQ(zuGetResampleExtAPI(&api, sizeof api), RESAMPLE_OK);
    EXPECT_EQ(api.Query, &zuResampleQuery);
    EXPECT_EQ(api.OutputFrames, &zuResampleOutputFrames);
    EXPECT_EQ(api.Drain, &zuResampleDrain);
    EXPECT_EQ(api.Reset, &zuResampleReset);
    EXPECT_EQ(api.ErrorText, &zuResampleErrorText);
    // A host compiled against an older, shorter table gets only the slots it has.
    ZuResampleExtApi shorter{};
    ASSERT_EQ(zuGetResampleExtAPI(&shorter, 2 * sizeof shorter.Query + 3), RESAMPLE_OK);
    EXPECT_EQ(shorter.OutputFrames, &zuResampleOutputFrames);
    EXPECT_EQ(shorter.Drain, nullptr);
}

TEST(ErrorText, EveryCodeHasItsOwnSentence) {
    const uint32_t codes[] = {RESAMPLE_OK,
                              RESAMPLE_ERR_OUT_OF_MEMORY,
                              RESAMPLE_ERR_INVALID_ARG,
                              RESAMPLE_ERR_NEED_MORE_INPUT,
                              RESAMPLE_ERR_OUTPUT_TOO_SMALL,
                              RESAMPLE_ERR_NO_INSTANCE,
                              RESAMPLE_ERR_WRONG_PARAM_ID,
                              ZU_RESAMPLE_ERR_DRAINING,
                              ZU_RESAMPLE_ERR_FLOAT_WIDTH};
    const std::string unknown = zuResampleErrorText(0x80000001u);
    std::vector<std::string> seen;
    for (uint32_t c : codes) {
        const char *text = zuResampleErrorText(c);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text, unknown) << std::hex << c;
        for (const auto &s : seen) EXPECT_NE(s, text);
        seen.emplace_back(text);
    }
    EXPECT_EQ(std::string(zuResampleErrorText(12345)), unknown);
}

TEST(Query, ParametersInForceAndFactsBeforeTheFirstFrame) {
    ResampleInstance *h = make({44100, 48000, 2, 2, 2, 1});
    EXPECT_EQ(query(h, PARAM_IN_SAMPLE_RATE), 44100);
    EXPECT_EQ(query(h, PARAM_OUT_SAMPLE_RATE), 48000);
    EXPECT_EQ(query(h, PARAM_IN_CHANNELS), 2);
    EXPECT_EQ(query(h, PARAM_OUT_CHANNELS), 2);
    EXPECT_EQ(query(h, PARAM_QUALITY), 2);
    EXPECT_EQ(query(h, PARAM_IN_SAMPLE_BYTES), 2);
    EXPECT_EQ(query(h, PARAM_CONTINUOUS_TIMING), 1);
    EXPECT_EQ(query(h, PARAM_CHANNEL_SELECT), 0xFFFF);
    EXPECT_EQ(query(h, ZU_PARAM_STRICT), 0);
    EXPECT_EQ(query(h, ZU_PARAM_TRIM_DELAY), 0);
    EXPECT_EQ(query(h, ZU_QUERY_FRAME_LENGTH), 256);
    EXPECT_EQ(query(h, ZU_QUERY_FRAME_BYTES), 1024);
    EXPECT_EQ(query(h, ZU_QUERY_OUT_CHANNELS), 2);
    EXPECT_EQ(query(h, ZU_QUERY_CONVERTER_RATE), 44100);
    EXPECT_EQ(query(h, ZU_QUERY_PASS_THROUGH), 0);
    EXPECT_EQ(query(h, ZU_QUERY_DELAY_FRAMES), 2);  // the cubic's two input frames
    // The ignored 44000 Hz leaves 44100 in force.
    EXPECT_EQ(set(h, PARAM_IN_SAMPLE_RATE, 44000), RESAMPLE_OK);
    EXPECT_EQ(query(h, PARAM_IN_SAMPLE_RATE), 44100);
    // 8 kHz is doubled three times: the converter starts from 64 kHz, 21 of its frames
    // later, and down-samples with a centred filter.
    set(h, PARAM_IN_SAMPLE_RATE, 8000);
    EXPECT_EQ(query(h, ZU_QUERY_CONVERTER_RATE), 64000);
    EXPECT_EQ(query(h, ZU_QUERY_DELAY_FRAMES), 16);  // 21 x 48000 / 64000, rounded
    // A selection of three channels gives three output channels.
    set(h, PARAM_IN_CHANNELS, 4);
    set(h, PARAM_CHANNEL_SELECT, 0b1011);
    EXPECT_EQ(query(h, ZU_QUERY_OUT_CHANNELS), 3);
    zuResampleUninit(h);
}

TEST(Query, BadCallsWriteNothing) {
    int64_t v = 77;
    EXPECT_EQ(zuResampleQuery(nullptr, PARAM_QUALITY, &v), RESAMPLE_ERR_NO_INSTANCE);
    EXPECT_EQ(zuResampleOutputFrames(nullptr, 10, &v), RESAMPLE_ERR_NO_INSTANCE);
    EXPECT_EQ(v, 77);
    ResampleInstance *h = make({48000, 44100, 2, 2, 1, 0});
    EXPECT_EQ(zuResampleQuery(h, PARAM_QUALITY, nullptr), RESAMPLE_ERR_INVALID_ARG);
    for (int32_t id : {PARAM_FLUSH, PARAM_CHANNELS, 0, -1, 0x5A510000, 0x5A51000C, 0x4AAA10FF}) {
        EXPECT_EQ(zuResampleQuery(h, id, &v), RESAMPLE_ERR_WRONG_PARAM_ID) << std::hex << id;
    }
    EXPECT_EQ(zuResampleOutputFrames(h, 10, nullptr), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(zuResampleOutputFrames(h, -1, &v), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(zuResampleOutputFrames(h, (int64_t{1} << 37) + 1, &v), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(zuResampleOutputFrames(h, int64_t{1} << 37, &v), RESAMPLE_OK);
    zuResampleUninit(h);
}

// The room the query tells is the check's own threshold: one byte less is refused (in
// strict mode without consuming anything), that room is accepted; the margin over what a
// frame writes stays within the bound the header states.
TEST(Query, OutputRoomIsTheThresholdOnEveryPair) {
    const std::vector<int16_t> in = noise(4 * 512 * 3, 5);
    for (int32_t channels : {1, 3}) {
        for (int32_t a : sampRateTab) {
            for (int32_t b : sampRateTab) {
                for (int32_t continuous : {0, 1}) {
                    const Path s{a, b, channels, 3 - (channels == 3 ? 0 : 1), 0, continuous};
                    ResampleInstance *h = make(s);
                    set(h, ZU_PARAM_STRICT, 1);
                    CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                                   static_cast<uint32_t>(in.size() * 2)};
                    zuResampleSetInputData(h, &ib);
                    std::vector<uint8_t> room(1 << 17);
                    for (int frame = 0; frame < 2; ++frame) {
                        const int64_t need = query(h, ZU_QUERY_OUTPUT_ROOM);
                        CodecBuffer small{room.data(), static_cast<uint32_t>(need - 1)};
                        const int32_t before = h->inRemaining;
                        ASSERT_EQ(zuResampleGetOutputData(h, &small, nullptr),
                                  RESAMPLE_ERR_OUTPUT_TOO_SMALL) << name(s);
                        ASSERT_EQ(h->inRemaining, before);
                        CodecBuffer exact{room.data(), static_cast<uint32_t>(need)};
                        ASSERT_EQ(zuResampleGetOutputData(h, &exact, nullptr), RESAMPLE_OK) << name(s);
                        if (frame > 0) EXPECT_LE(need - exact.length, 280) << name(s);
                    }
                    zuResampleUninit(h);
                }
            }
        }
    }
}

TEST(Strict, RefusesWhatTheDefaultIgnores) {
    struct Bad {
        int32_t id, value;
    };
    const Bad cases[] = {{PARAM_IN_SAMPLE_RATE, 44000},  {PARAM_OUT_SAMPLE_RATE, 0},
                         {PARAM_QUALITY, 5},             {PARAM_QUALITY, -1},
                         {PARAM_IN_CHANNELS, 9},         {PARAM_IN_CHANNELS, 0},
                         {PARAM_OUT_CHANNELS, 8},        {PARAM_CHANNELS, 8},
                         {PARAM_CONTINUOUS_TIMING, 2},   {PARAM_IN_SAMPLE_BYTES, 5},
                         {PARAM_IN_SAMPLE_BYTES, 0},     {PARAM_CHANNEL_SELECT, 0},
                         {PARAM_CHANNEL_SELECT, 0x1FF},  {PARAM_CHANNEL_SELECT, 0x10001}};
    for (const Bad &c : cases) {
        ResampleInstance *h = make({44100, 48000, 2, 2, 1, 0});
        const ResampleInstance before = *h;
        EXPECT_EQ(set(h, c.id, c.value), RESAMPLE_OK);  // the default ignores it
        set(h, PARAM_IN_SAMPLE_BYTES, 2);
        set(h, PARAM_CHANNEL_SELECT, 0xFFFF);
        ASSERT_EQ(set(h, ZU_PARAM_STRICT, 1), RESAMPLE_OK);
        EXPECT_EQ(set(h, c.id, c.value), RESAMPLE_ERR_INVALID_ARG) << std::hex << c.id << " " << c.value;
        EXPECT_EQ(h->inRate, before.inRate);
        EXPECT_EQ(h->outRate, before.outRate);
        EXPECT_EQ(h->quality, before.quality);
        EXPECT_EQ(h->inChannels, before.inChannels);
        EXPECT_EQ(h->outChannels, before.outChannels);
        EXPECT_EQ(h->continuousTiming, before.continuousTiming);
        EXPECT_EQ(h->sampleBytes, 2);
        EXPECT_EQ(h->selectMask, 0xFFFFu);
        zuResampleUninit(h);
    }
    ResampleInstance *h = make({44100, 48000, 2, 2, 1, 0});
    set(h, ZU_PARAM_STRICT, 1);
    EXPECT_EQ(set(h, PARAM_CHANNEL_SELECT, 0b101), RESAMPLE_OK);
    EXPECT_EQ(set(h, PARAM_IN_SAMPLE_RATE, 8000), RESAMPLE_OK);
    EXPECT_EQ(set(h, 0x4AAA10FF, 1), RESAMPLE_ERR_WRONG_PARAM_ID);
    // The extensions' own switches take 0 or 1, strict or not.
    for (int32_t strict : {1, 0}) {
        set(h, ZU_PARAM_STRICT, strict);
        EXPECT_EQ(set(h, ZU_PARAM_STRICT, 2), RESAMPLE_ERR_INVALID_ARG);
        EXPECT_EQ(set(h, ZU_PARAM_TRIM_DELAY, -1), RESAMPLE_ERR_INVALID_ARG);
        EXPECT_EQ(query(h, ZU_PARAM_STRICT), strict);
    }
    zuResampleUninit(h);
}

// In strict mode a frame refused for lack of room leaves the stream as if it had not been
// offered: with the ladder's half-band stages, the direct path and the pass-through alike.
class StrictRefusal : public testing::TestWithParam<Path> {};

TEST_P(StrictRefusal, LeavesTheStreamUndisturbed) {
    const Path s = GetParam();
    const int32_t frame = (s.inChannels == 1 ? 512 : 256) * s.inChannels;
    const std::vector<int16_t> in = noise(static_cast<std::size_t>(frame) * 5, 9);
    ResampleInstance *plain = make(s);
    const std::vector<int16_t> expected = run(plain, in, false);
    zuResampleUninit(plain);

    ResampleInstance *h = make(s);
    set(h, ZU_PARAM_STRICT, 1);
    CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                   static_cast<uint32_t>(in.size() * 2)};
    zuResampleSetInputData(h, &ib);
    std::vector<int16_t> out, room(1 << 16);
    for (int k = 0; k < 5; ++k) {
        if (k == 2 || k == 0) {
            CodecBuffer small{reinterpret_cast<uint8_t *>(room.data()),
                              static_cast<uint32_t>(query(h, ZU_QUERY_OUTPUT_ROOM) - 2)};
            ASSERT_EQ(zuResampleGetOutputData(h, &small, nullptr), RESAMPLE_ERR_OUTPUT_TOO_SMALL);
        }
        CodecBuffer o{reinterpret_cast<uint8_t *>(room.data()), static_cast<uint32_t>(room.size() * 2)};
        ASSERT_EQ(zuResampleGetOutputData(h, &o, nullptr), RESAMPLE_OK);
        out.insert(out.end(), room.begin(), room.begin() + o.length / 2);
    }
    EXPECT_EQ(out, expected) << name(s);
    zuResampleUninit(h);
}

INSTANTIATE_TEST_SUITE_P(Paths, StrictRefusal, testing::ValuesIn(kPaths));

// A setting changed between the frames of a steady stream is checked at the next frame as
// at the first one: a refused frame writes and takes nothing, and once the setting is set
// back the stream goes on; a new route restarts the stream's counts. Converted and passed
// through alike.
TEST(Stream, ASettingChangedBetweenFramesIsCheckedAtTheNextFrame) {
    struct Change {
        int32_t id, value, undo;
        uint32_t code;  // the next frame's
    };
    const Change changes[] = {
        {ZU_PARAM_OUT_RATE_HZ, 37800, 48000, ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH},
        {PARAM_IN_SAMPLE_BYTES, 5, 2, RESAMPLE_ERR_INVALID_ARG},
        {ZU_PARAM_INPUT_FLOAT, 1, 0, ZU_RESAMPLE_ERR_FLOAT_WIDTH},
        {ZU_PARAM_STRICT, 1, 0, RESAMPLE_ERR_OUTPUT_TOO_SMALL},  // offered too little room
        {PARAM_OUT_SAMPLE_RATE, 44100, 48000, RESAMPLE_OK},      // the other route
    };
    const std::vector<int16_t> in = noise(256 * 2 * 8, 12);
    for (const Path &s : {Path{44100, 48000, 2, 2, 1, 0}, Path{48000, 48000, 2, 2, 1, 0}}) {
        for (const Change &c : changes) {
            ResampleInstance *h = make(s);
            CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                           static_cast<uint32_t>(in.size() * 2)};
            ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
            std::vector<uint8_t> room(1 << 15, 0xA5);
            auto frame = [&](uint32_t bytes) {
                CodecBuffer o{room.data(), bytes};
                return zuResampleGetOutputData(h, &o, nullptr);
            };
            for (int k = 0; k < 3; ++k) ASSERT_EQ(frame(static_cast<uint32_t>(room.size())), RESAMPLE_OK);
            ASSERT_EQ(set(h, c.id, c.value), RESAMPLE_OK);
            const bool refused = c.code != RESAMPLE_OK;
            const int32_t pending = h->inRemaining;
            std::fill(room.begin(), room.end(), 0xA5);
            const uint32_t offered = c.code == RESAMPLE_ERR_OUTPUT_TOO_SMALL
                                         ? static_cast<uint32_t>(query(h, ZU_QUERY_OUTPUT_ROOM) - 2)
                                         : static_cast<uint32_t>(room.size());
            EXPECT_EQ(frame(offered), c.code) << name(s) << " " << std::hex << c.id;
            if (refused) {
                EXPECT_EQ(h->inRemaining, pending) << name(s) << " " << std::hex << c.id;
                EXPECT_EQ(room[0], 0xA5) << name(s) << " " << std::hex << c.id;
            } else {
                EXPECT_EQ(query(h, ZU_QUERY_STREAM_IN_FRAMES), 256) << name(s);
            }
            ASSERT_EQ(set(h, c.id, c.undo), RESAMPLE_OK);
            EXPECT_EQ(frame(static_cast<uint32_t>(room.size())), RESAMPLE_OK) << name(s) << " " << std::hex << c.id;
            zuResampleUninit(h);
        }
    }
}

// The record is the host's too: a field written into it between the frames of a steady
// stream, past SetParam, is seen at the next frame. A wider sample takes a wider frame, an
// unusable width is refused with nothing taken, and a converted stream whose `configured`
// is cleared configures again, refusing a rate written off the table.
TEST(Stream, AFieldWrittenDirectlyBetweenFramesIsCheckedAtTheNextFrame) {
    struct Write {
        int32_t ResampleInstance::*field;
        int32_t value, undo;
        bool unconfigure;   // `configured` cleared with it (converted streams only)
        uint32_t code;      // the next frame's
        int32_t takes;      // input bytes that frame takes
    };
    const Write writes[] = {
        {&ResampleInstance::sampleBytes, 4, 2, false, RESAMPLE_OK, 256 * 2 * 4},
        {&ResampleInstance::sampleBytes, 5, 2, false, RESAMPLE_ERR_INVALID_ARG, 0},
        {&ResampleInstance::configured, 0, 1, false, RESAMPLE_OK, 256 * 2 * 2},
        {&ResampleInstance::outRate, 37800, 48000, true, ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH, 0},
    };
    const std::vector<int16_t> in = noise(256 * 2 * 16, 13);
    for (const Path &s : {Path{44100, 48000, 2, 2, 1, 0}, Path{48000, 48000, 2, 2, 1, 0}}) {
        for (const Write &w : writes) {
            if (w.unconfigure && s.inRate == s.outRate) continue;
            ResampleInstance *h = make(s);
            CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                           static_cast<uint32_t>(in.size() * 2)};
            ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
            std::vector<uint8_t> room(1 << 15, 0xA5);
            auto frame = [&] {
                CodecBuffer o{room.data(), static_cast<uint32_t>(room.size())};
                return zuResampleGetOutputData(h, &o, nullptr);
            };
            for (int k = 0; k < 3; ++k) ASSERT_EQ(frame(), RESAMPLE_OK);
            h->*w.field = w.value;
            if (w.unconfigure) h->configured = 0;
            const int32_t pending = h->inRemaining;
            std::fill(room.begin(), room.end(), 0xA5);
            EXPECT_EQ(frame(), w.code) << name(s) << " " << w.value;
            EXPECT_EQ(pending - h->inRemaining, w.takes) << name(s) << " " << w.value;
            if (w.code != RESAMPLE_OK) EXPECT_EQ(room[0], 0xA5) << name(s) << " " << w.value;
            h->*w.field = w.undo;
            EXPECT_EQ(frame(), RESAMPLE_OK) << name(s) << " " << w.value;
            zuResampleUninit(h);
        }
    }
}

// End of stream: every input frame comes out. With the delay cut, N frames give exactly
// zuResampleOutputFrames(N), which is round(N out / in) in continuous timing; without it,
// the delay's frames more.
class Drain : public testing::TestWithParam<Path> {};

TEST_P(Drain, GivesTheStreamsLengthForAnyInputLength) {
    const Path s = GetParam();
    for (int64_t frames : {0, 1, 100, 256, 512, 1000, 4410}) {
        const std::vector<int16_t> in = noise(static_cast<std::size_t>(frames * s.inChannels), 3);
        for (int32_t trim : {0, 1}) {
            ResampleInstance *h = make(s);
            set(h, ZU_PARAM_TRIM_DELAY, trim);
            int64_t expected = 0;
            ASSERT_EQ(zuResampleOutputFrames(h, frames, &expected), RESAMPLE_OK);
            if (s.continuous || s.quality == 3) {
                EXPECT_EQ(expected, (2 * frames * s.outRate + s.inRate) / (2 * s.inRate));
            }
            const int64_t delay = query(h, ZU_QUERY_DELAY_FRAMES);
            const int64_t channels = query(h, ZU_QUERY_OUT_CHANNELS);
            CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                           static_cast<uint32_t>(in.size() * 2)};
            zuResampleSetInputData(h, &ib);
            const int64_t owed = query(h, ZU_QUERY_DRAIN_FRAMES);
            zuResampleUninit(h);

            h = make(s);
            set(h, ZU_PARAM_TRIM_DELAY, trim);
            const std::vector<int16_t> all = run(h, in, true);
            const int64_t want = frames == 0 ? 0 : expected + (trim ? 0 : delay);
            EXPECT_EQ(static_cast<int64_t>(all.size()), want * channels)
                << name(s) << " frames " << frames << " trim " << trim;
            EXPECT_EQ(owed, want) << name(s) << " frames " << frames << " trim " << trim;
            // The drain reset the instance: nothing is held, and a new stream counts anew.
            EXPECT_EQ(query(h, ZU_QUERY_STREAM_IN_FRAMES), 0);
            EXPECT_EQ(query(h, ZU_QUERY_HELD_FRAMES), 0);
            zuResampleUninit(h);
        }
    }
}

// After a drain the next stream is a new instance's; so it is after a reset in the middle
// of a stream. A flush keeps the half-band states, so at 16 and 8 kHz it differs.
TEST_P(Drain, NextStreamEqualsANewInstancesAfterDrainAndReset) {
    const Path s = GetParam();
    const std::vector<int16_t> first = noise(static_cast<std::size_t>(1300 * s.inChannels), 1);
    const std::vector<int16_t> second = noise(static_cast<std::size_t>(1700 * s.inChannels), 2);
    ResampleInstance *fresh = make(s);
    const std::vector<int16_t> expected = run(fresh, second, true);
    zuResampleUninit(fresh);

    ResampleInstance *h = make(s);
    run(h, first, true);
    EXPECT_EQ(run(h, second, true), expected) << name(s) << " after a drain";
    run(h, first, false);
    ASSERT_EQ(zuResampleReset(h), RESAMPLE_OK);
    EXPECT_EQ(run(h, second, true), expected) << name(s) << " after a reset";
    zuResampleUninit(h);
}

INSTANTIATE_TEST_SUITE_P(Paths, Drain, testing::ValuesIn(kPaths));

TEST(Reset, DiffersFromFlushWhereTheHalfbandStatesMatter) {
    const Path s{16000, 48000, 2, 2, 1, 0};
    const std::vector<int16_t> first = noise(2000 * 2, 1);
    const std::vector<int16_t> second = noise(2000 * 2, 2);
    ResampleInstance *fresh = make(s);
    const std::vector<int16_t> expected = run(fresh, second, false);
    zuResampleUninit(fresh);
    ResampleInstance *h = make(s);
    run(h, first, false);
    h->stagedBytes = 0;  // only the filters' memory differs from here on
    set(h, PARAM_FLUSH, 1);
    EXPECT_NE(run(h, second, false), expected);
    zuResampleUninit(h);
}

TEST(Drain, TheDelayCutPutsAnImpulseOnTheExactInstant) {
    // Continuous timing: an impulse at input frame t peaks at output t out / in, within a
    // frame. The half-band ladder's delay is its low frequencies' (three frames at each
    // doubling's rate); an impulse peaks up to three output frames from there.
    struct Case {
        Path path;
        double tolerance;
    };
    for (const auto &[s, tolerance] :
         {Case{{44100, 48000, 1, 1, 1, 1}, 1.0}, Case{{22050, 48000, 1, 1, 0, 1}, 1.0},
          Case{{48000, 32000, 1, 1, 2, 1}, 1.0}, Case{{96000, 44100, 1, 1, 2, 1}, 1.0},
          Case{{16000, 44100, 1, 1, 2, 1}, 3.0}, Case{{8000, 48000, 1, 1, 0, 1}, 3.0},
          // Quality 3's linear-phase low-pass centres the impulse on its instant.
          Case{{44100, 48000, 1, 1, 3, 0}, 1.0}, Case{{16000, 44100, 1, 1, 3, 0}, 1.0},
          Case{{96000, 44100, 1, 1, 3, 1}, 1.0}, Case{{8000, 48000, 1, 1, 3, 0}, 1.0}}) {
        std::vector<int16_t> in(3000, 0);
        const int64_t t = 1777;
        in[t] = 20000;
        ResampleInstance *h = make(s);
        set(h, ZU_PARAM_TRIM_DELAY, 1);
        const std::vector<int16_t> out = run(h, in, true);
        std::size_t peak = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (std::abs(out[i]) > std::abs(out[peak])) peak = i;
        }
        const double exact = static_cast<double>(t) * s.outRate / s.inRate;
        EXPECT_NEAR(static_cast<double>(peak), exact, tolerance) << name(s);
        zuResampleUninit(h);
    }
}

TEST(Drain, RoomAndOrderOfCalls) {
    const Path s{44100, 48000, 2, 2, 1, 1};
    const std::vector<int16_t> in = noise(300 * 2, 4);
    ResampleInstance *ref = make(s);
    const std::vector<int16_t> expected = run(ref, in, true);
    zuResampleUninit(ref);

    ResampleInstance *h = make(s);
    int64_t dummy = 0;
    std::vector<int16_t> room(1 << 14), out;
    CodecBuffer none{nullptr, 100};
    EXPECT_EQ(zuResampleDrain(nullptr, &none, nullptr), RESAMPLE_ERR_NO_INSTANCE);
    EXPECT_EQ(zuResampleDrain(h, nullptr, nullptr), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(zuResampleDrain(h, &none, nullptr), RESAMPLE_ERR_INVALID_ARG);
    CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int16_t *>(in.data())),
                   static_cast<uint32_t>(in.size() * 2)};
    ASSERT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
    // Pending input that holds a whole frame comes first, one frame per call.
    for (int k = 0; k < 100; ++k) {
        CodecBuffer small{reinterpret_cast<uint8_t *>(room.data()),
                          static_cast<uint32_t>(query(h, ZU_QUERY_OUTPUT_ROOM) - 1)};
        const ResampleInstance before = *h;
        ASSERT_EQ(zuResampleDrain(h, &small, nullptr), RESAMPLE_ERR_OUTPUT_TOO_SMALL);
        EXPECT_EQ(std::memcmp(&before, h, sizeof before), 0) << "a refused drain changed nothing";
        CodecBuffer o{reinterpret_cast<uint8_t *>(room.data()), static_cast<uint32_t>(room.size() * 2)};
        ASSERT_EQ(zuResampleDrain(h, &o, nullptr), RESAMPLE_OK);
        if (o.length == 0) break;
        out.insert(out.end(), room.begin(), room.begin() + o.length / 2);
        if (h->draining) {
            // New input would follow the silence: refused until the drain completes.
            EXPECT_EQ(zuResampleSetInputData(h, &ib), ZU_RESAMPLE_ERR_DRAINING);
            EXPECT_EQ(zuResampleQuery(h, ZU_QUERY_DRAIN_FRAMES, &dummy), RESAMPLE_OK);
        }
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(zuResampleSetInputData(h, &ib), RESAMPLE_OK);
    // A width that is not usable: nothing to convert, as in GetOutputData.
    set(h, PARAM_IN_SAMPLE_BYTES, 0);
    CodecBuffer o{reinterpret_cast<uint8_t *>(room.data()), static_cast<uint32_t>(room.size() * 2)};
    EXPECT_EQ(zuResampleDrain(h, &o, nullptr), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(zuResampleReset(nullptr), RESAMPLE_ERR_NO_INSTANCE);
    zuResampleUninit(h);
}

// The extensions allocate nothing and leave no block behind, whatever the order of calls.
TEST(Ext, NothingAllocatedNothingLeaked) {
    CountingTable table;
    {
        ResampleInstance *h = make({16000, 44100, 2, 3, 2, 1}, table.table());
        const int allocs = table.allocs();
        int64_t v = 0;
        std::vector<uint8_t> room(1 << 16);
        CodecBuffer o{room.data(), static_cast<uint32_t>(room.size())};
        zuResampleReset(h);
        zuResampleDrain(h, &o, nullptr);
        for (int32_t id = 0x5A510001; id <= 0x5A51000B; ++id) zuResampleQuery(h, id, &v);
        zuResampleOutputFrames(h, 100000, &v);
        EXPECT_EQ(table.allocs(), allocs);
        const std::vector<int16_t> in = noise(1000 * 2, 6);
        run(h, in, true);
        const int live = table.live();
        run(h, in, false);
        zuResampleReset(h);
        run(h, in, true);
        EXPECT_EQ(table.live(), live) << "a reset leaves no block behind";
        zuResampleUninit(h);
    }
    EXPECT_EQ(table.live(), 0);
    EXPECT_FALSE(table.bad_free());
}

// The drain's and the reset's output as digests that every architecture must reproduce
// (ci-cross runs this under emulation): a stream with the delay cut or not, a reset in the
// middle of a second stream, and a drain, on each path of kPaths.
namespace {

uint64_t fnv1a(const std::vector<int16_t> &samples) {
    uint64_t h = 1469598103934665603ull;
    for (int16_t s : samples) {
        for (int b = 0; b < 2; ++b) {
            h ^= static_cast<uint8_t>(static_cast<uint16_t>(s) >> (8 * b));
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::vector<int16_t> digest_stream(const Path &s, int32_t trim) {
    ResampleInstance *h = make(s);
    set(h, ZU_PARAM_TRIM_DELAY, trim);
    std::vector<int16_t> out = run(h, noise(static_cast<std::size_t>(1777 * s.inChannels), 21), true);
    const std::vector<int16_t> part = run(h, noise(static_cast<std::size_t>(900 * s.inChannels), 22), false);
    out.insert(out.end(), part.begin(), part.end());
    zuResampleReset(h);
    const std::vector<int16_t> last = run(h, noise(static_cast<std::size_t>(333 * s.inChannels), 23), true);
    out.insert(out.end(), last.begin(), last.end());
    zuResampleUninit(h);
    return out;
}

struct DrainDigest {
    std::size_t samples;
    uint64_t digest;
};

// kPaths in order, each without and with the delay cut.
const DrainDigest kDrainDigests[][2] = {
#include "api_ext_digests.inc"
};
static_assert(std::size(kDrainDigests) == std::size(kPaths));

}  // namespace

TEST(DrainVectors, SameBytesOnEveryArchitecture) {
    for (std::size_t i = 0; i < std::size(kPaths); ++i) {
        for (int32_t trim : {0, 1}) {
            const std::vector<int16_t> out = digest_stream(kPaths[i], trim);
            if (std::getenv("ZU_PRINT_DIGESTS") != nullptr) {
                std::printf("%s{%zu, 0x%016llxull}%s", trim ? " " : "    {", out.size(),
                            static_cast<unsigned long long>(fnv1a(out)), trim ? "},\n" : ",");
                continue;
            }
            EXPECT_EQ(out.size(), kDrainDigests[i][trim].samples) << name(kPaths[i]) << " trim " << trim;
            EXPECT_EQ(fnv1a(out), kDrainDigests[i][trim].digest) << name(kPaths[i]) << " trim " << trim;
        }
    }
}
