// Measures what zu::Resampler makes of a stream's timing and prints it as Markdown (the
// tables of docs/cli.md).
//   zu_measure_timing            continuous timing (the default): delay cut, length of one
//                                second, where impulses and low pulses land at the start,
//                                inside and at the end of a stream, phase of a low sine
//   zu_measure_timing compat     block-relative timing: delay cut, length of one second
//                                against the exact ratio, an impulse at input frame 40,
//                                a low sine against the stream's own output rate
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "pipeline/ladder.h"
#include "zuResample/Resampler.hpp"

namespace {

// A fresh converter per call keeps one measurement's state out of the next. The 4096 samples of a
// block are 2048 whole stereo frames, and finish() after the last block brings out the tail still
// held inside, without which the length and the pulses near the end would be measured wrong.
std::vector<int16_t> convert(const zu::ResamplerConfig &c, const std::vector<int16_t> &in) {
    zu::Resampler rs(c);
    std::vector<int16_t> out;
    for (std::size_t i = 0; i < in.size(); i += 4096) {
        rs.convert(std::span<const int16_t>(in.data() + i, std::min<std::size_t>(4096, in.size() - i)), out);
    }
    rs.finish(out);
    return out;
}

// Largest |sample| of channel 0 in [lo, hi), refined by a parabola.
double peak(const std::vector<int16_t> &y, int ch, int64_t lo, int64_t hi) {
    // Positions count frames, not samples: y is interleaved, so frame k of channel 0 sits at k *
    // ch. The window is cut to the stream, which lets callers pass a lo below 0 or a hi past the
    // end.
    const int64_t n = static_cast<int64_t>(y.size()) / ch;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, n);
    int64_t best = lo;
    auto at = [&](int64_t k) { return static_cast<double>(y[static_cast<std::size_t>(k * ch)]); };
    for (int64_t k = lo; k < hi; ++k) {
        // Strictly greater, so the first of two equal tops wins; the test for a flat top below
        // relies on this and looks at the following frame alone.
        if (std::abs(at(k)) > std::abs(at(best))) best = k;
    }
    if (best + 1 < n && at(best + 1) == at(best)) return static_cast<double>(best) + 0.5;  // a flat top of two
    // The parabola needs a neighbour on both sides; at the first or last frame of the stream the
    // whole-frame position is returned.
    if (best == 0 || best + 1 >= n) return static_cast<double>(best);
    const double a = at(best - 1), b = at(best), c = at(best + 1), den = a - 2 * b + c;
    // Vertex of the parabola through three samples. With a = 50, b = 100, c = 70, den is -80 and
    // the shift 0.5 * -20 / -80 = +0.125, towards the larger neighbour; a negative peak gives the
    // same, as both signs flip. The clamp matters when the window's edge cuts a slope and best is
    // no true top.
    return static_cast<double>(best) + (den != 0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0.0);
}

// The centre of mass of channel 0 in [lo, hi).
double centroid(const std::vector<int16_t> &y, int ch, int64_t lo, int64_t hi) {
    // Samples weigh in with their sign, so ripple below zero counts against the mass. Dividing by
    // the mass makes the result independent of gain: values 1 and 3 at frames 10 and 11 give 43 /
    // 4 = 10.75. A window whose mass is zero gives -1.
    double mass = 0, moment = 0;
    for (int64_t k = std::max<int64_t>(lo, 0); k < std::min<int64_t>(hi, static_cast<int64_t>(y.size()) / ch); ++k) {
        const double v = y[static_cast<std::size_t>(k * ch)];
        mass += v;
        moment += v * static_cast<double>(k);
    }
    return mass != 0 ? moment / mass : -1;
}

