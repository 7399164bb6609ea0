// Measures what zu::Resampler makes of a stream's timing and prints it as Markdown (the
// tables of docs/cli.md): output length of one second of input against the exact ratio,
// the start-up delay cut, where an impulse at input frame 40 lands, and the phase of a low
// sine against the same sine at the stream's own output rate.
//   zu_measure_timing            all tables
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "zuResample/Resampler.hpp"

namespace {

struct Measure {
    int64_t delay = 0, length = 0;
    double exact = 0, impulse = 0, sine = 0;
};

std::vector<int16_t> convert(const zu::ResamplerConfig &c, const std::vector<int16_t> &in) {
    zu::Resampler rs(c);
    std::vector<int16_t> out;
    for (std::size_t i = 0; i < in.size(); i += 4096) {
        rs.convert(std::span<const int16_t>(in.data() + i, std::min<std::size_t>(4096, in.size() - i)), out);
    }
    rs.finish(out);
    return out;
}

double peak(const std::vector<int16_t> &y, int ch, int64_t hi) {
    const int64_t n = std::min<int64_t>(hi, static_cast<int64_t>(y.size()) / ch);
    int64_t best = 0;
    auto at = [&](int64_t k) { return static_cast<double>(y[static_cast<std::size_t>(k * ch)]); };
    for (int64_t k = 0; k < n; ++k) {
        if (std::abs(at(k)) > std::abs(at(best))) best = k;
    }
    if (best == 0 || best + 1 >= n) return static_cast<double>(best);
    const double a = at(best - 1), b = at(best), c = at(best + 1), den = a - 2 * b + c;
    return static_cast<double>(best) + (den != 0 ? 0.5 * (a - c) / den : 0.0);
}

Measure measure(int in, int out, int q, int inCh, int outCh) {
    const zu::ResamplerConfig c{.inRate = in, .outRate = out, .inChannels = inCh, .outChannels = outCh, .quality = q};
    Measure m;
    const int64_t n = in;
    m.delay = zu::Resampler(c).delay_frames();
    m.exact = static_cast<double>(out);
    std::vector<int16_t> x(static_cast<std::size_t>(n * inCh), 0);
    for (int ch = 0; ch < inCh; ++ch) x[static_cast<std::size_t>(40 * inCh + ch)] = 20000;
    const double ratio = static_cast<double>(out) / in;
    auto y = convert(c, x);
    m.length = static_cast<int64_t>(y.size()) / outCh;
    m.impulse = peak(y, outCh, static_cast<int64_t>(40 * ratio) + 40) - 40 * ratio;
    const double f = 0.02 * std::min(in, out);
    for (int64_t i = 0; i < n; ++i) {
        for (int ch = 0; ch < inCh; ++ch) {
            x[static_cast<std::size_t>(i * inCh + ch)] = static_cast<int16_t>(
                std::lround(10000 * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / in)));
        }
    }
    y = convert(c, x);
    const double per_in = static_cast<double>(m.length) / static_cast<double>(n);
    double sn = 0, cs = 0;
    for (int64_t k = m.length / 5; k < 4 * m.length / 5; ++k) {
        const double w = 2 * std::numbers::pi * f * (static_cast<double>(k) / per_in) / in;
        sn += y[static_cast<std::size_t>(k * outCh)] * std::sin(w);
        cs += y[static_cast<std::size_t>(k * outCh)] * std::cos(w);
    }
    m.sine = -std::atan2(cs, sn) / (2 * std::numbers::pi * f) * per_in * in;
    return m;
}

const char *path_of(int in, int out) {
    const int d = zu::detail::ladder_doublings(in);
    const int rate = in << d;
    if (out == rate) return d ? "doubled, equal" : "equal";
    if (out > rate) return out % rate == 0 ? (d ? "doubled, whole up" : "whole up") : (d ? "doubled, up" : "up");
    return d ? "doubled, down" : "down";
}

}  // namespace

int main() {
    const int pairs[][2] = {{44100, 48000}, {48000, 44100}, {44100, 96000}, {48000, 96000},
                            {96000, 48000}, {22050, 44100}, {22050, 48000}, {11025, 48000},
                            {44100, 16000}, {48000, 8000},  {192000, 8000}, {8000, 48000},
                            {8000, 44100},  {16000, 44100}, {32000, 48000}, {24000, 96000}};
    std::printf("| in -> out Hz | path | q | delay cut | frames for 1 s | vs exact | impulse | low sine |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const auto &p : pairs) {
        for (int q = 0; q < 3; ++q) {
            const Measure m = measure(p[0], p[1], q, 2, 2);
            std::printf("| %d -> %d | %s | %d | %lld | %lld | %+.3f%% | %+.2f | %+.2f |\n", p[0], p[1],
                        path_of(p[0], p[1]), q, static_cast<long long>(m.delay),
                        static_cast<long long>(m.length), 100.0 * (static_cast<double>(m.length) / m.exact - 1),
                        m.impulse, m.sine);
        }
    }
    std::printf("\nLength of one second of stereo input at quality 1, in %% against the exact ratio:\n\n| in \\ out |");
    const std::vector<int> rates = zu::supported_rates();
    for (int r : rates) std::printf(" %d |", r);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < rates.size(); ++i) std::printf("---|");
    std::printf("\n");
    double worst_sine = 0, worst_direct = 0, worst_ladder = 0, worst_ladder_out = 0;
    for (int in : rates) {
        std::printf("| %d |", in);
        for (int out : rates) {
            if (in == out) {
                std::printf(" = |");
                continue;
            }
            for (int q = 0; q < 3; ++q) {
                const Measure m = measure(in, out, q, 2, 2);
                worst_sine = std::max(worst_sine, std::abs(m.sine));
                if (zu::detail::ladder_doublings(in)) {
                    worst_ladder = std::max(worst_ladder, std::abs(m.impulse) * in / out);
                    worst_ladder_out = std::max(worst_ladder_out, std::abs(m.impulse));
                } else {
                    worst_direct = std::max(worst_direct, std::abs(m.impulse));
                }
                if (q == 1) {
                    const double dev = 100.0 * (static_cast<double>(m.length) / m.exact - 1);
                    std::printf(std::abs(dev) < 0.0005 ? " 0 |" : " %+.3f |", dev);
                }
            }
        }
        std::printf("\n");
    }
    std::printf("\nOver all 182 pairs and 3 qualities: low sine within %.2f output frames; impulse at "
                "frame 40 within %.2f output frames of 40 * out / in (direct paths) and within %.2f input "
                "frames, at most %.2f output frames (doubled input rates).\n",
                worst_sine, worst_direct, worst_ladder, worst_ladder_out);
}
