// Qualities 3 and 4 beside soxr HQ/VHQ and speexdsp 10, in one run, for docs/quality.md.
//
//   zu_high_quality table FILE.csv [IN:OUT ...]   the figures of the targets on the 196 pairs
//                                                 of the table rates (or the pairs named), at
//                                                 16-bit in and out, 24-bit in and 16-bit out,
//                                                 and 24-bit in and out
//   zu_high_quality awkward FILE.csv [IN:OUT ...] the same on pairs off the table
//   zu_high_quality plots DIR                     96 -> 44.1 kHz, 16-bit: a sweep, an impulse,
//                                                 a 1 kHz tone (raw 16-bit, channel 0) and the
//                                                 level of tones across the input band
//
// The figures are those of bench/hifi (worst THD+N of three -3 dBFS tones, worst alias or
// image of tones from 1.05 to 4 x the lower Nyquist, pass-band levels to 0.9 of it),
// measured by the same code. Quality 4 is measured where the library takes it, and listed
// as not built where it does not.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/cases.h"
#include "fft_analysis.h"
#include "hifi_quality.h"
#include "peers/engines.h"
#include "signals/signals.h"
#include "zuResample/zuResample.h"

namespace {

using zubench::EngineSpec;
using zubench::Format;

// Qualities 3 and 4 through the library's entry table, as a host sets them up: the rates
// in Hz (any rate). The figures skip the start-up transient and take the stream as it is
// (a cut delay would ask for that much more input at the end); the plots cut the delay, so
// that output frame k lies at input time k x in / out.
constexpr int kVeryHigh = 4;

EngineSpec ours(int quality) { return zubench::ours_spec(quality); }

// The sample widths measured, and who is measured at each: 16-bit in and out, where the two
// roundings set the floor; 24-bit in and 16-bit out, where the output's rounding alone does
// (95.1 dB at -3 dBFS), so the figure is the converter's own down to that; 24-bit in and
// out for the 24-bit masters quality 4 is for. The pass band, the filter's own, is measured
// at 16 bits, and for quality 4 at 24.
struct IoSet {
    zuhifi::Io io;
    std::vector<EngineSpec> engines;
};

std::vector<IoSet> io_sets() {
    return {
        {{2, 2}, {ours(3), zubench::soxr_spec("HQ"), zubench::speex_spec(10)}},
        {{3, 2, false}, {ours(3), zubench::soxr_spec("HQ"), zubench::soxr_spec("VHQ"), zubench::speex_spec(10)}},
        {{3, 3, false}, {ours(3), ours(kVeryHigh), zubench::soxr_spec("HQ"), zubench::soxr_spec("VHQ")}},
    };
}

struct Pair {
    int in, out;
};

const int kTableRates[14] = {192000, 176400, 96000, 88200, 64000, 48000, 44100,
                             32000,  24000,  22050, 16000, 12000, 11025, 8000};

// Rates off the table: broadcast and legacy rates, a rate one hertz off, the extremes.
const std::vector<Pair> kAwkward = {
    {44100, 37800}, {37800, 44100}, {22254, 44100}, {48000, 44101}, {44056, 48000},
    {47999, 48000}, {8000, 7999},   {88200, 47250}, {96000, 7000},  {11025, 96000},
    {1000, 768000}, {768000, 1000}, {768000, 44100}, {2000, 48000}, {50000, 44100}};

// The CPUs this process may run on (taskset), at least one.
unsigned workers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The bits the library says the output carries (ZU_QUERY_OUTPUT_PRECISION): a wider
// output of a quality that converts at 16 bits holds the 16-bit result widened.
long precision_of(const EngineSpec &e, const Pair &p, const zuhifi::Io &io) {
    if (!e.ours) return 0;
    zubench::Format f{p.in, p.out, 2, 2, io.inBytes, e.quality};
    f.outBytes = io.outBytes;
    const zubench::Ours o(f);
    return o.ok() ? static_cast<long>(o.output_precision()) : 0;
}

// Every converter of every sample width on every pair, the pairs shared out among the
// allowed CPUs; one CSV row each. status: ok, failed (no figures) or "not built" (a
// quality this library refuses).
int figures(const std::vector<Pair> &pairs, const char *path) {
    struct Job {
        const Pair *pair;
        zuhifi::Io io;
        const EngineSpec *engine;
    };
    const std::vector<IoSet> sets = io_sets();
    std::vector<Job> jobs;
    for (const IoSet &set : sets) {
        for (const Pair &p : pairs) {
            for (const EngineSpec &e : set.engines) {
                // speexdsp's single stage runs taps by the ratio for every output: beyond
                // eight times down it takes many minutes a pair, and is left out; with
                // 24-bit input beyond two times down, to keep the run short.
                const int most_down = set.io.inBytes == 2 ? 8 : 2;
                if (e.name == "speexdsp 10" && p.in > most_down * p.out) continue;
                zuhifi::Io io = set.io;
                io.passBand = io.passBand || (e.ours && e.quality == kVeryHigh);
                jobs.push_back({&p, io, &e});
            }
        }
    }
    std::vector<std::unique_ptr<zuquality::Spectrum>> spectra;
    for (const Pair &p : pairs) {
        const std::size_t n = zuhifi::spectrum_size(p.in, p.out);
        if (std::none_of(spectra.begin(), spectra.end(), [n](const auto &s) { return s->size() == n; })) {
            spectra.push_back(std::make_unique<zuquality::Spectrum>(n));
        }
    }
    const auto spectrum_of = [&](const Pair &p) -> const zuquality::Spectrum & {
        for (const auto &s : spectra) {
            if (s->size() == zuhifi::spectrum_size(p.in, p.out)) return *s;
        }
        return *spectra.front();
    };
    const bool very_high = zubench::accepts_quality(kVeryHigh);
    std::vector<std::string> rows(jobs.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers(); ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < rows.size(); i = next++) {
                const Pair &p = *jobs[i].pair;
                const zuhifi::Io &io = jobs[i].io;
                const EngineSpec &e = *jobs[i].engine;
                char line[320];
                const int n = std::snprintf(line, sizeof line, "%d,%d,%d,%d,%s,", 8 * io.inBytes, 8 * io.outBytes,
                                            p.in, p.out, e.name.c_str());
                char *rest = line + n;
                const std::size_t left = sizeof line - static_cast<std::size_t>(n);
                if (e.ours && e.quality == kVeryHigh && !very_high) {
                    std::snprintf(rest, left, "not built,,,,,,");
                } else {
                    const zuhifi::Quality q = zuhifi::measure(e, p.in, p.out, spectrum_of(p), io);
                    if (q.ok) {
                        std::snprintf(rest, left, "ok,%.2f,%.2f,%.2f,%.5f,%.5f,%ld", q.thdn_db, q.thdn_1k_db,
                                      q.alias_db, q.pb_min_db, q.pb_max_db, precision_of(e, p, io));
                    } else {
                        std::snprintf(rest, left, "failed,,,,,,");
                    }
                }
                rows[i] = line;
            }
        });
    }
    for (auto &t : pool) t.join();
    FILE *f = std::fopen(path, "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "in_bits,out_bits,in_rate,out_rate,engine,status,thdn_db,thdn_997_db,alias_db,pb_min_db,"
                    "pb_max_db,precision_bits\n");
    for (const std::string &r : rows) std::fprintf(f, "%s\n", r.c_str());
    return std::fclose(f) == 0 ? 0 : 1;
}