// Phase of a sine at 2% of the lower rate against the same sine at per_in output frames
// per input frame, in output frames; positive is late.
double sine_delay(const zu::ResamplerConfig &c, int64_t n, double per_in) {
    // Taking the lower of the two rates keeps the tone far below both Nyquist limits. Its period
    // is 50 frames at that rate, and the phase wraps at half a period, so when converting down a
    // delay of 25 output frames or more would be misread.
    const double f = 0.02 * std::min(c.inRate, c.outRate);
    std::vector<int16_t> x(static_cast<std::size_t>(2 * n));
    for (int64_t i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(2 * i)] = x[static_cast<std::size_t>(2 * i + 1)] = static_cast<int16_t>(
            std::lround(10000 * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / c.inRate)));
    }
    const auto y = convert(c, x);
    const auto len = static_cast<int64_t>(y.size()) / 2;
    double sn = 0, cs = 0;
    // Correlates the middle three fifths of the output with a sine and a cosine; the outer fifths
    // are left out so that the start and end of the stream do not disturb the phase. Output frame
    // k is compared at input time k / per_in.
    for (int64_t k = len / 5; k < 4 * len / 5; ++k) {
        const double w = 2 * std::numbers::pi * f * (static_cast<double>(k) / per_in) / c.inRate;
        sn += y[static_cast<std::size_t>(2 * k)] * std::sin(w);
        cs += y[static_cast<std::size_t>(2 * k)] * std::cos(w);
    }
    // For an output sin(w - p), sn goes with cos(p) and cs with -sin(p), so atan2 gives -p and the
    // minus makes late positive. Dividing by 2 pi f turns p into seconds, inRate into input frames
    // and per_in into output frames.
    return -std::atan2(cs, sn) / (2 * std::numbers::pi * f) * per_in * c.inRate;
}

const char *path_of(int in, int out) {
    // The comparison is with the input rate after its doublings, not with the rate as given: if
    // 22050 is doubled once, an output of 44100 is "doubled, equal" rather than a step up.
    const int d = zu::ladder::doublings(in);
    const int rate = in << d;
    if (out == rate) return d ? "doubled, equal" : "equal";
    if (out > rate) return out % rate == 0 ? (d ? "doubled, whole up" : "whole up") : (d ? "doubled, up" : "up");
    return d ? "doubled, down" : "down";
}

// Input rate first, output rate second. Both modes print these 18 pairs at qualities 0 to 2, 54
// rows per table.
constexpr int kPairs[][2] = {{44100, 48000}, {48000, 44100}, {44100, 96000}, {48000, 96000},
                             {96000, 48000}, {22050, 44100}, {22050, 48000}, {11025, 48000},
                             {44100, 16000}, {48000, 8000},  {192000, 8000}, {8000, 48000},
                             {8000, 44100},  {16000, 44100}, {32000, 48000}, {24000, 96000},
                             {8000, 192000}, {24000, 8000}};

// ---- Continuous timing --------------------------------------------------------------

struct Landing {
    double impulse = 0, pulse = 0;  // signed error of largest size over the places
};

