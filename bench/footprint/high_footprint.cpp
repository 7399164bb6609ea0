// What a quality-3 instance costs: the heap it holds once configured (every block through a
// counting memory table) and the time its configuration takes (the first frame of a new
// instance less a later frame), for every table pair and a table of rates off the table.
//
//   build/bench/bench/footprint/zu_high_footprint [channels]    (default 2, 16-bit input)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "zuResample/zuResample.h"

namespace {

// Size of each live block by address: the free callback gets only a pointer, so the size must be
// remembered here.
std::map<void *, uint32_t> g_blocks;
uint64_t g_live = 0, g_peak = 0;

// Hands the block back through `info->buffer`; only a successful allocation enters the totals.
uint32_t count_alloc(uint32_t, MemInfo *info) {
    info->buffer = std::malloc(info->size);
    if (info->buffer == nullptr) return RESAMPLE_ERR_OUT_OF_MEMORY;
    g_blocks[info->buffer] = info->size;
    g_live += info->size;
    g_peak = std::max(g_peak, g_live);
    return RESAMPLE_OK;
}

// The size has to be read before the entry is erased, or `g_live` could not be brought back down.
uint32_t count_free(uint32_t, void *block) {
    g_live -= g_blocks[block];
    g_blocks.erase(block);
    std::free(block);
    return RESAMPLE_OK;
}

MemOperator g_table{&count_alloc, &count_free, nullptr, nullptr, nullptr, nullptr, nullptr};

struct Cost {
    uint64_t bytes;  // held after the first frame
    double config_ms;
};

uint32_t set(ResampleInstance *h, int32_t id, int32_t v) { return zuResampleSetParam(h, id, &v); }

// Builds five fresh instances, since only the first frame of a new one includes configuration.
// Returns the bytes held by the last of them and the median configuration time.
Cost measure(int32_t in, int32_t out, int32_t channels) {
    const int32_t frame = channels == 1 ? 512 : 256;
    // Exactly three library frames, one for each timed output call below; fewer would leave the
    // third call without input.
    std::vector<int16_t> input(static_cast<std::size_t>(3 * frame * channels));
    // Repeatable, uneven samples from -10000 to 9999: i = 1 gives 7919 - 10000 = -2081, i = 2
    // gives 5838, i = 3 wraps to 3757 - 10000 = -6243.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    // 4 MiB holds the largest expansion listed in `main`: 1000 -> 768000 in stereo makes 256 x 768
    // frames of 4 bytes, 786432 bytes a call.
    std::vector<uint8_t> room(1 << 22);
    std::vector<double> config;
    uint64_t bytes = 0;
    for (int repeat = 0; repeat < 5; ++repeat) {
        ResampleInstance *h = nullptr;
        InitUserData user{0, &g_table};
        zuResampleInit(&h, 0, &user);
        set(h, PARAM_IN_CHANNELS, channels);
        set(h, PARAM_OUT_CHANNELS, channels);
        set(h, ZU_PARAM_IN_RATE_HZ, in);
        set(h, ZU_PARAM_OUT_RATE_HZ, out);
        set(h, PARAM_IN_SAMPLE_BYTES, 2);
        set(h, PARAM_QUALITY, 3);
        CodecBuffer ib{reinterpret_cast<uint8_t *>(input.data()), static_cast<uint32_t>(input.size() * 2)};
        zuResampleSetInputData(h, &ib);
        double t[3];
        for (double &ms : t) {
            CodecBuffer ob{room.data(), static_cast<uint32_t>(room.size())};
            const auto t0 = std::chrono::steady_clock::now();
            // Any other code, a request for more input included, ends the run, so no failed call
            // is timed as a frame.
            if (zuResampleGetOutputData(h, &ob, nullptr) != RESAMPLE_OK) std::abort();
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
        // The faster later frame stands for plain conversion; subtracting it leaves the extra time
        // the first frame took.
        config.push_back(t[0] - std::min(t[1], t[2]));
        // Must be read before the uninit below, which gives the blocks back.
        bytes = g_live;
        zuResampleUninit(h);
    }
    // With five repeats the median is element 5 / 2 = 2 after sorting, so one disturbed run does
    // not decide the result.
    std::sort(config.begin(), config.end());
    return {bytes, config[config.size() / 2]};
}

}  // namespace

int main(int argc, char **argv) {
    const int32_t channels = argc > 1 ? std::atoi(argv[1]) : 2;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t in : sampRateTab) {
        for (int32_t out : sampRateTab) pairs.emplace_back(in, out);
    }
    const std::pair<int32_t, int32_t> any[] = {{44100, 37800}, {22254, 44100}, {48000, 44101},
                                               {1000, 768000}, {768000, 1000}, {11127, 48000},
                                               {96000, 44101}, {192000, 7999}};
    std::printf("quality 3, %d channel(s), 16-bit input: heap held after the first frame, and the\n"
                "configuration time (first frame of a new instance less a later frame, median of 5)\n\n",
                channels);
    std::printf("%-18s %12s %12s\n", "pair", "heap KiB", "config ms");
    Cost worst_bytes{0, 0}, worst_time{0, 0};
    std::pair<int32_t, int32_t> wb{}, wt{};
    // Measures in either case; `print` only controls the row. Heap and time keep separate maxima,
    // each with its own pair, and a tie keeps the earlier pair.
    auto show = [&](int32_t in, int32_t out, bool print) {
        const Cost c = measure(in, out, channels);
        if (print) std::printf("%7d -> %-7d %12.1f %12.3f\n", in, out, c.bytes / 1024.0, c.config_ms);
        if (c.bytes > worst_bytes.bytes) worst_bytes = c, wb = {in, out};
        if (c.config_ms > worst_time.config_ms) worst_time = c, wt = {in, out};
    };
    show(44100, 48000, true);
    show(48000, 44100, true);
    for (const auto &[in, out] : pairs) show(in, out, false);
    std::printf("table pairs: most heap %d -> %d (%.1f KiB), longest configuration %d -> %d (%.3f ms)\n",
                wb.first, wb.second, worst_bytes.bytes / 1024.0, wt.first, wt.second, worst_time.config_ms);
    // Starts the maxima afresh, so the second summary covers only the rates in `any`.
    worst_bytes = worst_time = {0, 0};
    for (const auto &[in, out] : any) show(in, out, true);
    std::printf("rates off the table: most heap %d -> %d (%.1f KiB), longest configuration %d -> %d (%.3f ms)\n",
                wb.first, wb.second, worst_bytes.bytes / 1024.0, wt.first, wt.second, worst_time.config_ms);
    return 0;
}
