// Qualities 3 and 4 with 24- and 32-bit samples in and out, through the library's C API:
//   zu_hifi_wide_io quality [IN:OUT ...]   THD+N (24-bit in and out, -3 dBFS, worst of 997 Hz,
//                                          0.45 and 0.9 of the lower Nyquist) and alias/image
//                                          (tones 1.05 .. 4 x the lower Nyquist down, images
//                                          from 1.05 of it up); default: the 196 table pairs
//   zu_hifi_wide_io speed [seconds]        million output samples per second, 32-bit integer
//                                          in and out, stereo 44.1 <-> 48 k, one thread,
//                                          beside soxr HQ and VHQ with 32-bit integer I/O
// The analysis is zu_hifi_bench's (7-term Blackman-Harris window, channel 0, past the
// start-up transient); only the sample width differs.
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fft_analysis.h"
#include "hifi_quality.h"
#include "signals/signals.h"
#include "zuResample/zuResample.h"

namespace {

using zuquality::band_power;
using zuquality::db;
using zuquality::Spectrum;

constexpr int kChannels = 2;
constexpr double kLevelDbfs = -3.0;
// Moves the tones off simple fractions of the rates, where rounding errors would repeat and gather
// into spurs. These three constants equal those of hifi_quality.cpp, which keeps the two sets of
// figures comparable.
constexpr double kDetune = 0.99687;

// A refused parameter ends the program, so no figure comes from a partly configured instance.
void set(ResampleInstance *h, int32_t id, int32_t v) {
    if (zuResampleSetParam(h, id, &v) != RESAMPLE_OK) {
        std::fprintf(stderr, "SetParam 0x%x %d refused\n", id, v);
        std::exit(1);
    }
}

// A stereo instance with 32-bit integer samples in and out, on `in`.
ResampleInstance *make(int quality, int in_rate, int out_rate, const std::vector<int32_t> &in, bool trim) {
    ResampleInstance *h = nullptr;
    zuResampleInit(&h, 0, nullptr);
    set(h, PARAM_IN_CHANNELS, kChannels);
    set(h, PARAM_OUT_CHANNELS, kChannels);
    set(h, ZU_PARAM_IN_RATE_HZ, in_rate);
    set(h, ZU_PARAM_OUT_RATE_HZ, out_rate);
    set(h, PARAM_QUALITY, quality);
    set(h, PARAM_IN_SAMPLE_BYTES, 4);
    set(h, ZU_PARAM_OUTPUT_FORMAT, ZU_FORMAT_S32);
    set(h, ZU_PARAM_TRIM_DELAY, trim ? 1 : 0);
    // The length is in bytes and held in 32 bits, so the input must stay under 4 GiB, which is
    // 2^29 stereo frames.
    CodecBuffer ib{reinterpret_cast<uint8_t *>(const_cast<int32_t *>(in.data())),
                   static_cast<uint32_t>(in.size() * 4)};
    zuResampleSetInputData(h, &ib);
    return h;
}

// A whole stream through the library, the delay cut; interleaved.
std::vector<int32_t> convert(int quality, int in_rate, int out_rate, const std::vector<int32_t> &in) {
    ResampleInstance *h = make(quality, in_rate, out_rate, in, true);
    std::vector<int32_t> out;
    std::vector<int32_t> buf(1 << 20);
    // Runs in two phases: ordinary output until the library asks for more input, then draining
    // until a call yields nothing. An error ends the loop with what was made so far; analyse()
    // notices when that is too short.
    for (bool drain = false;;) {
        // Rebuilt on each pass because length goes in as the capacity in bytes and comes back as
        // the bytes written.
        CodecBuffer ob{reinterpret_cast<uint8_t *>(buf.data()), static_cast<uint32_t>(buf.size() * 4)};
        const uint32_t rc = drain ? zuResampleDrain(h, &ob, nullptr) : zuResampleGetOutputData(h, &ob, nullptr);
        if (rc == RESAMPLE_ERR_NEED_MORE_INPUT && !drain) {
            drain = true;
            continue;
        }
        if (rc != RESAMPLE_OK) break;
        // A drain can succeed with no bytes; without this test the loop would not end there.
        if (drain && ob.length == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + ob.length / 4);
    }
    zuResampleUninit(h);
    return out;
}

// 24-bit samples (<< 8) of a -3 dBFS tone, the same in both channels.
std::vector<int32_t> tone24(double freq, int rate, std::size_t frames) {
    const std::vector<double> x = zusignal::tone(freq, rate, frames, kChannels, kLevelDbfs);
    std::vector<int32_t> v(x.size());
    // Rounds to 24 bits first, then shifts into the top of the word by multiplying, which is also
    // well defined for negative values. The -3 dBFS peak of about 0.708 becomes some 1.52e9,
    // inside int32_t; a full-scale 1.0 would not fit.
    for (std::size_t i = 0; i < x.size(); ++i) v[i] = static_cast<int32_t>(std::lround(x[i] * 8388608.0)) * 256;
    return v;
}

// An empty p means the conversion gave too few frames; callers must test it before using the
// spectrum.
struct Tone {
    std::vector<double> p;
    double bins_per_hz = 0;
};

// The output's channel 0 rounded to 24 bits, its spectrum past the transient.
Tone analyse(int quality, int in_rate, int out_rate, double freq, const Spectrum &sp) {
    // The skip is a margin plus 200 periods of the lower rate, counted in output frames: 8000 to
    // 48000 gives 8192 + 1200 = 9392.
    const std::size_t skip = 8192 + static_cast<std::size_t>(200.0 * out_rate / std::min(in_rate, out_rate));
    const std::size_t outputs = skip + sp.size();
    // The input that yields the wanted outputs by the rate ratio, plus 8192 frames to spare.
    const auto frames = static_cast<std::size_t>(static_cast<double>(outputs) * in_rate / out_rate) + 8192;
    const std::vector<int32_t> y = convert(quality, in_rate, out_rate, tone24(freq, in_rate, frames));
    Tone t;
    if (y.size() < outputs * kChannels) return t;
    std::vector<double> ch0(sp.size());
    for (std::size_t i = 0; i < sp.size(); ++i) {
        // Rounds to the nearest 24-bit step, halves upward, then scales to 1.0: a word of 384 is
        // 1.5 steps and becomes 2.
        ch0[i] = std::floor(y[(skip + i) * kChannels] / 256.0 + 0.5) / 8388608.0;
    }
    t.p = sp.power(ch0.data());
    t.bins_per_hz = static_cast<double>(sp.size()) / out_rate;
    return t;
}

// Power of one spectral line, summed over the window's lobe around the nearest bin. With 16384
// points at 48000 Hz, 997 Hz centres on bin 340.
double lobe(const Tone &t, double hz) {
    const auto bin = static_cast<long>(std::lround(hz * t.bins_per_hz));
    const long w = static_cast<long>(Spectrum::kLobe);
    return band_power(t.p, bin - w, bin + w);
}

// The initial values are neutral for the min and max that gather the worst case. A failed
// measurement returns them too, so inf and -400.0 in a row mean no figure was obtained.
struct Figures {
    double thdn = std::numeric_limits<double>::infinity();
    double alias = -400;
};

Figures measure(int quality, int in_rate, int out_rate) {
    const Spectrum sp(zuhifi::spectrum_size(in_rate, out_rate));
    const double lower_nyq = 0.5 * std::min(in_rate, out_rate);
    // Power of a sine is half its squared peak: at -3 dBFS, about 0.25.
    const double in_power = 0.5 * std::pow(10.0, kLevelDbfs / 10.0);
    const long w = static_cast<long>(Spectrum::kLobe);
    Figures f;
    for (double freq : {997.0, 0.45 * kDetune * lower_nyq, 0.9 * kDetune * lower_nyq}) {
        // Left out when it lies too near the band edge, that is when the lower rate is under about
        // 2216 Hz.
        if (freq == 997.0 && freq > 0.9 * lower_nyq) continue;
        const Tone t = analyse(quality, in_rate, out_rate, freq, sp);
        if (t.p.empty()) return {};
        const double fund = lobe(t, freq);
        // Starts above the DC lobe, so an offset is not counted as noise. Taking the fundamental's
        // lobe away leaves distortion plus noise.
        const double total = band_power(t.p, w + 1, static_cast<long>(sp.size() / 2));
        // The floor keeps the ratio finite if rounding makes the remainder zero or negative.
        f.thdn = std::min(f.thdn, db(fund / std::max(total - fund, 1e-30)));
    }
    std::vector<double> tones;
    if (out_rate < in_rate) {
        for (double g : {1.05, 1.1, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}) {
            // Keeps the tone below the input's own Nyquist: for 48000 to 16000 the limit is 23520
            // Hz, so 2.5 (20000) stays and 3.0 (24000) goes.
            if (g * lower_nyq < 0.49 * in_rate) tones.push_back(g * kDetune * lower_nyq);
        }
    } else if (out_rate > in_rate) {
        for (double g : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.9, 0.95}) tones.push_back(g * kDetune * lower_nyq);
    }
    for (double freq : tones) {
        const Tone t = analyse(quality, in_rate, out_rate, freq, sp);
        if (t.p.empty()) return {};
        const double out_nyq = 0.5 * out_rate;
        std::vector<double> at;
        if (out_rate > in_rate) {
            // Images sit on both sides of each multiple of the input rate. A 3589 Hz tone from
            // 8000 to 48000 shows at 4411, 11589, 12411, 19589 and 20411 Hz.
            for (int k = 1; k * in_rate - freq < out_nyq; ++k) {
                at.push_back(k * in_rate - freq);
                if (k * in_rate + freq < out_nyq) at.push_back(k * in_rate + freq);
            }
        } else {
            // Folds the tone into the output band: at 16000 out, 11962 Hz lies above 8000 and
            // lands at 4038, while 19937 Hz wraps to 3937.
            double s = std::fmod(freq, static_cast<double>(out_rate));
            if (s > out_nyq) s = out_rate - s;
            at.push_back(s);
        }
        for (double s : at) {
            // Going up, images closer than this to the lower Nyquist fall in the filter's
            // transition and are not held against it.
            if (s < 1.05 * lower_nyq && out_rate > in_rate) continue;
            // A line this near DC would have a lobe reaching below bin 0.
            if (s < w / t.bins_per_hz) continue;
            f.alias = std::max(f.alias, db(lobe(t, s) / in_power));
        }
    }
    return f;
}

