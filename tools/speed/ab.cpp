// zu_speed_ab: two builds of the library side by side in one process, for a speed change
// measured against the tree before it. Each build is loaded with its own symbols
// (dlopen, RTLD_LOCAL | RTLD_DEEPBIND) and driven through its entry table; every round
// times A and B in turn over the same stream, and the ratio reported is the median over
// the rounds of B's input frames per second / A's.
//
//   zu_speed_ab LIB_A LIB_B [--rounds N] [--seconds S] [--min-pass S] [--continuous]
//               [--case NAME[:Q]]... [--pair IN:OUT:CHANNELS]...
//
// Without --case every case of the timing list runs, at each quality where it converts;
// --continuous runs them in continuous timing. --pair adds a conversion of 16-bit samples
// (channels in = out) at every quality.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cases.h"
#include "signals/signals.h"

namespace {

using GetApi = uint32_t (*)(ResampleApi *);

struct Build {
    ResampleApi api{};
    bool load(const char *path) {
        void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (lib == nullptr) {
            std::fprintf(stderr, "%s\n", dlerror());
            return false;
        }
        auto get = reinterpret_cast<GetApi>(dlsym(lib, "zuGetResampleAPI"));
        return get != nullptr && get(&api) == RESAMPLE_OK;
    }
};

// One instance of a build, fed in host-sized chunks like zubench::Ours.
struct Instance {
    const ResampleApi &api;
    ResampleInstance *handle = nullptr;
    Instance(const ResampleApi &a, const zubench::Format &f) : api(a) {
        if (api.Init(&handle, 0, nullptr) != RESAMPLE_OK) return;
        const int32_t values[][2] = {
            {PARAM_IN_CHANNELS, f.inChannels},      {PARAM_OUT_CHANNELS, f.outChannels},
            {PARAM_IN_SAMPLE_RATE, f.inRate},       {PARAM_OUT_SAMPLE_RATE, f.outRate},
            {PARAM_IN_SAMPLE_BYTES, f.sampleBytes}, {PARAM_QUALITY, f.quality},
            {PARAM_CONTINUOUS_TIMING, f.continuous},
        };
        for (const auto &v : values) api.SetParam(handle, v[0], &v[1]);
    }
    ~Instance() {
        if (handle != nullptr) api.Uninit(handle);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    bool feed(const uint8_t *in, std::size_t bytes, int16_t *out, std::size_t room) {
        CodecBuffer input{const_cast<uint8_t *>(in), static_cast<uint32_t>(bytes)};
        if (api.SetInputData(handle, &input) != RESAMPLE_OK) return false;
        for (;;) {
            CodecBuffer output{reinterpret_cast<uint8_t *>(out),
                               static_cast<uint32_t>(room * sizeof(int16_t))};
            const uint32_t code = api.GetOutputData(handle, &output, nullptr);
            if (code == RESAMPLE_ERR_NEED_MORE_INPUT) return true;
            if (code != RESAMPLE_OK) return false;
        }
    }
};

struct Stream {
    std::vector<uint8_t> input;
    std::size_t frames = 0, frame_bytes = 0;
    std::vector<int16_t> out;
};

Stream make_stream(const zubench::Format &f, double seconds) {
    Stream s;
    const auto wanted = static_cast<std::size_t>(seconds * f.inRate);
    s.frames = std::max<std::size_t>(1, wanted / zubench::kChunkFrames) * zubench::kChunkFrames;
    s.frame_bytes = static_cast<std::size_t>(f.inChannels * f.sampleBytes);
    s.input = zusignal::to_pcm(zusignal::programme(f.inRate, s.frames, f.inChannels, 11),
                               f.sampleBytes);
    // Every whole frame of a chunk and the frame the stage completes, with some to spare.
    const std::size_t frames = zubench::kChunkFrames + 512;
    s.out.resize((frames * static_cast<std::size_t>(f.outRate) / static_cast<std::size_t>(f.inRate) + 64) *
                 static_cast<std::size_t>(f.outChannels));
    return s;
}

double timed_pass(Instance &e, Stream &s, int repeats) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        for (std::size_t pos = 0; pos < s.frames; pos += zubench::kChunkFrames) {
            if (!e.feed(s.input.data() + pos * s.frame_bytes, zubench::kChunkFrames * s.frame_bytes,
                        s.out.data(), s.out.size())) {
                return -1;
            }
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Timing {
    int rounds = 15;
    double seconds = 1.0;
    double min_pass = 0.05;
};

void duel(const Build &a, const Build &b, const char *name, const zubench::Format &f,
          const Timing &timing) {
    Stream s = make_stream(f, timing.seconds);
    Instance ia(a.api, f), ib(b.api, f);
    const double slower = std::max(timed_pass(ia, s, 1), timed_pass(ib, s, 1));
    if (slower <= 0) {
        std::printf("| %s | q%d | failed | | |\n", name, f.quality);
        return;
    }
    const int repeats = static_cast<int>(std::clamp(std::ceil(timing.min_pass / slower), 1.0, 1e6));
    const double samples = static_cast<double>(s.frames) * repeats * f.inChannels;
    std::vector<double> ratio, a_sps, b_sps;
    for (int r = 0; r < timing.rounds; ++r) {
        const double ta = timed_pass(ia, s, repeats);
        const double tb = timed_pass(ib, s, repeats);
        if (ta <= 0 || tb <= 0) break;
        ratio.push_back(ta / tb);
        a_sps.push_back(samples / ta);
        b_sps.push_back(samples / tb);
    }
    std::printf("| %s | q%d | %.1f | %.1f | %.3f |\n", name, f.quality, median(a_sps) / 1e6,
                median(b_sps) / 1e6, median(ratio));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s LIB_A LIB_B [--rounds N] [--seconds S] [--min-pass S] "
                     "[--continuous] [--case NAME[:Q]]... [--pair IN:OUT:CHANNELS]...\n",
                     argv[0]);
        return 2;
    }
    Build a, b;
    if (!a.load(argv[1]) || !b.load(argv[2])) return 1;
    Timing timing;
    std::vector<std::string> chosen;
    int32_t continuous = 0;
    std::vector<zubench::Format> pairs;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            timing.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            timing.seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--min-pass") == 0 && i + 1 < argc) {
            timing.min_pass = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--pair") == 0 && i + 1 < argc) {
            zubench::Format f;
            if (std::sscanf(argv[++i], "%d:%d:%d", &f.inRate, &f.outRate, &f.inChannels) != 3) {
                std::fprintf(stderr, "--pair takes IN:OUT:CHANNELS\n");
                return 2;
            }
            f.outChannels = f.inChannels;
            pairs.push_back(f);
        } else if (std::strcmp(argv[i], "--continuous") == 0) {
            continuous = 1;
        } else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
            chosen.emplace_back(argv[++i]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    std::puts("| case | quality | A M samples/s | B M samples/s | B / A |\n|---|---|---:|---:|---:|");
    for (zubench::Format f : pairs) {
        char name[64];
        std::snprintf(name, sizeof name, "%d-%d-%dch", f.inRate, f.outRate, f.inChannels);
        f.continuous = continuous;
        for (f.quality = 0; f.quality <= 2; ++f.quality) duel(a, b, name, f, timing);
    }
    for (const zubench::Case &c : zubench::timing_cases()) {
        if (!pairs.empty() && chosen.empty()) break;
        for (int q = 0; q <= 2; ++q) {
            if (!c.rate_change() && q != 1) continue;
            const std::string key = std::string(c.name) + ":" + std::to_string(q);
            if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), key) == chosen.end() &&
                std::find(chosen.begin(), chosen.end(), std::string(c.name)) == chosen.end()) {
                continue;
            }
            zubench::Format f = c.format;
            f.quality = q;
            f.continuous = continuous;
            duel(a, b, c.name, f, timing);
        }
    }
    return 0;
}
