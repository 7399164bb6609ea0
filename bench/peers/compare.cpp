// Throughput of our converter beside soxr, libsamplerate, speexdsp and plain loops, for
// the cases of common/cases.h. Every engine streams the same input in host-sized chunks;
// the rounds interleave the engines (each round runs every engine once, in turn) and the
// median round is reported, so slow drift of the machine's speed hits all alike.
//
//   zu_peers [--rounds N] [--seconds S] [--case NAME]... [--markdown FILE] [--csv FILE]
//   zu_peers --count ENGINE CASE [--seconds S]   one engine once, for callgrind
//   zu_peers --list
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "signals/signals.h"
#include "engines.h"

namespace {

using zubench::Case;
using zubench::Engine;
using zubench::EngineSpec;
using zubench::kChunkFrames;

// An empty cases list means every case runs, and an empty path means that file is not written. A
// non-empty count_engine is what switches main to the single counted run.
struct Options {
    int rounds = 7;
    double seconds = 2.0;
    std::vector<std::string> cases;
    std::string markdown, csv;
    std::string count_engine, count_case;
    bool list = false;
};

// One input shared by all engines of a case, and an output buffer for a single chunk, not for the
// whole pass.
struct Stream {
    std::vector<uint8_t> input;
    std::size_t frames = 0, frame_bytes = 0;
    std::vector<int32_t> out;  // room for samples of up to four bytes
};

Stream make_stream(const Case &c, double seconds) {
    const auto &f = c.format;
    Stream s;
    const auto wanted = static_cast<std::size_t>(seconds * f.inRate);
    // Rounds down to whole chunks, with at least one, because run_pass hands over a full chunk at
    // every step and would read past the input otherwise. With chunks of 480 frames, 2 s at 44100
    // Hz is 88200 wanted frames, so 183 chunks or 87840 frames.
    s.frames = std::max<std::size_t>(1, wanted / kChunkFrames) * kChunkFrames;
    s.frame_bytes = static_cast<std::size_t>(f.inChannels * f.sampleBytes);
    s.input = zusignal::to_pcm(zusignal::programme(f.inRate, s.frames, f.inChannels, 11),
                              f.sampleBytes);
    s.out.resize(zubench::output_bound(f, kChunkFrames));
    return s;
}

// One pass over the whole input; returns the output samples or -1.
long run_pass(Engine &e, Stream &s) {
    long total = 0;
    // Each chunk overwrites the output of the one before, since only the sample count matters. The
    // engine is not reset between passes, so its history runs on from the end of the input into
    // the next pass.
    for (std::size_t pos = 0; pos < s.frames; pos += kChunkFrames) {
        const long n = e.process(s.input.data() + pos * s.frame_bytes, kChunkFrames,
                                 s.out.data(), s.out.size());
        if (n < 0) return -1;
        total += n;
    }
    return total;
}

}  // namespace

// Kept out of line under a plain name so callgrind can count just this call
// (--toggle-collect=zubench_counted_run).
extern "C" __attribute__((noinline)) long zubench_counted_run(void *engine, void *stream) {
    // The engine pointer must have been an Engine * before it became void *, as a pointer to a
    // derived class need not convert back correctly.
    return run_pass(*static_cast<Engine *>(engine), *static_cast<Stream *>(stream));
}

