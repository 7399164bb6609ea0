// The stream part of the digest: seeded streams through the public entry points, for every
// pair of supported rates, every quality and a spread of channel set-ups and widths, fed
// in random chunks with flushes, parameter changes and short output buffers on the way.
// Each stream folds every result code, output length, output byte and OutputInfo word,
// and the converter's carried state at the end, into the digest of its group.
#include <cstring>
#include <string>
#include <vector>

#include "digests.h"
#include "zuResample/zuResample.h"

namespace zuconf {
namespace {

struct Setup {
    const char *name;
    int32_t in, out, width;
    bool sameCount;     // PARAM_CHANNELS: in = out, frameLength stays 512
    uint32_t select;    // PARAM_CHANNEL_SELECT
};

constexpr Setup kSetups[] = {
    {"1-1w2", 1, 1, 2, false, 0xFFFF}, {"1-2w3", 1, 2, 3, false, 0xFFFF},
    {"2-2w2", 2, 2, 2, false, 0xFFFF}, {"2-1w4", 2, 1, 4, false, 0xFFFF},
    {"6-2w2", 6, 2, 2, false, 0xFFFF}, {"2-6w3", 2, 6, 3, false, 0xFFFF},
    {"7-7w2", 7, 7, 2, true, 0xFFFF},  {"3-5w4", 3, 5, 4, false, 0xFFFF},
    {"8-sel4w3", 8, 2, 3, false, 0x00A5}, {"2-sel3w2", 2, 2, 2, false, 0x0007},
    {"4-4w2", 4, 4, 2, false, 0xFFFF}, {"5-3w2", 5, 3, 2, false, 0xFFFF},
    {"4-sel4w4", 4, 4, 4, false, 0x000F},
};


constexpr std::size_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xA5;

void set(const ResampleApi &api, ResampleInstance *h, int32_t id, int32_t value, Hash &hash) {
    hash.word(api.SetParam(h, id, &value));
}

void hash_state(const ResampleInstance *h, Hash &hash) {
    hash.bytes(h->history, sizeof h->history);
    const int32_t words[] = {h->phase,      h->filterPos,  h->configured, h->inRate,
                             h->inChannels, h->outChannels, h->mixMode,   h->rateMode,
                             h->stagedBytes, h->inRemaining, h->workCount, h->smoothCap};
    hash.bytes(words, sizeof words);
    hash.word(h->filter->histCount);
    hash.bytes(h->filter->histBuf, ZU_FIR_HIST_SAMPLES * sizeof(int16_t));
    for (const auto &stage : h->halfband) {
        for (const HalfbandState *s : stage) hash.bytes(s->w, sizeof s->w);
    }
}

struct StreamSpec {
    const Setup *setup;
    int32_t inRate, outRate, quality;
    std::size_t frames;  // library frames of input, roughly
    bool events;         // flushes and parameter changes on the way
};

void run_stream(const ResampleApi &api, const StreamSpec &desc, uint64_t seed, Hash &hash) {
    const Setup &s = *desc.setup;
    Rng rng(seed);
    ResampleInstance *h = nullptr;
    hash.word(api.Init(&h, 0, nullptr));
    if (h == nullptr) return;
    if (s.sameCount) {
        set(api, h, PARAM_CHANNELS, s.in, hash);
    } else {
        set(api, h, PARAM_IN_CHANNELS, s.in, hash);
        set(api, h, PARAM_OUT_CHANNELS, s.out, hash);
    }
    set(api, h, PARAM_IN_SAMPLE_RATE, desc.inRate, hash);
    set(api, h, PARAM_OUT_SAMPLE_RATE, desc.outRate, hash);
    set(api, h, PARAM_QUALITY, desc.quality, hash);
    set(api, h, PARAM_IN_SAMPLE_BYTES, s.width, hash);
    if (s.select != 0xFFFF) set(api, h, PARAM_CHANNEL_SELECT, static_cast<int32_t>(s.select), hash);

    const std::size_t frame_samples = static_cast<std::size_t>(h->inChannels * h->frameLength);
    const std::size_t frame_bytes = frame_samples * static_cast<std::size_t>(s.width);
    const std::size_t samples =
        frame_samples * desc.frames + static_cast<std::size_t>(rng.range(0, 300));
    const std::vector<uint8_t> input = zusignal::drawn_pcm(rng, s.width, samples);
    // Room for any frame's output at any rate the events may choose: 24 times the frame
    // (8000 to 192000 Hz) in up to eight channels, and a margin.
    const std::size_t room_bytes = (static_cast<std::size_t>(h->frameLength) * 24 + 64) * 8 * 2;
    std::vector<uint8_t> out(room_bytes + kGuardBytes);
    std::memset(out.data(), kGuard, out.size());

    std::size_t pos = 0;
    while (pos < input.size()) {
        std::size_t chunk = static_cast<std::size_t>(rng.range(1, 2 * static_cast<int64_t>(frame_bytes)));
        if (rng.chance(20)) chunk = frame_bytes;
        if (chunk > input.size() - pos) chunk = input.size() - pos;
        CodecBuffer in{const_cast<uint8_t *>(input.data() + pos), static_cast<uint32_t>(chunk)};
        pos += chunk;
        hash.word(api.SetInputData(h, &in));
        for (;;) {
            auto room = static_cast<uint32_t>(room_bytes);
            if (rng.chance(4)) room = static_cast<uint32_t>(rng.range(0, 4096));
            CodecBuffer o{out.data(), room};
            OutputInfo info{-1, -1, -1, -1};
            const uint32_t rc = api.GetOutputData(h, &o, &info);
            hash.word(rc);
            if (rc == RESAMPLE_ERR_NEED_MORE_INPUT) break;
            hash.word(o.length);
            hash.bytes(&info, sizeof info);
            const std::size_t written = rc == RESAMPLE_OK ? o.length : 0;
            hash.bytes(out.data(), written);
            // Nothing may be written past the room given; the written bytes are reset so
            // that the next call's check starts from the pattern again.
            bool guard_intact = true;
            for (std::size_t i = room; i < room + kGuardBytes; ++i) guard_intact &= out[i] == kGuard;
            hash.word(guard_intact);
            std::memset(out.data(), kGuard, written < room ? room : written);
            if (rc != RESAMPLE_OK && rc != RESAMPLE_ERR_OUTPUT_TOO_SMALL) break;
        }
        if (desc.events && rng.chance(15)) {
            switch (rng.range(0, 3)) {
            case 0: set(api, h, PARAM_FLUSH, 1, hash); break;
            case 1: set(api, h, PARAM_QUALITY, static_cast<int32_t>(rng.range(0, 2)), hash); break;
            case 2:
                set(api, h, PARAM_OUT_SAMPLE_RATE, kRates[rng.range(0, 13)], hash);
                break;
            default:
                set(api, h, PARAM_IN_SAMPLE_RATE, kRates[rng.range(0, 13)], hash);
                break;
            }
        }
    }
    hash_state(h, hash);
    hash.word(api.Uninit(h));
}

uint64_t seed_of(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
    return ((a * 131 + b) * 131 + c) * 131 + d + 1;
}

// Every rate pair, quality and set-up, a few frames each: one group per input rate and
// quality.
void rate_group(Group &g, std::size_t index, std::FILE *per_case) {
    ResampleApi api{};
    zuGetResampleAPI(&api);
    const std::size_t ri = index / 3;
    const auto q = static_cast<int32_t>(index % 3);
    for (std::size_t ro = 0; ro < std::size(kRates); ++ro) {
        for (std::size_t si = 0; si < std::size(kSetups); ++si) {
            const StreamSpec desc{&kSetups[si], kRates[ri], kRates[ro], q, 3, false};
            Hash one;
            run_stream(api, desc, seed_of(ri, ro, static_cast<std::size_t>(q), si), one);
            g.hash.word(static_cast<int64_t>(one.value()));
            ++g.cases;
            if (per_case != nullptr) {
                std::fprintf(per_case, "%s/out%d/%s %s\n", g.name.c_str(), kRates[ro],
                             kSetups[si].name, one.hex().c_str());
            }
        }
    }
}

// Longer streams with flushes and rate, quality changes on the way: one group per set-up.
void event_group(Group &g, std::size_t si, std::FILE *per_case) {
    ResampleApi api{};
    zuGetResampleAPI(&api);
    for (std::size_t k = 0; k < 40; ++k) {
        Rng pick(seed_of(si, k, 7, 7));
        const StreamSpec desc{&kSetups[si], kRates[pick.range(0, 13)],
                              kRates[pick.range(0, 13)],
                              static_cast<int32_t>(pick.range(0, 2)), 24, true};
        Hash one;
        run_stream(api, desc, pick.next(), one);
        g.hash.word(static_cast<int64_t>(one.value()));
        ++g.cases;
        if (per_case != nullptr) {
            std::fprintf(per_case, "%s/%zu %s\n", g.name.c_str(), k, one.hex().c_str());
        }
    }
}

}  // namespace

void add_stream_groups(std::vector<GroupSpec> &groups) {
    for (std::size_t ri = 0; ri < std::size(kRates); ++ri) {
        for (std::size_t q = 0; q < 3; ++q) {
            char name[40];
            std::snprintf(name, sizeof name, "streams/q%zu/in%d", q, kRates[ri]);
            groups.push_back({name, &rate_group, ri * 3 + q});
        }
    }
    for (std::size_t si = 0; si < std::size(kSetups); ++si) {
        groups.push_back({"events/" + std::string(kSetups[si].name), &event_group, si});
    }
}

}  // namespace zuconf