// Impulses (spread 0) or Gaussian pulses (sigma of spread / 4 input frames) at the start,
// inside and at the end of a stream of n frames: the signed error of largest size, in
// output frames: impulses by their peak (the search reaches an input frame further for
// the late top of the band), pulses by their centre of mass.
double landing(const zu::ResamplerConfig &c, int64_t n, int64_t spread) {
    const double ratio = static_cast<double>(c.outRate) / c.inRate;
    // Expected output length, rounded to nearest. It bounds the last usable place: for 48000 to
    // 8000 and n = 3000, len is 500 and the last output frame, 499, matches input frame 2994; an
    // impulse at 2999 would land past the end. The other bound, n - 1 - spread, keeps the pulse's
    // right half inside the input.
    const auto len = static_cast<int64_t>(std::floor(static_cast<double>(n) * ratio + 0.5));
    const int64_t last =
        std::min<int64_t>(n - 1 - spread, static_cast<int64_t>(std::floor(static_cast<double>(len - 1) / ratio)));
    // The first place is spread, so that the left half of a pulse fits from frame 0. Neighbouring
    // places are tried in pairs because, at a fractional ratio, they fall differently between
    // output frames.
    const int64_t at[] = {spread, spread + 1, spread + 40, n / 2, n / 2 + 1, last - 1, last};
    double worst = 0;
    for (int64_t t : at) {
        std::vector<int16_t> x(static_cast<std::size_t>(2 * n), 0);
        for (int64_t k = t - spread; k <= t + spread; ++k) {
            // Scaled so that the edge of the pulse is 4 sigma out, where 20000 * exp(-8) rounds to
            // 7 and the cut is negligible. A spread of 0 leaves u at 0 and so a single frame of
            // 20000.
            const double u = spread > 0 ? static_cast<double>(4 * (k - t)) / static_cast<double>(spread) : 0.0;
            x[static_cast<std::size_t>(2 * k)] = x[static_cast<std::size_t>(2 * k + 1)] =
                static_cast<int16_t>(std::lround(20000 * std::exp(-0.5 * u * u)));
        }
        const auto y = convert(c, x);
        const double want = static_cast<double>(t) * ratio;
        // The pulse's half width in output frames plus 4 of margin. It must cover the whole pulse,
        // since a centre of mass taken over part of it would be pulled to one side.
        const auto reach = static_cast<int64_t>(static_cast<double>(spread) * ratio) + 4;
        const auto lo = static_cast<int64_t>(want) - reach;
        const double e = (spread > 0 ? centroid(y, 2, lo, lo + 2 * reach + 1)
                                     : peak(y, 2, lo - 2, static_cast<int64_t>(want + ratio) + 8)) -
                         want;
        // Compared by size but stored with its sign, so the table still tells early from late.
        if (std::abs(e) > std::abs(worst)) worst = e;
    }
    return worst;
}

void continuous_tables() {
    std::printf("| in -> out Hz | path | q | delay cut | frames for 1 s | impulse | low pulse | low sine |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const auto &p : kPairs) {
        for (int q = 0; q < 3; ++q) {
            const zu::ResamplerConfig c{.inRate = p[0], .outRate = p[1], .quality = q};
            const zu::Resampler rs(c);
            const int64_t n = 3000;
            const double per_in = static_cast<double>(p[1]) / p[0];
            // The length column converts one second of stereo silence, p[0] frames. The low pulse
            // has a spread of 24, a sigma of 6 input frames.
            std::printf("| %d -> %d | %s | %d | %lld | %lld | %+.2f | %+.2f | %+.2f |\n", p[0], p[1],
                        path_of(p[0], p[1]), q, static_cast<long long>(rs.delay_frames()),
                        static_cast<long long>(convert(c, std::vector<int16_t>(static_cast<std::size_t>(2 * p[0]))).size() / 2),
                        landing(c, n, 0), landing(c, n, 24), sine_delay(c, 8192, per_in));
        }
    }
    // A second sweep over the supported rates, equal pairs included, keeps the worst sizes without
    // sign. Doubled input rates are tallied apart, and low pulses are measured for them alone.
    double direct = 0, ladder_pulse = 0, ladder_impulse = 0, sine = 0;
    for (int in : zu::supported_rates()) {
        for (int out : zu::supported_rates()) {
            for (int q = 0; q < 3; ++q) {
                const zu::ResamplerConfig c{.inRate = in, .outRate = out, .quality = q};
                const int64_t n = 2000;
                const double impulse = std::abs(landing(c, n, 0));
                if (zu::ladder::doublings(in)) {
                    ladder_pulse = std::max(ladder_pulse, std::abs(landing(c, n, 24)));
                    ladder_impulse = std::max(ladder_impulse, impulse);
                } else {
                    direct = std::max(direct, impulse);
                }
                if (q == 1) sine = std::max(sine, std::abs(sine_delay(c, 8192, static_cast<double>(out) / in)));
            }
        }
    }
    // The count of pairs is fixed text, 14 * 14, while the loops follow supported_rates(): a
    // change to that list needs a change here, and likewise to the 182 (14 * 13) of the compat
    // summary.
    std::printf("\nOver all 196 pairs and 3 qualities (impulses and pulses at 7 places each, low sine at "
                "quality 1): impulses within %.2f output frames on direct paths; on doubled input rates "
                "low pulses within %.2f output frames, impulses within %.2f output frames; low sine "
                "within %.2f output frames.\n",
                direct, ladder_pulse, ladder_impulse, sine);
}

