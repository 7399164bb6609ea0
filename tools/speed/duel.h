// Two engines timed in turn over the same stream, round by round (zu_speed_targets,
// zu_speed_ab). An engine is anything with long process(const uint8_t *input,
// std::size_t frames, int16_t *out, std::size_t room): frames in, negative on failure.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/cases.h"
#include "signals/signals.h"

namespace zuspeed {

struct Stream {
    std::vector<uint8_t> input;
    std::size_t frames = 0, frame_bytes = 0;
    std::vector<int16_t> out;
};

// `seconds` of programme at the format's input rate, in whole host chunks; out_samples of
// room for one chunk's output.
inline Stream make_stream(const zubench::Format &f, double seconds, std::size_t out_samples) {
    Stream s;
    const auto wanted = static_cast<std::size_t>(seconds * f.inRate);
    s.frames = std::max<std::size_t>(1, wanted / zubench::kChunkFrames) * zubench::kChunkFrames;
    s.frame_bytes = static_cast<std::size_t>(f.inChannels * f.sampleBytes);
    s.input = zusignal::to_pcm(zusignal::programme(f.inRate, s.frames, f.inChannels, 11),
                               f.sampleBytes);
    s.out.resize(out_samples);
    return s;
}

// Seconds for `repeats` passes over the stream in host-sized chunks, or a negative value.
template <class Engine>
double timed_pass(Engine &e, Stream &s, int repeats = 1) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        for (std::size_t pos = 0; pos < s.frames; pos += zubench::kChunkFrames) {
            if (e.process(s.input.data() + pos * s.frame_bytes, zubench::kChunkFrames,
                          s.out.data(), s.out.size()) < 0) {
                return -1;
            }
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Timing {
    int rounds = 15;
    double seconds = 1.0;   // of audio in the stream
    double min_pass = 0.05; // of wall time in a timed pass
};

// Reads --rounds N, --seconds S or --min-pass S at argv[i] (moving i past its value); false
// for any other argument.
inline bool timing_option(int argc, char **argv, int &i, Timing &timing) {
    if (i + 1 >= argc) return false;
    if (std::strcmp(argv[i], "--rounds") == 0) {
        timing.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--seconds") == 0) {
        timing.seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--min-pass") == 0) {
        timing.min_pass = std::atof(argv[++i]);
    } else {
        return false;
    }
    return true;
}

struct Duel {
    double ratio = 0;             // median over the rounds of b's seconds / a's
    double a_fps = 0, b_fps = 0;  // medians, input frames per second
};

// Times a and b in turn, round by round, over s. A warm-up pass of each (configuration,
// caches) also tells how many passes make a timed one: as many as the slower needs to last
// min_pass, the same number for both, so that one interruption cannot decide a round.
template <class A, class B>
Duel duel(A &a, B &b, Stream &s, const Timing &timing) {
    const double slower = std::max(timed_pass(a, s), timed_pass(b, s));
    if (slower <= 0) return Duel{};
    const int repeats = static_cast<int>(std::clamp(std::ceil(timing.min_pass / slower), 1.0, 1e6));
    const double frames = static_cast<double>(s.frames) * repeats;
    std::vector<double> ratio, a_fps, b_fps;
    for (int r = 0; r < timing.rounds; ++r) {
        const double ta = timed_pass(a, s, repeats);
        const double tb = timed_pass(b, s, repeats);
        if (ta <= 0 || tb <= 0) break;
        ratio.push_back(tb / ta);
        a_fps.push_back(frames / ta);
        b_fps.push_back(frames / tb);
    }
    return Duel{median(ratio), median(a_fps), median(b_fps)};
}

}  // namespace zuspeed
