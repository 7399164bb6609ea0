// The high-fidelity engine beside the float converters, in one run.
//
//   zu_hifi_bench quality [hard|table|awkward]   THD+N, alias/image, pass band per pair
//   zu_hifi_bench quality IN:OUT ...             the same for the pairs named
//   zu_hifi_bench speed [seconds] [quick]        million output samples per second, one
//                                                thread, 16-bit interleaved, ratios to soxr HQ
//                                                (quick: the engine and soxr HQ only)
//   zu_hifi_bench costs                          bytes and configuration time per pair
//   zu_hifi_bench count ENGINE IN:OUT:CH SECONDS one counted pass (bench/hifi/instructions.sh)
// Markdown tables on stdout.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/cases.h"
#include "signals/signals.h"
#include "hifi_engines.h"
#include "hifi_quality.h"
#include "peers/engines.h"
#include "rate/hifi/hifi.h"

namespace {

using zubench::EngineSpec;

struct Pair {
    int in, out, channels;
};

const int kTableRates[14] = {192000, 176400, 96000, 88200, 64000, 48000, 44100,
                             32000,  24000,  22050, 16000, 12000, 11025, 8000};

// The cases of the peer table.
const std::vector<Pair> kPeerCases = {{44100, 48000, 2}, {48000, 44100, 2}, {48000, 8000, 1},
                                      {8000, 48000, 1},  {16000, 48000, 1}, {48000, 96000, 2},
                                      {44100, 16000, 1}, {96000, 48000, 2}, {192000, 48000, 2}};

const std::vector<Pair> kAwkward = {
    {44100, 37800, 2}, {22254, 44100, 2}, {48000, 44101, 2}, {1000, 768000, 2},
    {768000, 1000, 2}, {44056, 48000, 2}, {47999, 48000, 2}, {11025, 96000, 2},
    {96000, 11025, 2}, {8000, 7999, 2},   {32000, 44100, 2}, {192000, 22050, 2},
    {37800, 44100, 2}, {88200, 47250, 2}};

std::vector<EngineSpec> quality_engines(bool peers) {
    std::vector<EngineSpec> e = {zuhifi::hifi_spec(), zuhifi::model_spec()};
    if (peers) {
        e.push_back(zubench::soxr_spec("HQ"));
        e.push_back(zubench::soxr_spec("VHQ"));
        e.push_back(zubench::speex_spec(10));
        e.push_back(zubench::src_spec("sinc-best"));
    }
    return e;
}

std::vector<EngineSpec> speed_engines() {
    return {zuhifi::hifi_spec(), zubench::soxr_spec("HQ"), zubench::soxr_spec("VHQ"), zubench::speex_spec(10),
            zubench::src_spec("sinc-best")};
}

// The THD+N that 16-bit input and output leave a -3 dBFS tone: the input's rounding noise
// (1/12 LSB^2, spread over the input band) where it passes, plus the output's. Equal rates
// pass the input through, with no rounding of their own.
double sixteen_bit_floor_db(int in, int out) {
    const double amplitude = 32767.0 * std::pow(10.0, -3.0 / 20.0);
    const double noise = in == out ? 1.0 : 1.0 + static_cast<double>(std::min(in, out)) / in;
    return 10.0 * std::log10(amplitude * amplitude / 2.0 / (noise / 12.0));
}

int quality(const std::string &set, const std::vector<std::string> &named) {
    std::vector<Pair> pairs;
    bool peers = true;
    if (!named.empty()) {
        for (const std::string &n : named) {
            const std::size_t colon = n.find(':');
            if (colon == std::string::npos) return 2;
            pairs.push_back({std::atoi(n.c_str()), std::atoi(n.c_str() + colon + 1), 2});
        }
    } else if (set == "table") {
        for (int in : kTableRates)
            for (int out : kTableRates) pairs.push_back({in, out, 2});
        peers = false;
    } else if (set == "awkward") {
        pairs = kAwkward;
    } else {
        pairs = kPeerCases;
    }
    const std::vector<EngineSpec> engines = quality_engines(peers);
    // One spectrum of each size the pairs need, planned before the workers start.
    std::vector<std::unique_ptr<zuquality::Spectrum>> spectra;
    const auto spectrum_of = [&](const Pair &p) -> const zuquality::Spectrum & {
        for (const auto &s : spectra) {
            if (s->size() == zuhifi::spectrum_size(p.in, p.out)) return *s;
        }
        return *spectra.front();
    };
    for (const Pair &p : pairs) {
        const std::size_t n = zuhifi::spectrum_size(p.in, p.out);
        if (std::none_of(spectra.begin(), spectra.end(), [n](const auto &s) { return s->size() == n; })) {
            spectra.push_back(std::make_unique<zuquality::Spectrum>(n));
        }
    }
    std::vector<std::string> rows(pairs.size() * engines.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < rows.size(); i = next++) {
                const Pair &p = pairs[i / engines.size()];
                const EngineSpec &e = engines[i % engines.size()];
                // At large ratios the double model and the slow sinc converters take minutes
                // a pair; there only soxr HQ stands beside the engine.
                if (std::max(p.in, p.out) > 8 * std::min(p.in, p.out) && e.name != "zuResample hifi" &&
                    e.name != "soxr HQ") {
                    continue;
                }
                const zuhifi::Quality q = zuhifi::measure(e, p.in, p.out, spectrum_of(p));
                char line[256];
                if (!q.ok) {
                    std::snprintf(line, sizeof line, "| %d→%d | %s | failed | | | | | |", p.in, p.out, e.name.c_str());
                } else {
                    const double floor = sixteen_bit_floor_db(p.in, p.out);
                    std::snprintf(line, sizeof line, "| %d→%d | %s | %.1f | %.1f | %+.1f | %.1f | %.1f | %+.4f / %+.4f |",
                                  p.in, p.out, e.name.c_str(), q.thdn_db, floor, q.thdn_db - floor, q.thdn_1k_db,
                                  q.alias_db, q.pb_min_db, q.pb_max_db);
                }
                rows[i] = line;
            }
        });
    }
    for (auto &t : pool) t.join();
    std::printf("| pair | converter | THD+N worst (dB) | 16-bit floor (dB) | worst - floor | THD+N 997 Hz | "
                "alias/image (dB) | pass band (dB) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const std::string &r : rows) {
        if (!r.empty()) std::printf("%s\n", r.c_str());
    }
    return 0;
}

