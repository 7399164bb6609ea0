// Steady-state throughput of GetOutputData: host-sized input chunks cycled over a
// prepared second of programme-like input, one output buffer reused, nothing allocated
// inside the timed loop. A memcpy of the same input bytes is the floor. Every rate change
// runs in the default timing (Convert/...) and in continuous timing (ConvertCont/...).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cases.h"
#include "common/ours.h"
#include "signals/signals.h"

namespace {

using zubench::Format;
using zubench::kChunkFrames;

// The input is a whole number of chunks, which lets the loops below wrap with a plain equality
// test.
constexpr std::size_t kChunksInInput = 50;

struct Input {
    std::vector<uint8_t> bytes;
    std::size_t chunk_bytes = 0;
};

Input make_input(const Format &f) {
    Input in;
    const auto frames = kChunkFrames * kChunksInInput;
    in.bytes = zusignal::to_pcm(zusignal::programme(f.inRate, frames, f.inChannels, 7),
                               f.sampleBytes);
    // For 16-bit stereo this is kChunkFrames x 4 bytes.
    in.chunk_bytes = kChunkFrames * static_cast<std::size_t>(f.inChannels * f.sampleBytes);
    return in;
}

// kIsRate divides the counts by the measured time. The bytes processed are input bytes for the
// converter and the memcpy alike, so their byte rates compare directly.
void set_counters(benchmark::State &state, int64_t in_frames, int64_t out_samples,
                  std::size_t frame_bytes) {
    using benchmark::Counter;
    state.counters["in_frames/s"] = Counter(static_cast<double>(in_frames), Counter::kIsRate);
    state.counters["out_samples/s"] =
        Counter(static_cast<double>(out_samples), Counter::kIsRate);
    state.SetBytesProcessed(in_frames * static_cast<int64_t>(frame_bytes));
}

// The format comes by value, so each registered benchmark keeps its own. Converter, input and
// output buffer are all set up before the timed loop.
void convert(benchmark::State &state, Format f) {
    zubench::Ours ours(f);
    if (!ours.ok()) {
        state.SkipWithError("the converter could not be created");
        return;
    }
    const Input in = make_input(f);
    std::vector<int16_t> out(zubench::output_bound(f, kChunkFrames));
    // One untimed pass: configuration, filter histories and staging reach steady state.
    for (std::size_t pos = 0; pos < in.bytes.size(); pos += in.chunk_bytes) {
        if (ours.feed(in.bytes.data() + pos, in.chunk_bytes, out.data(), out.size()) < 0) {
            char why[64];
            std::snprintf(why, sizeof why, "GetOutputData failed: 0x%08x",
                          static_cast<unsigned>(ours.last_code()));
            state.SkipWithError(why);
            return;
        }
    }
    // Starting at 0 continues the cycle: the untimed pass stopped at the end of the input, just
    // where the timed loop wraps as well.
    std::size_t pos = 0;
    int64_t in_frames = 0, out_samples = 0;
    for (auto _ : state) {
        const long n = ours.feed(in.bytes.data() + pos, in.chunk_bytes, out.data(), out.size());
        // These two make the compiler treat the output as used, so that the writes into it cannot
        // be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        if (n < 0) {
            state.SkipWithError("GetOutputData failed");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        // Output is counted from what feed returned, not worked out from the rates.
        out_samples += n;
        in_frames += static_cast<int64_t>(kChunkFrames);
        pos += in.chunk_bytes;
        if (pos == in.bytes.size()) pos = 0;
    }
    // Dividing the chunk size by its frames gives the bytes of one input frame, for example 4 for
    // 16-bit stereo.
    set_counters(state, in_frames, out_samples, in.chunk_bytes / kChunkFrames);
}

void copy_floor(benchmark::State &state, Format f) {
    const Input in = make_input(f);
    std::vector<uint8_t> out(in.chunk_bytes);
    std::size_t pos = 0;
    int64_t in_frames = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), in.bytes.data() + pos, in.chunk_bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        in_frames += static_cast<int64_t>(kChunkFrames);
        pos += in.chunk_bytes;
        if (pos == in.bytes.size()) pos = 0;
    }
    // The copy changes no rate, so its output samples are the input frames times the channels.
    set_counters(state, in_frames, in_frames * f.inChannels, in.chunk_bytes / kChunkFrames);
}

}  // namespace

int main(int argc, char **argv) {
    for (const zubench::Case &c : zubench::timing_cases()) {
        const std::string name = c.name;
        if (c.rate_change()) {
            // The two timings of a quality side by side, so that drift of the machine's
            // speed touches both alike.
            for (int32_t q = 0; q <= 2; ++q) {
                // Three qualities in two timings give six benchmarks for a case, named like
                // "ConvertCont/" + name + "/q1".
                for (int32_t continuous = 0; continuous <= 1; ++continuous) {
                    Format f = c.format;
                    f.quality = q;
                    f.continuous = continuous;
                    const std::string kind = continuous ? "ConvertCont/" : "Convert/";
                    benchmark::RegisterBenchmark((kind + name + "/q" + std::to_string(q)).c_str(),
                                                 convert, f);
                }
            }
        } else {
            // Without a rate change the case runs once, with the quality and timing its own format
            // holds.
            benchmark::RegisterBenchmark(("Convert/" + name).c_str(), convert, c.format);
        }
        // One floor for each case is enough, because quality and timing do not alter the input
        // bytes.
        benchmark::RegisterBenchmark(("Memcpy/" + name).c_str(), copy_floor, c.format);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv; anything left over stops the program
    // before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