// ---- Block-relative timing ----------------------------------------------------------

struct Measure {
    int64_t delay = 0, length = 0;
    double impulse = 0, sine = 0;
};

Measure measure_compat(int in, int out, int q) {
    const zu::ResamplerConfig c{.inRate = in, .outRate = out, .quality = q, .timing = zu::Timing::compat};
    Measure m;
    const int64_t n = in;
    m.delay = zu::Resampler(c).delay_frames();
    std::vector<int16_t> x(static_cast<std::size_t>(2 * n), 0);
    // Interleaved stereo: samples 80 and 81 are both channels of frame 40.
    x[80] = x[81] = 20000;
    const double ratio = static_cast<double>(out) / in;
    const auto y = convert(c, x);
    m.length = static_cast<int64_t>(y.size()) / 2;
    m.impulse = peak(y, 2, 0, static_cast<int64_t>(40 * ratio) + 40) - 40 * ratio;
    // Uses the ratio the stream really came out at, length / n, not out / in. Otherwise a length
    // that differs from the exact one would build up over the second and be read as delay.
    m.sine = sine_delay(c, n, static_cast<double>(m.length) / static_cast<double>(n));
    return m;
}

void compat_tables() {
    std::printf("| in -> out Hz | path | q | delay cut | frames for 1 s | vs exact | impulse | low sine |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const auto &p : kPairs) {
        for (int q = 0; q < 3; ++q) {
            const Measure m = measure_compat(p[0], p[1], q);
            // The deviation is relative to the output rate, the exact length of one second: 47952
            // frames at 48000 would print as -0.100%.
            std::printf("| %d -> %d | %s | %d | %lld | %lld | %+.3f%% | %+.2f | %+.2f |\n", p[0], p[1],
                        path_of(p[0], p[1]), q, static_cast<long long>(m.delay),
                        static_cast<long long>(m.length), 100.0 * (static_cast<double>(m.length) / p[1] - 1),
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
            // Equal rates are skipped before measuring, so they do not enter the worst values
            // either.
            if (in == out) {
                std::printf(" = |");
                continue;
            }
            for (int q = 0; q < 3; ++q) {
                const Measure m = measure_compat(in, out, q);
                worst_sine = std::max(worst_sine, std::abs(m.sine));
                if (zu::ladder::doublings(in)) {
                    // Back to input frames: 6 output frames of error from 8000 to 48000 are 1
                    // input frame.
                    worst_ladder = std::max(worst_ladder, std::abs(m.impulse) * in / out);
                    worst_ladder_out = std::max(worst_ladder_out, std::abs(m.impulse));
                } else {
                    worst_direct = std::max(worst_direct, std::abs(m.impulse));
                }
                // The three qualities all feed the worst values, but a cell of the matrix shows
                // quality 1 alone.
                if (q == 1) {
                    const double dev = 100.0 * (static_cast<double>(m.length) / out - 1);
                    // Below 0.0005 the three decimals would show a signed zero, so a plain 0 is
                    // printed; that format takes no value and printf ignores the extra argument.
                    // At 192000 a single frame is 0.00052% and still shows.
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

}  // namespace

int main(int argc, char **argv) {
    // Any other argument, or none, gives the continuous tables without an error.
    if (argc > 1 && std::strcmp(argv[1], "compat") == 0) {
        compat_tables();
    } else {
        continuous_tables();
    }
}