int quality_table(int argc, char **argv) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 2; i < argc; ++i) {
        int a = 0, b = 0;
        // Arguments that do not parse as IN:OUT are skipped; if none is left, the full table runs.
        if (std::sscanf(argv[i], "%d:%d", &a, &b) == 2) pairs.emplace_back(a, b);
    }
    if (pairs.empty()) {
        for (int a : sampRateTab) {
            for (int b : sampRateTab) {
                if (a != b) pairs.emplace_back(a, b);
            }
        }
    }
    std::printf("| pair | q3 THD+N dB | q3 alias dB | q4 THD+N dB | q4 alias dB |\n|---|---|---|---|---|\n");
    Figures worst3, worst4;
    worst3.thdn = worst4.thdn = std::numeric_limits<double>::infinity();
    for (const auto &[a, b] : pairs) {
        const Figures f3 = measure(3, a, b), f4 = measure(4, a, b);
        std::printf("| %d→%d | %.1f | %.1f | %.1f | %.1f |\n", a, b, f3.thdn, f3.alias, f4.thdn, f4.alias);
        // Shows each row as soon as its pair is done, even when the output goes to a file.
        std::fflush(stdout);
        worst3.thdn = std::min(worst3.thdn, f3.thdn);
        worst3.alias = std::max(worst3.alias, f3.alias);
        worst4.thdn = std::min(worst4.thdn, f4.thdn);
        worst4.alias = std::max(worst4.alias, f4.alias);
    }
    std::printf("| worst | %.1f | %.1f | %.1f | %.1f |\n", worst3.thdn, worst3.alias, worst4.thdn, worst4.alias);
    return 0;
}