namespace {

// Peers leave quality at -1. A failed row keeps its zero rates, so readers check failed before
// using them.
struct Row {
    std::string engine;
    bool ours = false;
    int quality = -1;
    bool failed = false;
    double in_fps = 0, out_sps = 0;  // medians
};

// Takes a copy so that sorting leaves the caller's rounds in order. The vector must not be empty;
// an even count averages the middle two, so 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<Row> measure(const Case &c, const Options &o) {
    Stream s = make_stream(c, o.seconds);
    const std::vector<EngineSpec> specs = zubench::engines_for(c);
    std::vector<std::unique_ptr<Engine>> engines;
    std::vector<Row> rows;
    // Index i names the same engine in specs, engines, rows and both rate lists, so an engine that
    // fails its warm-up is still added to keep them aligned.
    for (const EngineSpec &desc : specs) {
        engines.push_back(desc.make(c.format));
        Row r;
        r.engine = desc.name;
        r.ours = desc.ours;
        r.quality = desc.quality;
        // Buffers that an engine grows on first use are allocated here, outside the clock, and an
        // engine that refuses the format is found before the rounds start.
        r.failed = run_pass(*engines.back(), s) < 0;  // warm-up, untimed
        rows.push_back(r);
    }
    std::vector<std::vector<double>> in_rate(specs.size()), out_rate(specs.size());
    for (int round = 0; round < o.rounds; ++round) {
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if (rows[i].failed) continue;
            const auto t0 = std::chrono::steady_clock::now();
            const long n = run_pass(*engines[i], s);
            const auto t1 = std::chrono::steady_clock::now();
            if (n < 0) {
                // One failed round drops the engine for good: later rounds skip it, and the rates
                // it already collected are never turned into medians.
                rows[i].failed = true;
                continue;
            }
            const double sec = std::chrono::duration<double>(t1 - t0).count();
            // Input is counted in frames but output in samples over all channels: 96000 stereo
            // frames in 0.004 s make 24 M input frames/s, and at an unchanged rate 48 M output
            // samples/s.
            in_rate[i].push_back(static_cast<double>(s.frames) / sec);
            out_rate[i].push_back(static_cast<double>(n) / sec);
        }
    }
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (rows[i].failed) continue;
        rows[i].in_fps = median(in_rate[i]);
        rows[i].out_sps = median(out_rate[i]);
    }
    return rows;
}

std::string describe(const Case &c) {
    const auto &f = c.format;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d Hz -> %d Hz, %d -> %d channels, %d-bit input, %d-bit output", f.inRate,
                  f.outRate, f.inChannels, f.outChannels, 8 * f.sampleBytes, 8 * f.outBytes);
    return buf;
}

// One markdown table: throughput, and how many times faster each of our rows is than
// the engine of the row (the ratio of input frames per second, i.e. of time per input).
std::string table(const Case &c, const std::vector<Row> &rows) {
    // These point into rows, which must stay unchanged while the table is built.
    std::vector<const Row *> ours;
    for (const Row &r : rows) {
        if (r.ours) ours.push_back(&r);
    }
    std::string t = "#### " + std::string(c.name) + " (" + describe(c) + ")\n\n";
    t += "| engine | M input frames/s | M output samples/s |";
    for (const Row *o : ours) t += " " + o->engine + " ÷ engine |";
    t += "\n|---|---:|---:|";
    for (std::size_t i = 0; i < ours.size(); ++i) t += "---:|";
    t += "\n";
    char buf[64];
    for (const Row &r : rows) {
        t += "| " + r.engine + " |";
        if (r.failed) {
            t += " failed | failed |";
        } else {
            std::snprintf(buf, sizeof buf, " %.2f | %.2f |", r.in_fps / 1e6, r.out_sps / 1e6);
            t += buf;
        }
        for (const Row *o : ours) {
            // A ratio needs both rates; a failed row's zero would otherwise be divided by.
            if (r.failed || o->failed) {
                t += " — |";
            } else {
                // With ours at 300 M frames/s and the row's engine at 100 M this prints 3.00;
                // above 1 means ours is faster. Our own row shows 1.00 in its own column.
                std::snprintf(buf, sizeof buf, " %.2f |", o->in_fps / r.in_fps);
                t += buf;
            }
        }
        t += "\n";
    }
    return t + "\n";
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i only when a value follows. A null result makes the option's condition false, so
        // an option without its value falls through to the error branch.
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--list") {
            o.list = true;
        } else if (a == "--count" && i + 2 < argc) {
            o.count_engine = argv[++i];
            o.count_case = argv[++i];
        } else if (a == "--rounds" && (v = next())) {
            // Text that is no number reads as 0 and becomes 1, so every engine that does not fail
            // has at least one rate for median.
            o.rounds = std::max(1, std::atoi(v));
        } else if (a == "--seconds" && (v = next())) {
            o.seconds = std::atof(v);
        } else if (a == "--case" && (v = next())) {
            o.cases.push_back(v);
        } else if (a == "--markdown" && (v = next())) {
            o.markdown = v;
        } else if (a == "--csv" && (v = next())) {
            o.csv = v;
        } else {
            std::fprintf(stderr, "unknown or incomplete option: %s\n", a.c_str());
            return false;
        }
    }
    return true;
}

