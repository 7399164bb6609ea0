// Measured quality of a few conversion paths stays where it was recorded. The output is
// bit-exact, so these figures move only when the arithmetic changes; each one is held
// to within 0.5 dB of its recorded value. The measurements run on 16-bit stereo (the
// same tone in both channels, channel 0 analysed), fed in 960-frame host chunks, past
// the first 8192 output frames, in the default timing and in continuous timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "support/test_support.h"
#include "tone_analysis.h"

namespace {

constexpr std::size_t kAnalysed = 16384;
constexpr std::size_t kSkipped = 8192;
constexpr std::size_t kChunkBytes = 960 * 2 * 2;
constexpr double kLevelDbfs = -3.0;
constexpr double kToleranceDb = 0.5;
constexpr double kPi = 3.14159265358979323846;

double db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }
double input_power() { return 0.5 * std::pow(10.0, kLevelDbfs / 10.0); }

struct Path {
    int32_t in_rate, out_rate, quality;
    // Recorded figures, dB: THD+N of a 997 Hz tone; lowest and highest level of the
    // tones at 0.05 .. 0.45 of the lower Nyquist; the worst rejection of what is not
    // the tone, for tones between the Nyquists (down) or across the pass band (up).
    double thdn, pass_min, pass_max, rejection;
    int32_t continuous = 0;  // 1: continuous timing, set before the first frame
};

// Channel 0 of a -3 dBFS stereo tone at `freq` Hz converted along the path, or empty.
std::vector<double> convert_tone(const Path &p, double freq) {
    const double needed = static_cast<double>(kAnalysed + kSkipped) * p.in_rate / p.out_rate;
    const auto frames = static_cast<std::size_t>(needed) + 4096;
    const double a = std::pow(10.0, kLevelDbfs / 20.0);
    std::vector<int32_t> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double cycles = std::fmod(freq * static_cast<double>(i) / p.in_rate, 1.0);
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<int32_t>(std::lround(32767.0 * a * std::sin(2.0 * kPi * cycles)));
    }
    zutest::Converter::Settings s;
    s.inRate = p.in_rate;
    s.outRate = p.out_rate;
    s.quality = p.quality;
    zutest::Converter c(s);
    if (p.continuous != 0) c.set(PARAM_CONTINUOUS_TIMING, p.continuous);
    const zutest::StreamResult r =
        zutest::stream(c, zutest::pcm_bytes(samples, 2), {kChunkBytes}, 32768);
    std::vector<double> ch0;
    for (std::size_t i = 0; i + 3 < r.output.size(); i += 4) {
        const auto v = static_cast<int16_t>(r.output[i] | (r.output[i + 1] << 8));
        ch0.push_back(v / 32768.0);
    }
    if (!r.guard_ok || ch0.size() < kSkipped + kAnalysed) return {};
    return std::vector<double>(ch0.begin() + kSkipped, ch0.begin() + kSkipped + kAnalysed);
}

struct Tone {
    double tone = 0;   // power of the tone's main lobe (0 above the output Nyquist)
    double other = 0;  // power of everything else but DC
};

Tone measure_tone(const Path &p, double freq) {
    const std::vector<double> y = convert_tone(p, freq);
    if (y.empty()) return {-1, -1};
    const zuqtest::ToneAnalysis a(y.data(), y.size());
    Tone t;
    if (freq < 0.5 * p.out_rate) {
        const double bin = freq / p.out_rate * static_cast<double>(kAnalysed);
        t.tone = a.tone_power(bin, 4 + static_cast<std::size_t>(0.01 * bin));
    }
    t.other = std::max(a.total_power() - t.tone, 0.0);
    return t;
}

void PrintTo(const Path &p, std::ostream *os) {
    *os << p.in_rate << " Hz to " << p.out_rate << " Hz, quality " << p.quality
        << (p.continuous != 0 ? ", continuous timing" : "");
}

class QualityRegression : public testing::TestWithParam<Path> {};

TEST_P(QualityRegression, FiguresStayAsRecorded) {
    const Path &p = GetParam();
    const double lower_nyq = 0.5 * std::min(p.in_rate, p.out_rate);
    const double upper_nyq = 0.5 * std::max(p.in_rate, p.out_rate);
    const bool down = p.out_rate < p.in_rate;

    const Tone thd = measure_tone(p, 997.0);
    ASSERT_GT(thd.tone, 0) << "no output, or a guard byte was overwritten";
    const double thdn = db(thd.other / thd.tone);

    double pass_min = 1e9, pass_max = -1e9;
    for (int k = 1; k <= 9; ++k) {
        const Tone t = measure_tone(p, 0.05 * k * lower_nyq);
        ASSERT_GT(t.tone, 0);
        pass_min = std::min(pass_min, db(t.tone / input_power()));
        pass_max = std::max(pass_max, db(t.tone / input_power()));
    }

    double rejection = 1e9;
    for (int k = 1; k <= 9; k += 2) {
        const double freq = down ? lower_nyq + (upper_nyq - lower_nyq) * 0.1 * k
                                 : lower_nyq * 0.1 * k;
        const Tone t = measure_tone(p, freq);
        ASSERT_GE(t.other, 0);
        rejection = std::min(rejection, down ? db(input_power() / t.other)
                                             : db(t.tone / t.other));
    }

    std::printf("    measured {%d, %d, %d, %.2f, %.2f, %.2f, %.2f, %d}\n", p.in_rate, p.out_rate,
                p.quality, thdn, pass_min, pass_max, rejection, p.continuous);
    EXPECT_NEAR(thdn, p.thdn, kToleranceDb);
    EXPECT_NEAR(pass_min, p.pass_min, kToleranceDb);
    EXPECT_NEAR(pass_max, p.pass_max, kToleranceDb);
    EXPECT_NEAR(rejection, p.rejection, kToleranceDb);
}

// Recorded with this program (it prints what it measures).
const Path kPaths[] = {
    {44100, 48000, 0, -37.33, -1.56, -0.02, 2.37},
    {44100, 48000, 1, -37.34, -0.45, -0.00, 3.07},
    {48000, 44100, 1, -28.27, -0.61, 0.04, 3.28},
    {96000, 48000, 1, -85.43, -0.01, 0.01, 17.31},
    {8000, 48000, 1, -31.49, -0.01, -0.01, 20.31},
    {48000, 8000, 2, -77.88, -0.01, -0.00, 56.94},
    {48000, 96000, 2, -82.61, -0.34, 0.01, 48.93},
    // Continuous timing.
    {44100, 48000, 1, -84.05, -0.37, -0.00, 4.11, 1},
    {48000, 44100, 1, -89.23, -0.23, 0.04, 6.28, 1},
    {22050, 48000, 1, -70.94, -0.37, -0.00, 4.11, 1},
    {8000, 44100, 1, -87.16, 0.01, 0.03, 58.49, 1},
};

INSTANTIATE_TEST_SUITE_P(Paths, QualityRegression, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path> &param_info) {
                             return std::to_string(param_info.param.in_rate) + "_to_" +
                                    std::to_string(param_info.param.out_rate) + "_q" +
                                    std::to_string(param_info.param.quality) +
                                    (param_info.param.continuous != 0 ? "_cont" : "");
                         });

}  // namespace