// Channel 0 of stereo `x` (the same in both channels) converted in host-sized chunks.
std::vector<int16_t> convert(const EngineSpec &engine_recipe, int in_rate, int out_rate, const std::vector<double> &mono) {
    Format f{in_rate, out_rate, 2, 2, 2, 3};
    f.trimDelay = 1;
    auto engine = engine_recipe.make(f);
    std::vector<double> x(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) x[2 * i] = x[2 * i + 1] = mono[i];
    const std::vector<int16_t> pcm = zusignal::to_pcm16(x);
    std::vector<int16_t> out(zubench::output_bound(f, zubench::kChunkFrames) + 8192);
    std::vector<int16_t> ch0;
    for (std::size_t pos = 0; pos < mono.size(); pos += zubench::kChunkFrames) {
        const std::size_t n = std::min(zubench::kChunkFrames, mono.size() - pos);
        const long got = engine->process(reinterpret_cast<const uint8_t *>(pcm.data() + 2 * pos), n, out.data(),
                                         out.size());
        if (got < 0) return {};
        for (long i = 0; i < got; i += 2) ch0.push_back(out[static_cast<std::size_t>(i)]);
    }
    return ch0;
}

bool write_raw(const std::string &path, const std::vector<int16_t> &x) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(x.data(), sizeof(int16_t), x.size(), f) == x.size();
    return std::fclose(f) == 0 && ok;
}

