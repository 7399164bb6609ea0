// Four threads create, convert with and destroy instances of their own at the same
// time, with the process-wide default memory table (which every Init fills again) and
// with tables of their own. Under ThreadSanitizer any race is reported; every thread's
// output must also equal the same stream converted alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

// Few threads and few instances: under ThreadSanitizer every cleared block touches its
// shadow memory, and page faults of several threads at once serialise in the kernel.
constexpr int kThreads = 4;
constexpr int kRounds = 2;
constexpr std::size_t kRoom = 200000;

struct Job {
    zutest::Converter::Settings settings;
    std::size_t inputSamples;
};

const Job kJobs[] = {
    {{44100, 48000, 6, 2, 1, 2, 0xFFFF}, 6 * 256 * 4},  // mixing matrix
    {{48000, 96000, 2, 2, 2, 3, 0xFFFF}, 2 * 256 * 4},  // smoothing buffer
    {{8000, 48000, 1, 1, 0, 2, 0xFFFF}, 512 * 3},       // ladder, mono mixed down
    {{48000, 48000, 4, 4, 1, 4, 0xFFFF}, 4 * 256 * 3},  // pass-through
    {{96000, 22050, 8, 3, 2, 2, 0x2C}, 8 * 256 * 3},    // selection, down-sampling
};
constexpr int kJobCount = sizeof kJobs / sizeof kJobs[0];

std::vector<uint8_t> input_of(int job) {
    const Job &j = kJobs[job];
    return zutest::random_pcm(j.inputSamples, j.settings.sampleBytes,
                              0x7500u + static_cast<uint32_t>(job));
}

std::vector<uint8_t> convert(int job, MemOperator *table) {
    zutest::Converter c(kJobs[job].settings, table);
    if (c.init_result != RESAMPLE_OK) return {};
    const zutest::StreamResult r = zutest::stream(c, input_of(job), {777}, kRoom);
    return r.guard_ok ? r.output : std::vector<uint8_t>{};
}

struct ThreadResult {
    int mismatches = 0;
    int leaks = 0;
};

}  // namespace

TEST(Threads, InstancesOfTheirOwnAtOnce) {
    std::vector<std::vector<uint8_t>> expected;
    for (int j = 0; j < kJobCount; ++j) {
        expected.push_back(convert(j, nullptr));
        ASSERT_FALSE(expected.back().empty()) << "job " << j;
    }

    std::atomic<int> ready{0};
    std::vector<ThreadResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that Init calls on the default table overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                for (int j = 0; j < kJobCount; ++j) {
                    const int job = (j + t) % kJobCount;
                    const bool ownTable = (t + round + j) % 2 == 0;
                    zutest::CountingTable table;
                    const auto out = convert(job, ownTable ? table.table() : nullptr);
                    if (out != expected[static_cast<std::size_t>(job)]) {
                        ++results[static_cast<std::size_t>(t)].mismatches;
                    }
                    if (table.live() != 0 || table.bad_free()) {
                        ++results[static_cast<std::size_t>(t)].leaks;
                    }
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[static_cast<std::size_t>(t)].mismatches, 0) << "thread " << t;
        EXPECT_EQ(results[static_cast<std::size_t>(t)].leaks, 0) << "thread " << t;
    }
}

// Init fills the default table on every call; many threads doing nothing else keep those
// stores overlapping with other threads' allocations through the same table.
TEST(Threads, DefaultTableRefilledWhileInUse) {
    constexpr int kCycles = 10;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kCycles; ++i) {
                ResampleInstance *h = nullptr;
                InitUserData flagged{1u + static_cast<uint32_t>(t % 15), nullptr};
                if (zuResampleInit(&h, 0, i % 2 == 0 ? nullptr : &flagged) != RESAMPLE_OK ||
                    zuResampleUninit(h) != RESAMPLE_OK) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}