// Output samples per second of one engine over `input` (best of the rounds).
double rate_of(const EngineSpec &converter, const Pair &p, const std::vector<uint8_t> &input, std::size_t frames) {
    zubench::Format f{p.in, p.out, p.channels, p.channels, 2, 3};
    auto engine = converter.make(f);
    std::vector<int16_t> out(zubench::output_bound(f, zubench::kChunkFrames) + 4096);
    const std::size_t frame_bytes = 2 * static_cast<std::size_t>(p.channels);
    const auto t0 = std::chrono::steady_clock::now();
    long written = 0;
    for (std::size_t pos = 0; pos < frames; pos += zubench::kChunkFrames) {
        const std::size_t n = std::min(zubench::kChunkFrames, frames - pos);
        const long got = engine->process(input.data() + pos * frame_bytes, n, out.data(), out.size());
        if (got < 0) return 0;
        written += got;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(written) / s;
}

int speed(double seconds, bool quick) {
    std::vector<EngineSpec> engines = speed_engines();
    if (quick) engines.resize(2);
    std::printf("| case | ");
    for (const auto &e : engines) std::printf("%s (M/s) | ", e.name.c_str());
    std::printf("hifi / soxr HQ |\n|---|");
    for (std::size_t i = 0; i <= engines.size(); ++i) std::printf("---|");
    std::printf("\n");
    for (const Pair &p : kPeerCases) {
        const auto frames = static_cast<std::size_t>(seconds * p.in);
        const std::vector<uint8_t> input = zusignal::to_pcm(zusignal::programme(p.in, frames, p.channels, 5), 2);
        std::vector<double> best(engines.size(), 0.0);
        for (int round = 0; round < 5; ++round) {
            for (std::size_t i = 0; i < engines.size(); ++i) {
                // The slow sinc converters run one round only.
                if (round > 0 && i >= 3) continue;
                best[i] = std::max(best[i], rate_of(engines[i], p, input, frames));
            }
        }
        std::printf("| %d→%d %s |", p.in, p.out, p.channels == 1 ? "mono" : "stereo");
        for (double b : best) std::printf(" %.1f |", b * 1e-6);
        std::printf(" %.2f |\n", best[1] > 0 ? best[0] / best[1] : 0.0);
        std::fflush(stdout);
    }
    return 0;
}

// What an engine costs: bytes held and the time its configuration takes (best of a few),
// for every table pair and the awkward ones, stereo.
int costs() {
    std::vector<Pair> pairs;
    for (int in : kTableRates)
        for (int out : kTableRates) pairs.push_back({in, out, 2});
    pairs.insert(pairs.end(), kAwkward.begin(), kAwkward.end());
    // Ratios of nearly 1024 phases, each one exact row: the most rows to design, the widest
    // of them where the polyphase stage's ratio is near 2 down.
    pairs.insert(pairs.end(), {{768000, 1001, 2}, {2047, 1024, 2}, {1001, 1024, 2}, {96000, 44101, 2}, {192000, 7999, 2}});
    cmnMemFillPointer(0);
    std::printf("| pair | half-bands down / up | half-band taps | rows | interpolated | taps | coefficient bits | chunk | bytes | "
                "configuration (ms) |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    double worst_ms = 0;
    uint32_t worst_bytes = 0;
    Pair worst_ms_pair{}, worst_bytes_pair{};
    for (const Pair &p : pairs) {
        double best = 1e9;
        zu::hifi::Shape shape;
        for (int round = 0; round < 3; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            zu::hifi::Engine *e = zu::hifi::create(&g_memOP, {p.in, p.out, p.channels, 1024}, nullptr);
            best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (e == nullptr) break;
            shape = zu::hifi::shape(e);
            zu::hifi::destroy(e);
        }
        std::printf("| %d→%d | %d / %d | %d | %d | %s | %d | %d | %d | %u | %.3f |\n", p.in, p.out, shape.downStages,
                    shape.upStages, shape.halfbandTaps, shape.rows, shape.interpolated ? "yes" : "no", shape.taps,
                    shape.coefBits, shape.chunk, shape.bytes, best);
        if (best > worst_ms) worst_ms = best, worst_ms_pair = p;
        if (shape.bytes > worst_bytes) worst_bytes = shape.bytes, worst_bytes_pair = p;
    }
    std::printf("\nslowest configuration: %d→%d, %.3f ms; largest instance: %d→%d, %u bytes\n", worst_ms_pair.in,
                worst_ms_pair.out, worst_ms, worst_bytes_pair.in, worst_bytes_pair.out, worst_bytes);
    return 0;
}

}  // namespace

// One steady-state pass, the only part callgrind counts (bench/hifi/instructions.sh):
// `engine` converts `input` after a first pass has warmed it up.
extern "C" __attribute__((noinline)) long zuhifi_counted_run(zubench::Engine *engine, const uint8_t *input,
                                                             std::size_t frames, std::size_t frame_bytes,
                                                             int16_t *out, std::size_t room) {
    long written = 0;
    for (std::size_t pos = 0; pos < frames; pos += zubench::kChunkFrames) {
        const std::size_t n = std::min(zubench::kChunkFrames, frames - pos);
        const long got = engine->process(input + pos * frame_bytes, n, out, room);
        if (got < 0) return -1;
        written += got;
    }
    return written;
}

namespace {

// The same pass, not counted.
__attribute__((noinline)) void warm_up(zubench::Engine *engine, const uint8_t *input, std::size_t frames,
                                       std::size_t frame_bytes, int16_t *out, std::size_t room) {
    for (std::size_t pos = 0; pos < frames; pos += zubench::kChunkFrames) {
        engine->process(input + pos * frame_bytes, std::min(zubench::kChunkFrames, frames - pos), out, room);
    }
}

// zu_hifi_bench count ENGINE IN:OUT:CHANNELS SECONDS: prints the output samples of the
// counted pass.
int count(const std::string &name, const std::string &pair, double seconds) {
    Pair p{};
    if (std::sscanf(pair.c_str(), "%d:%d:%d", &p.in, &p.out, &p.channels) != 3) return 2;
    for (const EngineSpec &converter : speed_engines()) {
        if (converter.name != name) continue;
        const zubench::Format f{p.in, p.out, p.channels, p.channels, 2, 3};
        auto engine = converter.make(f);
        const auto frames = static_cast<std::size_t>(seconds * p.in);
        const std::vector<uint8_t> input = zusignal::to_pcm(zusignal::programme(p.in, frames, p.channels, 5), 2);
        std::vector<int16_t> out(zubench::output_bound(f, zubench::kChunkFrames) + 4096);
        const std::size_t frame_bytes = 2 * static_cast<std::size_t>(p.channels);
        warm_up(engine.get(), input.data(), frames, frame_bytes, out.data(), out.size());
        std::printf("output_samples %ld\n",
                    zuhifi_counted_run(engine.get(), input.data(), frames, frame_bytes, out.data(), out.size()));
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "quality";
    if (mode == "quality") {
        // A set by name, or pairs as IN:OUT.
        std::vector<std::string> named;
        for (int i = 2; i < argc; ++i) {
            if (std::strchr(argv[i], ':') != nullptr) named.emplace_back(argv[i]);
        }
        return quality(argc > 2 ? argv[2] : "hard", named);
    }
    if (mode == "speed") return speed(argc > 2 ? std::atof(argv[2]) : 2.0, argc > 3 && std::strcmp(argv[3], "quick") == 0);
    if (mode == "costs") return costs();
    if (mode == "count" && argc > 4) return count(argv[2], argv[3], std::atof(argv[4]));
    if (mode == "cases") {
        for (const Pair &p : kPeerCases) std::printf("%d:%d:%d\n", p.in, p.out, p.channels);
        return 0;
    }
    std::fprintf(stderr, "usage: zu_hifi_bench quality [hard|table|awkward | IN:OUT ...] | speed [seconds] [quick] | costs\n");
    return 2;
}