// The level of a -3 dBFS tone at the output, measured on its own lobe where it lands: at
// itself below the output Nyquist, folded back above it (its alias), dB re the input.
double tone_level(const EngineSpec &engine_recipe, int in_rate, int out_rate, double freq, const zuquality::Spectrum &sp) {
    const std::size_t skip = 8192;
    const auto frames = static_cast<std::size_t>(static_cast<double>(skip + sp.size()) * in_rate / out_rate) + 4096;
    const std::vector<int16_t> y = convert(engine_recipe, in_rate, out_rate, zusignal::tone(freq, in_rate, frames, 1, -3.0));
    if (y.size() < skip + sp.size()) return NAN;
    std::vector<double> x(sp.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = y[skip + i] / 32768.0;
    const std::vector<double> p = sp.power(x.data());
    double at = std::fmod(freq, static_cast<double>(out_rate));
    if (at > 0.5 * out_rate) at = out_rate - at;
    const auto bin = static_cast<long>(std::lround(at * static_cast<double>(sp.size()) / out_rate));
    const long w = static_cast<long>(zuquality::Spectrum::kLobe);
    return zuquality::db(zuquality::band_power(p, bin - w, bin + w) / (0.5 * std::pow(10.0, -0.3)));
}

int plots(const std::string &dir) {
    constexpr int kIn = 96000, kOut = 44100;
    const std::vector<EngineSpec> conv = {ours(3), zubench::soxr_spec("HQ"), zubench::speex_spec(10)};
    // Tones every 250 Hz across the input band, every 25 Hz around the cutoff.
    std::vector<double> tones;
    for (double f = 250; f < 0.5 * kIn; f += 250) tones.push_back(f * 0.99687);
    for (double f = 19000; f < 24000; f += 25) tones.push_back(f);
    std::sort(tones.begin(), tones.end());
    const zuquality::Spectrum sp(16384);
    std::vector<double> level(conv.size() * tones.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers(); ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < level.size(); i = next++) {
                level[i] = tone_level(conv[i / tones.size()], kIn, kOut, tones[i % tones.size()], sp);
            }
        });
    }
    for (auto &t : pool) t.join();
    FILE *f = std::fopen((dir + "/high_response.csv").c_str(), "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "engine,freq_hz,level_db\n");
    for (std::size_t i = 0; i < level.size(); ++i) {
        std::fprintf(f, "%s,%.3f,%.6f\n", conv[i / tones.size()].name.c_str(), tones[i % tones.size()], level[i]);
    }
    std::fclose(f);

    // Eight seconds of log sweep to just below the input Nyquist at -6 dBFS; one input
    // sample at full scale in a second of silence; a 997 Hz tone at -3 dBFS (997 Hz, so that
    // the input's own 16-bit rounding is noise, not harmonics).
    const std::vector<double> sweep = zusignal::log_sweep(20.0, 0.495 * kIn, kIn, 8 * kIn, -6.0);
    std::vector<double> impulse(kIn, 0.0);
    impulse[kIn / 2] = 32767.0 / 32768.0;
    const std::vector<double> tone = zusignal::tone(997.0, kIn, 2 * kIn, 1, -3.0);
    bool ok = true;
    for (std::size_t e = 0; e < conv.size(); ++e) {
        std::string key = conv[e].name;
        std::replace(key.begin(), key.end(), ' ', '_');
        ok = write_raw(dir + "/high_sweep_" + key + ".raw", convert(conv[e], kIn, kOut, sweep)) && ok;
        ok = write_raw(dir + "/high_impulse_" + key + ".raw", convert(conv[e], kIn, kOut, impulse)) && ok;
        ok = write_raw(dir + "/high_tone_" + key + ".raw", convert(conv[e], kIn, kOut, tone)) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "table" || mode == "awkward") {
        std::vector<Pair> pairs;
        for (int i = 3; i < argc; ++i) {
            const char *colon = std::strchr(argv[i], ':');
            if (colon == nullptr) return 2;
            pairs.push_back({std::atoi(argv[i]), std::atoi(colon + 1)});
        }
        if (pairs.empty() && mode == "awkward") pairs = kAwkward;
        if (pairs.empty()) {
            for (int in : kTableRates)
                for (int out : kTableRates) pairs.push_back({in, out});
        }
        return figures(pairs, argv[2]);
    }
    if (mode == "plots") return plots(argv[2]);
    std::fprintf(stderr, "usage: zu_high_quality table|awkward FILE.csv [IN:OUT ...] | plots DIR\n");
    return 2;
}
