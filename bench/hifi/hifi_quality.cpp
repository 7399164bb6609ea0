#include "hifi_quality.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/cases.h"
#include "common/pcm.h"
#include "signals/signals.h"

namespace zuhifi {

namespace {

using zuquality::band_power;
using zuquality::db;
using zuquality::Spectrum;

constexpr double kLevelDbfs = -3.0;
constexpr int kChannels = 2;
// Output frames skipped past the start-up transient: a margin plus twice the span of the
// filters measured (about 100 periods of the lower rate).
std::size_t skip_for(int in_rate, int out_rate) {
    return 8192 + static_cast<std::size_t>(200.0 * out_rate / std::min(in_rate, out_rate));
}
// Tones at simple fractions of a rate make the 16-bit roundings periodic: the input's puts
// spurs of the input itself where images and aliases are looked for, and at 0.9 of the
// lower Nyquist (a period of 20/9 output samples, 10/3 input samples at 3:2) the rounding
// error of a few distinct values is a handful of spurs, far from the 1/12 LSB^2 of noise
// a real signal leaves. Every tone but 997 Hz is moved off them by this factor.
constexpr double kDetune = 0.99687;

// Channel 0 of a converted stereo tone, full scale 1.0; empty on failure. The tone runs on
// until the converter has given `outputs` frames, however much it holds back (soxr holds
// over a thousand output frames at 12:1 down, released in bursts).
std::vector<double> convert_tone(const zubench::EngineSpec &converter, int in_rate, int out_rate,
                                 double freq, std::size_t outputs, const Io &io) {
    zubench::Format f{in_rate, out_rate, kChannels, kChannels, io.inBytes, 3};
    f.outBytes = io.outBytes;
    auto engine = converter.make(f);
    const double ratio = static_cast<double>(in_rate) / out_rate;
    const auto frames = static_cast<std::size_t>(static_cast<double>(outputs + 2048) * ratio) + 8192;
    const std::vector<uint8_t> pcm =
        zusignal::to_pcm(zusignal::tone(freq, in_rate, frames, kChannels, kLevelDbfs), io.inBytes);
    const auto in_frame = static_cast<std::size_t>(kChannels * io.inBytes);
    const auto out_sample = static_cast<std::size_t>(io.outBytes);
    const std::size_t room = zubench::output_bound(f, zubench::kChunkFrames) + 8192;
    std::vector<uint8_t> out(room * out_sample);
    std::vector<double> ch0;
    for (std::size_t pos = 0; pos < frames && ch0.size() < outputs; pos += zubench::kChunkFrames) {
        const std::size_t n = std::min(zubench::kChunkFrames, frames - pos);
        const long got = engine->process(pcm.data() + pos * in_frame, n, out.data(), room);
        if (got < 0) return {};
        for (long i = 0; i < got; i += kChannels) {
            ch0.push_back(zubench::unit_of(out.data() + static_cast<std::size_t>(i) * out_sample, io.outBytes));
        }
    }
    if (ch0.size() < outputs) return {};
    return ch0;
}

struct Tone {
    bool ok = false;
    std::vector<double> p;  // the power spectrum past the transient
    double bins_per_hz = 0;
};

Tone analyse(const zubench::EngineSpec &converter, int in_rate, int out_rate, double freq, const Spectrum &sp,
             const Io &io) {
    Tone t;
    const std::size_t skip = skip_for(in_rate, out_rate);
    const std::vector<double> y = convert_tone(converter, in_rate, out_rate, freq, skip + sp.size(), io);
    if (y.empty()) return t;
    t.p = sp.power(y.data() + skip);
    t.bins_per_hz = static_cast<double>(sp.size()) / out_rate;
    t.ok = true;
    return t;
}

double lobe(const Tone &t, double hz) {
    const auto bin = static_cast<long>(std::lround(hz * t.bins_per_hz));
    const long w = static_cast<long>(Spectrum::kLobe);
    return band_power(t.p, bin - w, bin + w);
}

// Where a tone of `freq` at `in_rate` shows at `out_rate` besides itself: its images
// k in_rate +- freq (up) or its fold into the output band (down), within the output band.
std::vector<double> spurs(double freq, int in_rate, int out_rate) {
    std::vector<double> at;
    const double out_nyq = 0.5 * out_rate;
    if (out_rate > in_rate) {
        for (int k = 1; k * in_rate - freq < out_nyq; ++k) {
            at.push_back(k * in_rate - freq);
            if (k * in_rate + freq < out_nyq) at.push_back(k * in_rate + freq);
        }
    } else {
        double f = std::fmod(freq, static_cast<double>(out_rate));
        if (f > out_nyq) f = out_rate - f;
        at.push_back(f);
    }
    return at;
}

}  // namespace

Quality measure(const zubench::EngineSpec &converter, int in_rate, int out_rate, const Spectrum &sp, const Io &io) {
    Quality q;
    const double lower_nyq = 0.5 * std::min(in_rate, out_rate);
    const double in_power = 0.5 * std::pow(10.0, kLevelDbfs / 10.0);
    const long w = static_cast<long>(Spectrum::kLobe);

    q.thdn_db = std::numeric_limits<double>::infinity();
    for (double freq : {997.0, 0.45 * kDetune * lower_nyq, 0.9 * kDetune * lower_nyq}) {
        if (freq == 997.0 && freq > 0.9 * lower_nyq) continue;  // only at the lowest rates
        const Tone t = analyse(converter, in_rate, out_rate, freq, sp, io);
        if (!t.ok) return q;
        const double fund = lobe(t, freq);
        const double total = band_power(t.p, w + 1, static_cast<long>(sp.size() / 2));
        const double thdn = db(fund / std::max(total - fund, 1e-30));
        q.thdn_db = std::min(q.thdn_db, thdn);
        if (freq == 997.0) q.thdn_1k_db = thdn;
    }

    q.pb_min_db = q.pb_max_db = std::numeric_limits<double>::quiet_NaN();
    if (io.passBand) {
        q.pb_min_db = std::numeric_limits<double>::infinity();
        q.pb_max_db = -q.pb_min_db;
        for (int k = 1; k <= 18; ++k) {
            const double freq = 0.05 * k * lower_nyq * (k == 18 ? 1.0 : kDetune);
            const Tone t = analyse(converter, in_rate, out_rate, freq, sp, io);
            if (!t.ok) return q;
            const double level = db(lobe(t, freq) / in_power);
            q.pb_min_db = std::min(q.pb_min_db, level);
            q.pb_max_db = std::max(q.pb_max_db, level);
        }
    }

    // Down: tones from 1.05 to 4 x the lower Nyquist (those below the input Nyquist), whose
    // whole output is alias. Up: tones whose images fall from 1.05 x the lower Nyquist on.
    std::vector<double> tones;
    if (out_rate < in_rate) {
        for (double g : {1.05, 1.1, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}) {
            if (g * lower_nyq < 0.49 * in_rate) tones.push_back(g * kDetune * lower_nyq);
        }
    } else if (out_rate > in_rate) {
        for (double g : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.9, 0.95}) tones.push_back(g * kDetune * lower_nyq);
    }
    for (double freq : tones) {
        const Tone t = analyse(converter, in_rate, out_rate, freq, sp, io);
        if (!t.ok) return q;
        for (double s : spurs(freq, in_rate, out_rate)) {
            if (s < 1.05 * lower_nyq && out_rate > in_rate) continue;
            if (s < w / t.bins_per_hz) continue;  // at DC: leave it
            q.alias_db = std::max(q.alias_db, db(lobe(t, s) / in_power));
        }
    }
    q.ok = true;
    return q;
}

}  // namespace zuhifi