// Output samples per microsecond of `run`, best of five.
template <typename Run>
double best_rate(Run run) {
    // run() must return samples, not frames; samples per microsecond equal millions per second.
    // The highest rate is kept because other load on the machine can only slow a round.
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::size_t made = run();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, static_cast<double>(made) / us);
    }
    return best;
}

std::size_t run_soxr(unsigned long recipe, int in_rate, int out_rate, const std::vector<int32_t> &in,
                     std::vector<int32_t> &out) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, SOXR_INT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t err = nullptr;
    soxr_t s = soxr_create(in_rate, out_rate, kChannels, &err, &io, &q, &rt);
    // A failed creation counts as no output, so the table shows a rate of 0.
    if (err != nullptr) return 0;
    const std::size_t frames = in.size() / kChannels;
    std::size_t made_total = 0;
    constexpr std::size_t kBlock = 512;
    for (std::size_t pos = 0; pos < frames; pos += kBlock) {
        const std::size_t n = std::min(kBlock, frames - pos);
        std::size_t used = 0, made = 0;
        // Each call writes from the start of out again, since only the count matters. The stream
        // is not flushed at the end, so the held-back tail is left out, as in run_zu().
        soxr_process(s, in.data() + pos * kChannels, n, &used, out.data(), out.size() / kChannels, &made);
        made_total += made;
    }
    soxr_delete(s);
    return made_total * kChannels;
}

