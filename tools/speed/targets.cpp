// zu_speed_targets: our converter beside its like-for-like peer for each speed target, in
// one run. Every round times each engine of a target once over the same stream, in turn;
// the ratio reported is the median over the rounds of (our input frames per second) /
// (the peer's), so slow drift of the machine's speed hits both alike.
//
// With --timing FILE it also measures, the same way, continuous timing against the default
// timing for every converting case and quality, and writes that table as CSV.
//
// --seconds is the stream's length in seconds of audio. A timed pass runs over the stream
// as many times as it takes the slower engine to last --min-pass seconds of wall time
// (0.05 by default), the same number for both, so that one interruption of the process
// cannot decide a round.
//
//   zu_speed_targets [--rounds N] [--seconds S] [--min-pass S] [--markdown FILE]
//                    [--timing FILE]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "duel.h"
#include "engines.h"

namespace {

using zubench::Engine;
using zubench::EngineSpec;

struct Target {
    const char *label;
    const char *case_name;
    int quality;
    const char *peer;  // engine name in engines_for()
    double wanted;     // ours / peer, at least
};

const Target kTargets[] = {
    {"44100->48000 stereo q1 vs soxr QQ", "44100-48000-stereo", 1, "soxr QQ", 2.0},
    {"44100->48000 stereo q1 vs plain Catmull-Rom", "44100-48000-stereo", 1, "plain Catmull-Rom", 0.8},
    {"44100->48000 stereo q0 vs libsamplerate linear", "44100-48000-stereo", 0, "samplerate linear", 2.0},
    {"48000->44100 stereo q1 (7 taps) vs speexdsp 0", "48000-44100-stereo", 1, "speexdsp 0", 3.0},
    {"48000->8000 mono q1 (63 taps) vs speexdsp 0", "48000-8000-mono", 1, "speexdsp 0", 2.0},
    {"8000->48000 mono q1 (ladder) vs speexdsp 0", "8000-48000-mono", 1, "speexdsp 0", 2.0},
    {"pass-through 16-bit stereo vs memcpy", "pass-16bit-stereo", 1, "memcpy", 0.3},
    {"pass-through 24->16-bit stereo vs memcpy", "pass-24to16-stereo", 1, "memcpy", 0.2},
};

using zuspeed::Duel;
using zuspeed::Timing;

// Times a and b in turn, round by round, over the same stream.
Duel duel(const EngineSpec &a_spec, const EngineSpec &b_spec, const zubench::Format &f,
          const Timing &timing) {
    zuspeed::Stream s = zuspeed::make_stream(f, timing.seconds,
                                             zubench::output_bound(f, zubench::kChunkFrames));
    auto a = a_spec.make(f);
    auto b = b_spec.make(f);
    return zuspeed::duel(*a, *b, s, timing);
}

// Continuous timing against the default for every converting case and quality, as CSV.
void timing_table(const Timing &timing, const char *path) {
    std::FILE *out = std::fopen(path, "w");
    if (out == nullptr) return;
    std::fputs("case,quality,default_in_frames_per_s,continuous_in_frames_per_s,ratio\n", out);
    for (const zubench::Case &c : zubench::timing_cases()) {
        if (!c.rate_change()) continue;
        for (int q = 0; q <= 2; ++q) {
            zubench::Format f = c.format;
            f.quality = q;
            const Duel d = duel(zubench::ours_spec(q, true), zubench::ours_spec(q, false), f,
                                timing);
            std::fprintf(out, "%s,%d,%.0f,%.0f,%.4f\n", c.name, q, d.b_fps, d.a_fps, d.ratio);
            std::printf("%s q%d continuous / default %.2f\n", c.name, q, d.ratio);
            std::fflush(stdout);
        }
    }
    std::fclose(out);
}

const EngineSpec *find(const std::vector<EngineSpec> &specs, const std::string &name) {
    for (const EngineSpec &e : specs) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    Timing timing;
    const char *markdown = nullptr;
    const char *timing_csv = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (zuspeed::timing_option(argc, argv, i, timing)) {
            continue;
        }
        if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) {
            markdown = argv[++i];
        } else if (std::strcmp(argv[i], "--timing") == 0 && i + 1 < argc) {
            timing_csv = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--rounds N] [--seconds S] [--min-pass S] [--markdown FILE] "
                         "[--timing FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    std::string md =
        "| target | ours M in-frames/s | peer M in-frames/s | ours / peer | wanted | met |\n"
        "|---|---:|---:|---:|---:|:-:|\n";
    int unmet = 0;
    for (const Target &t : kTargets) {
        const zubench::Case *c = zubench::find_case(t.case_name);
        if (c == nullptr) continue;
        const std::vector<EngineSpec> specs = zubench::engines_for(*c);
        const EngineSpec *ours = find(specs, "zuResample q" + std::to_string(t.quality));
        const EngineSpec *peer = find(specs, t.peer);
        if (ours == nullptr || peer == nullptr) continue;
        zubench::Format f = c->format;
        f.quality = t.quality;
        const Duel d = duel(*ours, *peer, f, timing);
        const double q = d.ratio;
        const bool met = q >= t.wanted;
        unmet += met ? 0 : 1;
        char line[400];
        std::snprintf(line, sizeof line, "| %s | %.1f | %.1f | %.2f | %.2f | %s |\n", t.label,
                      d.a_fps / 1e6, d.b_fps / 1e6, q, t.wanted,
                      met ? "yes" : "no");
        std::fputs(line, stdout);
        std::fflush(stdout);
        md += line;
    }
    if (markdown != nullptr) {
        if (std::FILE *f = std::fopen(markdown, "w")) {
            std::fputs(md.c_str(), f);
            std::fclose(f);
        }
    }
    if (timing_csv != nullptr) timing_table(timing, timing_csv);
    return unmet == 0 ? 0 : 1;
}
