#include "measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/cases.h"
#include "signals/signals.h"

namespace zuquality {

namespace {

using zubench::EngineSpec;
using zubench::Format;
using zubench::kChunkFrames;

constexpr double kLevelDbfs = -3.0;
constexpr double kThdFreq = 997.0;
constexpr int kChannels = 2;

double tone_power(double level_dbfs) { return 0.5 * std::pow(10.0, level_dbfs / 10.0); }

struct Capture {
    bool ok = false;
    std::vector<double> ch0;  // output channel 0, full scale 1.0
};

// Streams interleaved stereo `x` through a new engine in host-sized chunks.
Capture convert(const EngineSpec &desc, int in_rate, int out_rate, const std::vector<double> &x) {
    const Format f{in_rate, out_rate, kChannels, kChannels, 2, desc.quality < 0 ? 1 : desc.quality};
    Capture c;
    auto engine = desc.make(f);
    const std::vector<int16_t> pcm = zusignal::to_pcm16(x);
    const std::size_t frames = pcm.size() / kChannels;
    std::vector<int16_t> out(zubench::output_bound(f, kChunkFrames));
    c.ch0.reserve(frames * static_cast<std::size_t>(out_rate) / static_cast<std::size_t>(in_rate) +
                  1024);
    std::size_t pos = 0;
    while (pos < frames) {
        const std::size_t n = std::min(kChunkFrames, frames - pos);
        const long got = engine->process(reinterpret_cast<const uint8_t *>(pcm.data() + pos * kChannels),
                                         n, out.data(), out.size());
        if (got < 0) return c;
        for (long i = 0; i < got; i += kChannels) c.ch0.push_back(out[static_cast<std::size_t>(i)] / 32768.0);
        pos += n;
    }
    c.ok = true;
    return c;
}

struct ToneResult {
    bool ok = false;
    double fund = 0;   // power of the tone's main lobe (0 when above the output Nyquist)
    double total = 0;  // power of everything but DC
    double above = 0;  // power above `split_hz`, the tone excluded
};

ToneResult analyse_tone(const EngineSpec &desc, int in_rate, int out_rate, double freq,
                        double split_hz, const Spectrum &sp) {
    const std::size_t n = sp.size();
    const double needed = static_cast<double>(kAnalysed + kSkipped) * in_rate / out_rate;
    const auto frames = static_cast<std::size_t>(needed) + 4 * kChunkFrames;
    const Capture c = convert(desc, in_rate, out_rate,
                              zusignal::tone(freq, in_rate, frames, kChannels, kLevelDbfs));
    ToneResult r;
    if (!c.ok || c.ch0.size() < kSkipped + n) return r;
    const std::vector<double> p = sp.power(c.ch0.data() + kSkipped);
    const long lobe = static_cast<long>(Spectrum::kLobe);
    const auto nyquist_bin = static_cast<long>(n / 2);
    r.total = band_power(p, lobe + 1, nyquist_bin);
    long peak = -1;
    if (freq < 0.5 * out_rate) {
        // A converter's real ratio may differ a little from the nominal one (rates
        // rounded inside, whole output frames per block), so the tone is looked for
        // within 1 % of where it belongs.
        const double bin = freq / out_rate * static_cast<double>(n);
        peak = static_cast<long>(peak_bin(p, bin, 4 + static_cast<std::size_t>(0.01 * bin)));
        r.fund = band_power(p, peak - lobe, peak + lobe);
    }
    const auto split_bin = static_cast<long>(split_hz / out_rate * static_cast<double>(n));
    r.above = band_power(p, split_bin + 1, nyquist_bin);
    if (peak > split_bin) r.above -= band_power(p, std::max(peak - lobe, split_bin + 1), peak + lobe);
    r.above = std::max(r.above, 0.0);
    r.ok = true;
    return r;
}

}  // namespace

Figures measure(const EngineSpec &engine, int in_rate, int out_rate, const Spectrum &sp) {
    Figures f;
    const double lower_nyq = 0.5 * std::min(in_rate, out_rate);
    const double upper_nyq = 0.5 * std::max(in_rate, out_rate);
    const double in_power = tone_power(kLevelDbfs);

    // 997 Hz rather than 1 kHz: a tone whose period is a whole number of samples at the
    // common rates would make the 16-bit rounding error periodic, folding it into the
    // tone and its harmonics and flattering the figure.
    const ToneResult thd = analyse_tone(engine, in_rate, out_rate, kThdFreq, upper_nyq, sp);
    if (!thd.ok || thd.fund <= 0) return f;
    f.thdn_db = db((thd.total - thd.fund) / thd.fund);

    f.pb_min_db = std::numeric_limits<double>::infinity();
    f.pb_max_db = -f.pb_min_db;
    for (int k = 1; k <= 9; ++k) {
        const ToneResult t = analyse_tone(engine, in_rate, out_rate, 0.05 * k * lower_nyq,
                                          upper_nyq, sp);
        if (!t.ok) return f;
        const double level = db(t.fund / in_power);
        f.pb_min_db = std::min(f.pb_min_db, level);
        f.pb_max_db = std::max(f.pb_max_db, level);
    }

    f.rejection_db = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= 9; k += 2) {
        const bool down = out_rate < in_rate;
        // Down: tones between the two Nyquists, all of whose output is alias. Up: tones
        // in the pass band, whose images lie above the input Nyquist.
        const double freq = down ? lower_nyq + (upper_nyq - lower_nyq) * 0.1 * k
                                 : lower_nyq * 0.1 * k;
        const ToneResult t = analyse_tone(engine, in_rate, out_rate, freq, lower_nyq, sp);
        if (!t.ok) return f;
        const double rej = down ? db(in_power / t.total) : db(t.fund / std::max(t.above, 1e-30));
        f.rejection_db = std::min(f.rejection_db, rej);
    }
    f.ok = true;
    return f;
}

std::vector<ResponsePoint> response(const EngineSpec &engine, int in_rate, int out_rate,
                                    const Spectrum &sp, int points) {
    std::vector<ResponsePoint> r;
    const double in_power = tone_power(kLevelDbfs);
    const double min_freq = 3.0 * Spectrum::kLobe * out_rate / static_cast<double>(sp.size());
    for (int i = 0; i < points; ++i) {
        const double freq = (i + 0.5) / points * 0.5 * in_rate;
        if (freq < min_freq) continue;
        const ToneResult t = analyse_tone(engine, in_rate, out_rate, freq, 0.5 * in_rate, sp);
        if (!t.ok) return {};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        r.push_back({freq, t.fund > 0 ? db(t.fund / in_power) : nan,
                     db(std::max(t.total - t.fund, 1e-30) / in_power)});
    }
    return r;
}

std::vector<int16_t> sweep(const EngineSpec &engine, int in_rate, int out_rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * in_rate);
    const std::vector<double> mono = zusignal::log_sweep(20.0, 0.495 * in_rate, in_rate, frames, -6.0);
    std::vector<double> x(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) x[2 * i] = x[2 * i + 1] = mono[i];
    const Capture c = convert(engine, in_rate, out_rate, x);
    std::vector<int16_t> out;
    if (!c.ok) return out;
    out.reserve(c.ch0.size());
    for (double v : c.ch0) out.push_back(static_cast<int16_t>(std::lround(v * 32768.0)));
    return out;
}

}  // namespace zuquality