std::size_t run_zu(int quality, int in_rate, int out_rate, const std::vector<int32_t> &in,
                   std::vector<int32_t> &out) {
    // Creating and releasing the instance fall inside the timed run, as they do for soxr. The
    // delay is not trimmed and nothing is drained.
    ResampleInstance *h = make(quality, in_rate, out_rate, in, false);
    std::size_t made = 0;
    for (;;) {
        CodecBuffer ob{reinterpret_cast<uint8_t *>(out.data()), static_cast<uint32_t>(out.size() * 4)};
        // Running out of input is the normal way out; an error ends the loop the same way.
        if (zuResampleGetOutputData(h, &ob, nullptr) != RESAMPLE_OK) break;
        made += ob.length / 4;
    }
    zuResampleUninit(h);
    return made;
}

int speed(int argc, char **argv) {
    // Length of the audio to convert, not of the run: 10 at 44100 Hz is 441000 frames.
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    std::printf("| case | q4 | q3 | soxr HQ | soxr VHQ | q4 / soxr HQ |\n|---|---|---|---|---|---|\n");
    for (const auto &[a, b] : {std::pair{44100, 48000}, std::pair{48000, 44100}}) {
        const auto frames = static_cast<std::size_t>(seconds * a);
        std::vector<int32_t> in(frames * kChannels);
        // The fixed seed gives the same noise on every run; the unsigned arithmetic wraps modulo
        // 2^32 by design of the generator.
        uint32_t x = 12345;
        for (int32_t &v : in) {
            x = x * 1664525u + 1013904223u;
            v = static_cast<int32_t>(x & 0xFFFFFF00u) / 2;  // noise at -6 dBFS, 24 bits
        }
        // Shared by all four converters and overwritten by each; it holds 2^20 stereo frames per
        // call.
        std::vector<int32_t> out(1 << 21);
        const double q4 = best_rate([&] { return run_zu(4, a, b, in, out); });
        const double q3 = best_rate([&] { return run_zu(3, a, b, in, out); });
        const double hq = best_rate([&] { return run_soxr(SOXR_HQ, a, b, in, out); });
        const double vhq = best_rate([&] { return run_soxr(SOXR_VHQ, a, b, in, out); });
        std::printf("| %d→%d stereo | %.1f | %.1f | %.1f | %.1f | %.2f× |\n", a, b, q4, q3, hq, vhq, q4 / hq);
        std::fflush(stdout);
    }
    std::printf("(million output samples per second, 32-bit integer in and out, one thread, best of five)\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "quality") return quality_table(argc, argv);
    if (what == "speed") return speed(argc, argv);
    std::fprintf(stderr, "usage: zu_hifi_wide_io quality [IN:OUT ...] | speed [seconds]\n");
    return 2;
}
