// Hardening: every allocation of whole streams refused in turn, and the largest conversion
// path on a thread with a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/test_support.h"

using zutest::CountingTable;
using zutest::GuardedOutput;

namespace {

constexpr int32_t kInfoPattern = 0x5A5A5A5A;
constexpr std::size_t kRoom = 200000;  // more than any frame of any configuration gives
constexpr std::size_t kChunk = 1001;   // input pieces that split samples and frames

// A stream in two parts: `frames` input frames, then (when laterOutRate is set) the output
// rate changes, which reconfigures, and `frames` more.
struct Scenario {
    const char *name;
    zutest::Converter::Settings settings;
    int frames;
    int32_t laterOutRate;
    int32_t continuous = 0;  // PARAM_CONTINUOUS_TIMING
};

// Several configurations whose streams allocate after Init: the mixing matrix (again at
// the reconfiguration), the smoothing buffer and its growth, a selection that falls back
// to matrix mixing, the ladder with mono duplication mixed down to one channel, and
// continuous timing.
const Scenario kScenarios[] = {
    {"mix_6_to_2", {44100, 48000, 6, 2, 1, 2, 0xFFFF}, 3, 96000},
    {"smoothing_growth", {48000, 96000, 2, 2, 2, 3, 0xFFFF}, 3, 192000},
    {"select_3_of_6_smoothed", {48000, 96000, 6, 2, 2, 2, 0x23}, 3, 88200},
    {"select_falls_back_to_matrix", {44100, 48000, 2, 2, 1, 4, 0x7}, 3, 32000},
    {"ladder_8000_mono", {8000, 48000, 1, 1, 1, 2, 0xFFFF}, 3, 44100},
    {"continuous_timing_6_to_2", {48000, 44100, 6, 2, 2, 2, 0xFFFF}, 3, 96000, 1},
};

struct StreamRun {
    uint32_t init = RESAMPLE_OK;  // the first Init's result
    bool initFailureClean = true; // a failed Init kept no block and left the handle alone
    std::vector<uint32_t> codes;  // every GetOutputData result but NEED_MORE_INPUT
    std::vector<uint8_t> output;
    bool failuresUntouched = true; // output length and OutputInfo kept on every failure
    bool guardsIntact = true;
    int allocs = 0, live = -1;
    bool badFree = false;
};

void set(ResampleInstance *h, int32_t id, int32_t value) {
    ASSERT_EQ(zuResampleSetParam(h, id, &value), RESAMPLE_OK);
}

void feed(ResampleInstance *h, const std::vector<uint8_t> &input, StreamRun &r) {
    for (std::size_t pos = 0; pos < input.size(); pos += kChunk) {
        const std::size_t n = std::min(kChunk, input.size() - pos);
        CodecBuffer in{const_cast<uint8_t *>(input.data() + pos), static_cast<uint32_t>(n)};
        ASSERT_EQ(zuResampleSetInputData(h, &in), RESAMPLE_OK);
        for (;;) {
            GuardedOutput out(kRoom);
            CodecBuffer ob = out.buffer();
            OutputInfo info;
            std::memset(&info, 0x5A, sizeof info);
            const uint32_t rc = zuResampleGetOutputData(h, &ob, &info);
            r.guardsIntact = r.guardsIntact && out.guard_intact();
            if (rc == RESAMPLE_ERR_NEED_MORE_INPUT) break;
            r.codes.push_back(rc);
            if (rc == RESAMPLE_OK) {
                r.output.insert(r.output.end(), out.data(), out.data() + ob.length);
            } else if (ob.length != kRoom || info.sampleRate != kInfoPattern ||
                       info.channels != kInfoPattern || info.length != kInfoPattern ||
                       info.sampleBits != kInfoPattern) {
                r.failuresUntouched = false;
            }
        }
    }
}

// Runs the scenario on a fresh host table whose fail_at-th allocation (0: none) is
// refused. A refused Init is retried once memory is back.
StreamRun run_stream(const Scenario &sc, int failAt) {
    CountingTable t;
    InitUserData user = t.user();
    if (failAt > 0) t.fail_at(failAt);
    StreamRun r;
    int sentinel = 0;
    auto *const untouched = reinterpret_cast<ResampleInstance *>(&sentinel);
    ResampleInstance *h = untouched;
    r.init = zuResampleInit(&h, 0, &user);
    if (r.init != RESAMPLE_OK) {
        r.initFailureClean = h == untouched && t.live() == 0;
        h = nullptr;
        if (zuResampleInit(&h, 0, &user) != RESAMPLE_OK) return r;
    }
    const auto &s = sc.settings;
    set(h, PARAM_IN_CHANNELS, s.inChannels);
    set(h, PARAM_OUT_CHANNELS, s.outChannels);
    set(h, PARAM_IN_SAMPLE_RATE, s.inRate);
    set(h, PARAM_OUT_SAMPLE_RATE, s.outRate);
    set(h, PARAM_QUALITY, s.quality);
    set(h, PARAM_IN_SAMPLE_BYTES, s.sampleBytes);
    set(h, PARAM_CHANNEL_SELECT, static_cast<int32_t>(s.selectMask));
    set(h, PARAM_CONTINUOUS_TIMING, sc.continuous);
    const std::size_t frameSamples =
        static_cast<std::size_t>(s.inChannels) * (s.inChannels == 1 ? 512 : 256);
    const uint32_t seed = 0x5EED0000u + static_cast<uint32_t>(s.inRate);
    feed(h, zutest::random_pcm(frameSamples * static_cast<std::size_t>(sc.frames),
                               s.sampleBytes, seed), r);
    if (sc.laterOutRate != 0) {
        set(h, PARAM_OUT_SAMPLE_RATE, sc.laterOutRate);
        feed(h, zutest::random_pcm(frameSamples * static_cast<std::size_t>(sc.frames),
                                   s.sampleBytes, seed + 1), r);
    }
    EXPECT_EQ(zuResampleUninit(h), RESAMPLE_OK);
    r.allocs = t.allocs();
    r.live = t.live();
    r.badFree = t.bad_free();
    return r;
}

int count(const std::vector<uint32_t> &codes, uint32_t code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

}  // namespace

class AllocationFailure : public testing::TestWithParam<Scenario> {};

// Counts the allocations of a successful stream, then refuses each of them in turn: Init
// or exactly one GetOutputData reports it, nothing of the failed call's output record
// changes, nothing leaks, and the stream goes on once memory is back.
TEST_P(AllocationFailure, EveryAllocationOfAStream) {
    const Scenario &sc = GetParam();
    const StreamRun ref = run_stream(sc, 0);
    ASSERT_EQ(ref.init, RESAMPLE_OK);
    const int frames = sc.frames * (sc.laterOutRate != 0 ? 2 : 1);
    ASSERT_EQ(count(ref.codes, RESAMPLE_OK), frames);
    ASSERT_EQ(ref.live, 0);
    ASSERT_TRUE(ref.guardsIntact);
    constexpr int kInitAllocs = 29;
    ASSERT_GT(ref.allocs, kInitAllocs) << "the stream allocates nothing after Init";
    std::printf("%s: %d allocations, %d after Init\n", sc.name, ref.allocs,
                ref.allocs - kInitAllocs);

    for (int n = 1; n <= ref.allocs; ++n) {
        SCOPED_TRACE(testing::Message() << sc.name << ": allocation " << n << " refused");
        const StreamRun r = run_stream(sc, n);
        EXPECT_EQ(r.live, 0);
        EXPECT_FALSE(r.badFree);
        EXPECT_TRUE(r.guardsIntact);
        EXPECT_TRUE(r.failuresUntouched);
        if (n <= kInitAllocs) {
            EXPECT_EQ(r.init, RESAMPLE_ERR_OUT_OF_MEMORY);
            EXPECT_TRUE(r.initFailureClean);
            EXPECT_EQ(r.codes, ref.codes);  // the retried instance streams as if nothing
            EXPECT_TRUE(r.output == ref.output);
            continue;
        }
        EXPECT_EQ(r.init, RESAMPLE_OK);
        EXPECT_EQ(count(r.codes, RESAMPLE_ERR_OUT_OF_MEMORY), 1);
        EXPECT_EQ(count(r.codes, RESAMPLE_OK), frames - 1);
        // The frame after the refused one converts again.
        const auto failed = std::find(r.codes.begin(), r.codes.end(),
                                      RESAMPLE_ERR_OUT_OF_MEMORY);
        if (failed != r.codes.end() && failed + 1 != r.codes.end()) {
            EXPECT_EQ(failed[1], RESAMPLE_OK);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, AllocationFailure, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario> &i) {
                             return std::string(i.param.name);
                         });

// ---- Conversion on a thread with a small stack -------------------------------------------

namespace {

constexpr std::size_t kSmallStack = 256 * 1024;
constexpr uint8_t kStackPaint = 0x6B;
// Room left below the painter's own frame while it paints.
constexpr std::size_t kPaintMargin = 4096;

struct StackRun {
    zutest::Converter::Settings settings;
    int32_t continuous = 0;
    int frames = 4;
    std::vector<uint8_t> input;
    std::vector<uint32_t> codes;
    std::vector<uint8_t> output;
    uintptr_t callFrame = 0;  // address in the frame the library is called from
    std::size_t peak = 0;     // deepest stack use of one library call, bytes
    bool measured = false;
};

// Painting and scanning touch stack bytes below the live frames, outside the sanitizer's
// view of this thread's objects; they go byte by byte through a volatile pointer.
__attribute__((no_sanitize_address, noinline)) void paint(uint8_t *low, uint8_t *high) {
    for (volatile uint8_t *p = low; p < high; ++p) *p = kStackPaint;
}

__attribute__((no_sanitize_address, noinline)) const uint8_t *lowest_touched(
    const uint8_t *low, const uint8_t *high) {
    const volatile uint8_t *p = low;
    while (p < high && *p == kStackPaint) ++p;
    return const_cast<const uint8_t *>(p);
}

// The calls of one stream, from a frame of its own: its address is where the library's
// stack use begins.
__attribute__((noinline)) void convert_all(StackRun &run, ResampleInstance *h) {
    volatile uint8_t here = 0;
    run.callFrame = reinterpret_cast<uintptr_t>(&here);
    CodecBuffer in{run.input.data(), static_cast<uint32_t>(run.input.size())};
    zuResampleSetInputData(h, &in);
    for (;;) {
        std::vector<uint8_t> out(kRoom);
        CodecBuffer ob{out.data(), static_cast<uint32_t>(kRoom)};
        OutputInfo info{};
        const uint32_t rc = zuResampleGetOutputData(h, &ob, &info);
        run.codes.push_back(rc);
        if (rc != RESAMPLE_OK) break;
        run.output.insert(run.output.end(), out.begin(), out.begin() + ob.length);
    }
}

ResampleInstance *make_instance(const zutest::Converter::Settings &s, int32_t continuous) {
    ResampleInstance *h = nullptr;
    if (zuResampleInit(&h, 0, nullptr) != RESAMPLE_OK) return nullptr;
    const int32_t values[][2] = {
        {PARAM_IN_CHANNELS, s.inChannels},   {PARAM_OUT_CHANNELS, s.outChannels},
        {PARAM_IN_SAMPLE_RATE, s.inRate},    {PARAM_OUT_SAMPLE_RATE, s.outRate},
        {PARAM_QUALITY, s.quality},          {PARAM_IN_SAMPLE_BYTES, s.sampleBytes},
        {PARAM_CHANNEL_SELECT, static_cast<int32_t>(s.selectMask)},
        {PARAM_CONTINUOUS_TIMING, continuous}};
    for (const auto &v : values) zuResampleSetParam(h, v[0], &v[1]);
    return h;
}

void *small_stack_thread(void *arg) {
    auto &run = *static_cast<StackRun *>(arg);
    ResampleInstance *h = make_instance(run.settings, run.continuous);
    if (h == nullptr) return nullptr;
    pthread_attr_t attr;
    void *base = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0 &&
        pthread_attr_getstack(&attr, &base, &size) == 0) {
        volatile uint8_t mark = 0;
        auto *low = static_cast<uint8_t *>(base);
        auto *sp = const_cast<uint8_t *>(&mark);
        paint(low, sp - kPaintMargin);
        convert_all(run, h);
        const uint8_t *deepest = lowest_touched(low, sp);
        run.peak = run.callFrame - reinterpret_cast<uintptr_t>(deepest);
        run.measured = deepest > low;  // some paint is left: the scan saw the deepest use
        pthread_attr_destroy(&attr);
    }
    zuResampleUninit(h);
    return nullptr;
}

struct StackCase {
    const char *name;
    zutest::Converter::Settings settings;
    int32_t continuous = 0;
};

// The largest paths: 8000 Hz raised three times, eight channels in, quality 2, mixed to
// seven or eight selected, up and down from the raised rate.
const StackCase kStackCases[] = {
    {"mix_8_to_7_up_192000", {8000, 192000, 8, 7, 2, 4, 0xFFFF}},
    {"select_8_up_96000", {8000, 96000, 8, 2, 2, 3, 0xFF}},
    {"mix_8_to_7_down_44100", {8000, 44100, 8, 7, 2, 2, 0xFFFF}},
    {"mono_to_7_up_176400", {8000, 176400, 1, 7, 2, 2, 0xFFFF}},
    {"continuous_8_to_7_down_44100", {8000, 44100, 8, 7, 2, 2, 0xFFFF}, 1},
    {"continuous_select_8_up_88200", {8000, 88200, 8, 2, 2, 2, 0xFF}, 1},
};

}  // namespace

class SmallStack : public testing::TestWithParam<StackCase> {};

// The stream converts on a 256 KiB thread exactly as on the main thread; the deepest
// stack use of one call is printed for the record.
TEST_P(SmallStack, LargestPathsConvertOn256KiB) {
    const StackCase &c = GetParam();
    StackRun onThread, onMain;
    onThread.settings = onMain.settings = c.settings;
    onThread.continuous = onMain.continuous = c.continuous;
    const std::size_t samples = static_cast<std::size_t>(c.settings.inChannels) *
                                (c.settings.inChannels == 1 ? 512 : 256) * 4;
    onThread.input = onMain.input =
        zutest::random_pcm(samples, c.settings.sampleBytes, 0x57ACu);

    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &small_stack_thread, &onThread), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);

    ResampleInstance *h = make_instance(c.settings, c.continuous);
    ASSERT_NE(h, nullptr);
    convert_all(onMain, h);
    zuResampleUninit(h);

    ASSERT_EQ(onMain.codes.size(), 5u);  // four frames, then a request for more
    EXPECT_EQ(onThread.codes, onMain.codes);
    EXPECT_TRUE(onThread.output == onMain.output);
    ASSERT_TRUE(onThread.measured);
    EXPECT_LT(onThread.peak, kSmallStack);
    std::printf("%s: deepest stack use of one call %zu bytes\n", c.name, onThread.peak);
}

