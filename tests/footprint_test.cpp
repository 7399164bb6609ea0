// What an instance costs, measured on the paths that cost most (found by sweeping every
// rate pair, quality and channel set-up): the heap it takes through the host's memory
// table (the peak of live bytes over Init, three frames and Uninit) and the stack of one
// GetOutputData call (a painted thread stack). docs/footprint.md records the figures; the
// bounds here keep them true.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// A memory table that counts the bytes live and their peak; one test runs at a time.
struct HeapCount {
    static inline long live = 0, peak = 0;
    static uint32_t Alloc(uint32_t, MemInfo *info) {
        // A size header in front, so that Free knows how much leaves.
        auto *block = static_cast<uint64_t *>(std::malloc(info->size + sizeof(uint64_t)));
        if (block == nullptr) {
            info->buffer = nullptr;
            return 1;
        }
        block[0] = info->size;
        info->buffer = block + 1;
        live += info->size;
        peak = live > peak ? live : peak;
        return 0;
    }
    static uint32_t Free(uint32_t, void *b) {
        uint64_t *block = static_cast<uint64_t *>(b) - 1;
        live -= static_cast<long>(block[0]);
        std::free(block);
        return 0;
    }
};

MemOperator heap_table{&HeapCount::Alloc, &HeapCount::Free, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr std::size_t kThreadStack = 1 << 20;
constexpr uint8_t kPaint = 0xCD;
constexpr std::size_t kPaintMargin = 4096;

__attribute__((no_sanitize_address, noinline)) void paint(uint8_t *low, uint8_t *high) {
    for (volatile uint8_t *p = low; p < high; ++p) *p = kPaint;
}

__attribute__((no_sanitize_address, noinline)) const uint8_t *lowest_touched(const uint8_t *low,
                                                                            const uint8_t *high) {
    const volatile uint8_t *p = low;
    while (p < high && *p == kPaint) ++p;
    return const_cast<const uint8_t *>(p);
}

struct Footprint {
    const char *name;
    int32_t inRate, outRate, inChannels, outChannels, quality, continuous;
    long heapBound;          // bytes
    std::size_t stackBound;  // bytes of one call
};

struct Measured {
    const Footprint *path;
    long heap = 0;
    std::size_t stack = 0;
    bool ok = false;
};

void *measure(void *arg) {
    auto &m = *static_cast<Measured *>(arg);
    const Footprint &f = *m.path;
    HeapCount::live = HeapCount::peak = 0;
    ResampleInstance *h = nullptr;
    InitUserData user{0, &heap_table};
    if (zuResampleInit(&h, 0, &user) != RESAMPLE_OK) return nullptr;
    const int32_t values[][2] = {{PARAM_IN_CHANNELS, f.inChannels}, {PARAM_OUT_CHANNELS, f.outChannels},
                                 {PARAM_IN_SAMPLE_RATE, f.inRate},  {PARAM_OUT_SAMPLE_RATE, f.outRate},
                                 {PARAM_QUALITY, f.quality},        {PARAM_IN_SAMPLE_BYTES, 2},
                                 {PARAM_CONTINUOUS_TIMING, f.continuous}};
    for (const auto &v : values) zuResampleSetParam(h, v[0], &v[1]);
    const std::vector<uint8_t> input = zutest::random_pcm(
        static_cast<std::size_t>(f.inChannels * (f.inChannels == 1 ? 512 : 256) * 3), 2, 11);
    std::vector<uint8_t> room(1 << 18);
    CodecBuffer ib{const_cast<uint8_t *>(input.data()), static_cast<uint32_t>(input.size())};
    zuResampleSetInputData(h, &ib);

    pthread_attr_t attr;
    void *base = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0 || pthread_attr_getstack(&attr, &base, &size) != 0) {
        zuResampleUninit(h);
        return nullptr;
    }
    pthread_attr_destroy(&attr);
    volatile uint8_t mark = 0;
    auto *low = static_cast<uint8_t *>(base);
    auto *sp = const_cast<uint8_t *>(&mark);
    int frames = 0;
    for (;;) {
        paint(low, sp - kPaintMargin);
        CodecBuffer ob{room.data(), static_cast<uint32_t>(room.size())};
        if (zuResampleGetOutputData(h, &ob, nullptr) != RESAMPLE_OK) break;
        ++frames;
        const std::size_t used = static_cast<std::size_t>(sp - lowest_touched(low, sp));
        m.stack = used > m.stack ? used : m.stack;
    }
    zuResampleUninit(h);
    m.heap = HeapCount::peak;
    m.ok = frames == 3 && HeapCount::live == 0;
    return nullptr;
}

// The dearest paths of each timing, for the heap and for the stack.
const Footprint kPaths[] = {
    {"block_heap_8000_192000_q2_1to7", 8000, 192000, 1, 7, 2, 0, 330000, 160 << 10},
    {"block_stack_32000_16000_q2_2to2", 32000, 16000, 2, 2, 2, 0, 330000, 160 << 10},
    {"block_least_48000_44100_q0_1to1", 48000, 44100, 1, 1, 0, 0, 155000, 160 << 10},
    {"continuous_heap_64000_11025_q2_8to2", 64000, 11025, 8, 2, 2, 1, 625000, 160 << 10},
    {"continuous_heap_64000_11025_q2_8to7", 64000, 11025, 8, 7, 2, 1, 390000, 160 << 10},
    {"continuous_stack_32000_16000_q1_2to2", 32000, 16000, 2, 2, 1, 1, 860000, 160 << 10},
    {"continuous_stack_32000_192000_q2_2to2", 32000, 192000, 2, 2, 2, 1, 860000, 160 << 10},
};

}  // namespace

class Footprints : public testing::TestWithParam<Footprint> {};

TEST_P(Footprints, HeapAndStackStayWithinWhatIsDocumented) {
    Measured m;
    m.path = &GetParam();
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kThreadStack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &measure, &m), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    ASSERT_TRUE(m.ok);
    EXPECT_LE(m.heap, m.path->heapBound);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(m.stack, m.path->stackBound);  // the sanitizer pads every frame
#endif
    std::printf("%s: heap %ld bytes, stack of one call %zu bytes\n", m.path->name, m.heap, m.stack);
}

INSTANTIATE_TEST_SUITE_P(Paths, Footprints, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Footprint> &i) { return std::string(i.param.name); });
