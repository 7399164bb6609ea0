// Quality 3 beside soxr HQ and speexdsp 10, in one run, for docs/quality.md.
//
//   zu_high_quality table FILE.csv [IN:OUT ...]   the figures of the targets on the 196 pairs
//                                                 of the table rates (or the pairs named)
//   zu_high_quality awkward FILE.csv              the same on pairs off the table
//   zu_high_quality plots DIR                     96 -> 44.1 kHz: a sweep, an impulse, a
//                                                 1 kHz tone (raw 16-bit, channel 0) and the
//                                                 level of tones across the input band
//
// The figures are those of bench/hifi (worst THD+N of three -3 dBFS tones, worst alias or
// image of tones from 1.05 to 4 x the lower Nyquist, pass-band levels to 0.9 of it),
// measured by the same code.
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
#include "hifi_engines.h"
#include "hifi_quality.h"
#include "peers/engines.h"
#include "signals/signals.h"
#include "zuResample/zuResample.h"

namespace {

using zubench::Engine;
using zubench::EngineSpec;
using zubench::Format;

// Quality 3 through the library's entry table, as a host sets it up: the rates in Hz (any
// rate), 16-bit input, and for the plots the delay cut, so that output frame k lies at
// input time k x in / out. The figures skip the start-up transient and take the stream as
// it is: a cut delay would ask for that much more input at the end.
#ifdef ZU_PARAM_IN_RATE_HZ
class HighEngine final : public Engine {
public:
    HighEngine(const Format &f, bool trim) : frame_bytes_(static_cast<std::size_t>(2 * f.inChannels)) {
        if (zuGetResampleAPI(&api_) != RESAMPLE_OK) return;
        ResampleInstance *h = nullptr;
        if (api_.Init(&h, 0, nullptr) != RESAMPLE_OK) return;
        const int32_t values[][2] = {
            {PARAM_IN_CHANNELS, f.inChannels}, {PARAM_OUT_CHANNELS, f.outChannels},
            {ZU_PARAM_IN_RATE_HZ, f.inRate},   {ZU_PARAM_OUT_RATE_HZ, f.outRate},
            {PARAM_IN_SAMPLE_BYTES, 2},        {PARAM_QUALITY, 3},
            {ZU_PARAM_TRIM_DELAY, trim ? 1 : 0},
        };
        for (const auto &v : values) {
            if (api_.SetParam(h, v[0], &v[1]) != RESAMPLE_OK) {
                api_.Uninit(h);
                return;
            }
        }
        handle_ = h;
    }
    ~HighEngine() override {
        if (handle_ != nullptr) api_.Uninit(handle_);
    }
    long process(const uint8_t *in, std::size_t frames, int16_t *out, std::size_t room) override {
        if (handle_ == nullptr) return -1;
        CodecBuffer input{const_cast<uint8_t *>(in), static_cast<uint32_t>(frames * frame_bytes_)};
        if (api_.SetInputData(handle_, &input) != RESAMPLE_OK) return -1;
        std::size_t written = 0;
        for (;;) {
            CodecBuffer output{reinterpret_cast<uint8_t *>(out + written),
                               static_cast<uint32_t>((room - written) * sizeof(int16_t))};
            const uint32_t code = api_.GetOutputData(handle_, &output, nullptr);
            if (code == RESAMPLE_ERR_NEED_MORE_INPUT) return static_cast<long>(written);
            if (code != RESAMPLE_OK) return -1;
            written += output.length / sizeof(int16_t);
        }
    }

private:
    ResampleApi api_{};
    ResampleInstance *handle_ = nullptr;
    std::size_t frame_bytes_;
};
#endif

EngineSpec high_spec(bool trim) {
#ifdef ZU_PARAM_IN_RATE_HZ
    return {"zuResample q3", true, 3,
            [trim](const Format &f) { return std::unique_ptr<Engine>(new HighEngine(f, trim)); }};
#else
    // A tree whose entry table does not reach quality 3 yet: the engine through its own
    // interface, as bench/hifi drives it (its delay left in).
    (void)trim;
    EngineSpec e = zuhifi::hifi_spec();
    e.name = "zuResample q3";
    return e;
#endif
}

std::vector<EngineSpec> engines(bool trim = false) {
    return {high_spec(trim), zubench::soxr_spec("HQ"), zubench::speex_spec(10)};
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

// Every converter on every pair, the pairs shared out among the allowed CPUs; one CSV row
// each (a failed measurement leaves the figures empty).
int figures(const std::vector<Pair> &pairs, const char *path) {
    const std::vector<EngineSpec> conv = engines();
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
    std::vector<std::string> rows(pairs.size() * conv.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers(); ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < rows.size(); i = next++) {
                const Pair &p = pairs[i / conv.size()];
                const EngineSpec &e = conv[i % conv.size()];
                // speexdsp's single stage runs taps by the ratio for every output: beyond
                // eight times down it takes many minutes a pair, and is left out.
                if (e.name == "speexdsp 10" && p.in > 8 * p.out) continue;
                const zuhifi::Quality q = zuhifi::measure(e, p.in, p.out, spectrum_of(p));
                char line[256];
                if (q.ok) {
                    std::snprintf(line, sizeof line, "%d,%d,%s,%.2f,%.2f,%.2f,%.5f,%.5f", p.in, p.out,
                                  e.name.c_str(), q.thdn_db, q.thdn_1k_db, q.alias_db, q.pb_min_db, q.pb_max_db);
                } else {
                    std::snprintf(line, sizeof line, "%d,%d,%s,,,,,", p.in, p.out, e.name.c_str());
                }
                rows[i] = line;
            }
        });
    }
    for (auto &t : pool) t.join();
    FILE *f = std::fopen(path, "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "in_rate,out_rate,engine,thdn_db,thdn_997_db,alias_db,pb_min_db,pb_max_db\n");
    for (const std::string &r : rows) {
        if (!r.empty()) std::fprintf(f, "%s\n", r.c_str());
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

// Channel 0 of stereo `x` (the same in both channels) converted in host-sized chunks.
std::vector<int16_t> convert(const EngineSpec &engine_recipe, int in_rate, int out_rate, const std::vector<double> &mono) {
    const Format f{in_rate, out_rate, 2, 2, 2, 3};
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
    const std::vector<EngineSpec> conv = engines(true);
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
    if (mode == "table") {
        std::vector<Pair> pairs;
        for (int i = 3; i < argc; ++i) {
            const char *colon = std::strchr(argv[i], ':');
            if (colon == nullptr) return 2;
            pairs.push_back({std::atoi(argv[i]), std::atoi(colon + 1)});
        }
        if (pairs.empty()) {
            for (int in : kTableRates)
                for (int out : kTableRates) pairs.push_back({in, out});
        }
        return figures(pairs, argv[2]);
    }
    if (mode == "awkward") return figures(kAwkward, argv[2]);
    if (mode == "plots") return plots(argv[2]);
    std::fprintf(stderr, "usage: zu_high_quality table FILE.csv [IN:OUT ...] | awkward FILE.csv | plots DIR\n");
    return 2;
}
