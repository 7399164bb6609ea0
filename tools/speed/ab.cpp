// zu_speed_ab: two builds of the library side by side in one process, for a speed change
// measured against the tree before it. Each build is loaded with its own symbols
// (dlopen, RTLD_LOCAL | RTLD_DEEPBIND) and driven through its entry table; every round
// times A and B in turn over the same stream, and the ratio reported is the median over
// the rounds of B's input frames per second / A's.
//
//   zu_speed_ab LIB_A LIB_B [--rounds N] [--seconds S] [--min-pass S] [--continuous]
//               [--case NAME[:Q]]... [--pair IN:OUT:CHANNELS[:OUT_CHANNELS]]...
//
// Without --case every case of the timing list runs, at each quality where it converts;
// --continuous runs them in continuous timing. --pair adds a conversion of 16-bit samples
// at every quality (as many channels out as in unless told).
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "duel.h"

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
    Instance(const ResampleApi &a, const zubench::Format &f)
        : api(a), frame_bytes(static_cast<std::size_t>(f.inChannels * f.sampleBytes)) {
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
    // Like zubench::Ours: a chunk of `frames` input frames in, every whole frame's output
    // out; negative on failure.
    long process(const uint8_t *in, std::size_t frames, int16_t *out, std::size_t room) {
        CodecBuffer input{const_cast<uint8_t *>(in), static_cast<uint32_t>(frames * frame_bytes)};
        if (api.SetInputData(handle, &input) != RESAMPLE_OK) return -1;
        for (;;) {
            CodecBuffer output{reinterpret_cast<uint8_t *>(out),
                               static_cast<uint32_t>(room * sizeof(int16_t))};
            const uint32_t code = api.GetOutputData(handle, &output, nullptr);
            if (code == RESAMPLE_ERR_NEED_MORE_INPUT) return 0;
            if (code != RESAMPLE_OK) return -1;
        }
    }
    std::size_t frame_bytes;
};

void duel(const Build &a, const Build &b, const char *name, const zubench::Format &f,
          const zuspeed::Timing &timing) {
    // Every whole frame of a chunk and the frame the stage completes, with some to spare.
    const std::size_t frames = zubench::kChunkFrames + 512;
    const std::size_t room = (frames * static_cast<std::size_t>(f.outRate) / static_cast<std::size_t>(f.inRate) + 64) *
                             static_cast<std::size_t>(f.outChannels);
    zuspeed::Stream s = zuspeed::make_stream(f, timing.seconds, room);
    Instance ia(a.api, f), ib(b.api, f);
    const zuspeed::Duel d = zuspeed::duel(ia, ib, s, timing);
    if (d.ratio <= 0) {
        std::printf("| %s | q%d | failed | | |\n", name, f.quality);
        return;
    }
    std::printf("| %s | q%d | %.1f | %.1f | %.3f |\n", name, f.quality, d.a_fps * f.inChannels / 1e6,
                d.b_fps * f.inChannels / 1e6, 1 / d.ratio);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s LIB_A LIB_B [--rounds N] [--seconds S] [--min-pass S] "
                     "[--continuous] [--case NAME[:Q]]... [--pair IN:OUT:CHANNELS[:OUT_CHANNELS]]...\n",
                     argv[0]);
        return 2;
    }
    Build a, b;
    if (!a.load(argv[1]) || !b.load(argv[2])) return 1;
    zuspeed::Timing timing;
    std::vector<std::string> chosen;
    int32_t continuous = 0;
    std::vector<zubench::Format> pairs;
    for (int i = 3; i < argc; ++i) {
        if (zuspeed::timing_option(argc, argv, i, timing)) {
            continue;
        }
        if (std::strcmp(argv[i], "--pair") == 0 && i + 1 < argc) {
            zubench::Format f;
            const int got = std::sscanf(argv[++i], "%d:%d:%d:%d", &f.inRate, &f.outRate,
                                        &f.inChannels, &f.outChannels);
            if (got < 3) {
                std::fprintf(stderr, "--pair takes IN:OUT:CHANNELS[:OUT_CHANNELS]\n");
                return 2;
            }
            if (got == 3) f.outChannels = f.inChannels;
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
        std::snprintf(name, sizeof name, "%d-%d-%dto%d", f.inRate, f.outRate, f.inChannels,
                      f.outChannels);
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