INSTANTIATE_TEST_SUITE_P(Paths, SmallStack, testing::ValuesIn(kStackCases),
                         [](const testing::TestParamInfo<StackCase> &i) {
                             return std::string(i.param.name);
                         });

// ---- Flush --------------------------------------------------------------------------------

// After a flush the converter starts again from half a filter of silence, exactly like a
// fresh instance. Here the last block before the flush ends with its next output five
// frames past the block, so the FIR holds only ten frames of history; the flush must not
// leave the other five frames of the history it declares to older audio (it once did).
TEST(Flush, ClearsAllTheHistoryItDeclares) {
    const zutest::Converter::Settings s{176400, 8000, 2, 2, 0, 2, 0xFFFF};
    const auto before = zutest::random_pcm(2 * 256 * 3, 2, 0xF1u);
    const auto after = zutest::random_pcm(2 * 256 * 1, 2, 0xF2u);
    zutest::Converter flushed(s), fresh(s);
    zutest::stream(flushed, before, {0}, kRoom);
    ASSERT_LT(flushed.handle->filter->histCount, 30);  // the short history of this case
    ASSERT_EQ(flushed.set(PARAM_FLUSH, 1), RESAMPLE_OK);
    const auto a = zutest::stream(flushed, after, {0}, kRoom);
    const auto b = zutest::stream(fresh, after, {0}, kRoom);
    ASSERT_EQ(a.frame_bytes, b.frame_bytes);
    EXPECT_TRUE(a.output == b.output) << "output after the flush differs from a fresh start";
}