// Returns 2 when the case or engine name is unknown, 1 when the engine fails, and 0 after a
// counted run.
int count_mode(const Options &o) {
    const Case *c = zubench::find_case(o.count_case);
    if (c == nullptr) {
        std::fprintf(stderr, "no case %s (see --list)\n", o.count_case.c_str());
        return 2;
    }
    for (const EngineSpec &desc : zubench::engines_for(*c)) {
        // The whole name must match, spaces included, so "soxr HQ" has to arrive as one argument.
        if (desc.name != o.count_engine) continue;
        Stream s = make_stream(*c, o.seconds);
        auto e = desc.make(c->format);
        // One pass outside the counted call: configuration and histories settle first.
        if (run_pass(*e, s) < 0) {
            std::fprintf(stderr, "%s failed on %s\n", desc.name.c_str(), c->name);
            return 1;
        }
        const long n = zubench_counted_run(e.get(), &s);
        if (n < 0) {
            std::fprintf(stderr, "%s failed on %s\n", desc.name.c_str(), c->name);
            return 1;
        }
        std::printf("output_samples %ld\ninput_frames %zu\n", n, s.frames);
        return 0;
    }
    std::fprintf(stderr, "no engine \"%s\" for %s (see --list)\n", o.count_engine.c_str(),
                 c->name);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, o)) return 2;
    std::vector<Case> cases = zubench::timing_cases();
    const std::vector<Case> &more = zubench::high_fidelity_cases();
    cases.insert(cases.end(), more.begin(), more.end());
    // Listing is tested before counting, so --list wins when both are given.
    if (o.list) {
        for (const Case &c : cases) {
            std::printf("%s: %s\n", c.name, describe(c).c_str());
            for (const EngineSpec &e : zubench::engines_for(c)) std::printf("    %s\n", e.name.c_str());
        }
        return 0;
    }
    if (!o.count_engine.empty()) return count_mode(o);

    std::string md, csv = "case,engine,input_frames_per_s,output_samples_per_s\n";
    for (const Case &c : cases) {
        if (!o.cases.empty() &&
            std::find(o.cases.begin(), o.cases.end(), c.name) == o.cases.end()) {
            continue;
        }
        const std::vector<Row> rows = measure(c, o);
        const std::string t = table(c, rows);
        std::fputs(t.c_str(), stdout);
        // Shows each table as soon as its case is done, even when stdout goes to a pipe or file.
        std::fflush(stdout);
        md += t;
        char buf[256];
        for (const Row &r : rows) {
            // A failed engine keeps its line in the CSV, with 0 for both rates.
            std::snprintf(buf, sizeof buf, "%s,%s,%.6g,%.6g\n", c.name, r.engine.c_str(),
                          r.failed ? 0.0 : r.in_fps, r.failed ? 0.0 : r.out_sps);
            csv += buf;
        }
    }
    // An empty path counts as success because no file was asked for. The result of fclose matters
    // since buffered text may reach the disk only then.
    auto write = [](const std::string &path, const std::string &text) {
        if (path.empty()) return true;
        FILE *f = std::fopen(path.c_str(), "w");
        if (f == nullptr) return false;
        std::fputs(text.c_str(), f);
        return std::fclose(f) == 0;
    };
    // If the markdown file fails, the CSV is not attempted; the tables are already on stdout by
    // then.
    if (!write(o.markdown, md) || !write(o.csv, csv)) {
        std::fprintf(stderr, "cannot write the result files\n");
        return 1;
    }
    return 0;
}
