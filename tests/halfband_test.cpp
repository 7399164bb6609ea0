// Half-band doubling (zuUpsampleBy2) and halving (zuDownsampleBy2).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "zuResample/zuResample.h"

namespace {

constexpr int16_t kGuard = 0x5A5A;
constexpr std::size_t kGuardSamples = 32;

using Words = std::array<int32_t, 8>;
Words words(const HalfbandState &s) {
    Words w{};
    std::copy(std::begin(s.w), std::end(s.w), w.begin());
    return w;
}

bool guard_intact(const std::vector<int16_t> &buf, std::size_t from) {
    return std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(from), buf.end(),
                       [](int16_t v) { return v == kGuard; });
}

// One call of the doubler on in (at most 32767 samples), output checked for overruns.
std::vector<int16_t> up(const std::vector<int16_t> &in, HalfbandState &s) {
    std::vector<int16_t> out(2 * in.size() + kGuardSamples, kGuard);
    zuUpsampleBy2(in.data(), static_cast<int16_t>(in.size()), out.data(), &s);
    EXPECT_TRUE(guard_intact(out, 2 * in.size()));
    out.resize(2 * in.size());
    return out;
}

// One call of the halver on in, output checked for overruns and the returned end.
std::vector<int16_t> down(const std::vector<int16_t> &in, HalfbandState &s) {
    const std::size_t pairs = in.size() / 2;
    std::vector<int16_t> out(pairs + kGuardSamples, kGuard);
    const int16_t *end =
        zuDownsampleBy2(in.data(), static_cast<int32_t>(in.size()), out.data(), &s);
    EXPECT_EQ(end, in.data() + 2 * pairs);
    EXPECT_TRUE(guard_intact(out, pairs));
    out.resize(pairs);
    return out;
}

std::vector<int16_t> random_samples(std::size_t n, int amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-amplitude - 1, amplitude);
    std::vector<int16_t> v(n);
    for (auto &x : v) x = static_cast<int16_t>(std::clamp(dist(rng), -32768, 32767));
    return v;
}

// ---- Double-precision model of the filter at the higher rate -------------------------
// H(z) = 1/2 (A(z^2) + z^-1 B(z^2)), A and B cascades of three all-pass sections
// (c + z^-2) / (1 + c z^-2), each run in direct form y[n] = c x[n] + x[n-2] - c y[n-2].
constexpr double kA[3] = {3284 / 65536.0, 24441 / 65536.0, 49528 / 65536.0};
constexpr double kB[3] = {12199 / 65536.0, 37471 / 65536.0, 60255 / 65536.0};

std::vector<double> allpass_z2(std::vector<double> y, const double (&c)[3]) {
    for (double ck : c) {
        const std::vector<double> x = y;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double x2 = n >= 2 ? x[n - 2] : 0.0, y2 = n >= 2 ? y[n - 2] : 0.0;
            y[n] = ck * x[n] + x2 - ck * y2;
        }
    }
    return y;
}

std::vector<double> halfband_model(const std::vector<double> &v) {
    const std::vector<double> a = allpass_z2(v, kA), b = allpass_z2(v, kB);
    std::vector<double> h(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) h[k] = 0.5 * (a[k] + (k >= 1 ? b[k - 1] : 0.0));
    return h;
}

// The doubler is 2 H on the input with a zero after every sample.
std::vector<double> up_model(const std::vector<int16_t> &x) {
    std::vector<double> v(2 * x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) v[2 * n] = x[n];
    std::vector<double> h = halfband_model(v);
    for (double &y : h) y *= 2.0;
    return h;
}

// The halver keeps the odd-numbered samples of H on the input.
std::vector<double> down_model(const std::vector<int16_t> &x) {
    std::vector<double> v(x.begin(), x.end());
    const std::vector<double> h = halfband_model(v);
    std::vector<double> out(x.size() / 2);
    for (std::size_t m = 0; m < out.size(); ++m) out[m] = h[2 * m + 1];
    return out;
}

double saturated(double y) { return std::clamp(y, -32768.0, 32767.0); }

// Largest |fixed - model| over the samples, the model clamped to the int16 range.
double max_error(const std::vector<int16_t> &got, const std::vector<double> &model) {
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - saturated(model[i])));
    return worst;
}

}  // namespace

// ---- Known responses ------------------------------------------------------------------

TEST(HalfbandUp, ImpulseResponseAndState) {
    HalfbandState s{};
    const std::vector<int16_t> first = up({1000, 0, 0, 0}, s);
    EXPECT_EQ(first, (std::vector<int16_t>{14, 98, 322, 639, 795, 527, -46, -406}));
    EXPECT_EQ(words(s), (Words{0, 2564, -364915, -46999, 0, 34251, -442755, -416155}));
    // The result is the new last word of the first branch.
    HalfbandState again{};
    const int16_t impulse[4] = {1000, 0, 0, 0};
    int16_t out[8];
    EXPECT_EQ(zuUpsampleBy2(impulse, 4, out, &again), -46999);

    EXPECT_EQ(up({0, 0, 0, 0}, s),
              (std::vector<int16_t>{-219, 196, 263, -54, -235, -27, 191, 70}));
}

TEST(HalfbandDown, ImpulseResponses) {
    struct Case {
        int leading_zeros;
        std::vector<int16_t> want;
    };
    const Case cases[] = {
        {0, {49, 320, 263, -203, 98, -27, -14, 35}},
        {1, {7, 161, 397, -23, -110, 131, -118, 96}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "impulse at " << c.leading_zeros);
        std::vector<int16_t> in(16, 0);
        in[static_cast<std::size_t>(c.leading_zeros)] = 1000;
        HalfbandState s{};
        EXPECT_EQ(down(in, s), c.want);
    }
}

// Words 0 and 4 hold the last even and odd inputs scaled by 1024, words 1 and 5 the first
// sections' outputs, each a product rounded toward minus infinity.
TEST(HalfbandDown, StateLayout) {
    HalfbandState s{};
    down({123, -456}, s);
    EXPECT_EQ(s.w[0], 123 * 1024);
    EXPECT_EQ(s.w[4], -456 * 1024);
    EXPECT_EQ(s.w[1], static_cast<int32_t>(std::floor(123 * 1024 * kB[0])));
    EXPECT_EQ(s.w[5], static_cast<int32_t>(std::floor(-456 * 1024 * kA[0])));
}

TEST(Halfband, ConstantSettlesToItself) {
    HalfbandState su{}, sd{};
    const std::vector<int16_t> in(800, 10000);
    const std::vector<int16_t> u = up({in.begin(), in.begin() + 400}, su);
    const std::vector<int16_t> d = down(in, sd);
    EXPECT_TRUE(std::all_of(u.begin() + 400, u.end(), [](int16_t v) { return v == 10000; }));
    EXPECT_TRUE(std::all_of(d.begin() + 200, d.end(), [](int16_t v) { return v == 10000; }));
}

// ---- Calls that do nothing, odd counts ------------------------------------------------

TEST(Halfband, EmptyCallsChangeNothing) {
    HalfbandState s{};
    up(random_samples(100, 20000, 7), s);
    const Words before = words(s);
    const std::vector<int16_t> in(4, 1234);
    for (int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        SCOPED_TRACE(testing::Message() << "up count " << count);
        std::vector<int16_t> out(kGuardSamples, kGuard);
        EXPECT_EQ(zuUpsampleBy2(in.data(), count, out.data(), &s), before[3]);
        EXPECT_EQ(words(s), before);
        EXPECT_TRUE(guard_intact(out, 0));
    }
    for (int32_t count : {1, 0, -3, INT32_MIN}) {
        SCOPED_TRACE(testing::Message() << "down count " << count);
        std::vector<int16_t> out(kGuardSamples, kGuard);
        EXPECT_EQ(zuDownsampleBy2(in.data(), count, out.data(), &s), in.data());
        EXPECT_EQ(words(s), before);
        EXPECT_TRUE(guard_intact(out, 0));
    }
}

TEST(HalfbandDown, OddCountLeavesTheLastSample) {
    const std::vector<int16_t> in = {3000, -2000, 32767};
    HalfbandState odd{}, even{};
    std::vector<int16_t> out(1 + kGuardSamples, kGuard);
    EXPECT_EQ(zuDownsampleBy2(in.data(), 3, out.data(), &odd), in.data() + 2);
    EXPECT_TRUE(guard_intact(out, 1));
    EXPECT_EQ(out[0], down({3000, -2000}, even)[0]);
    EXPECT_EQ(words(odd), words(even));
}

// ---- Streams --------------------------------------------------------------------------

TEST(Halfband, SplitCallsMatchOneCall) {
    const uint32_t seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::vector<int16_t> in = random_samples(30000, 32767, seed);
    std::mt19937 rng(seed ^ 0x9E3779B9u);
    std::uniform_int_distribution<int> random_len(1, 2048);
    const int fixed_lens[] = {1, 7, 255, 256, 257, 2048};

    HalfbandState whole_up{};
    const std::vector<int16_t> want_up = up(in, whole_up);
    HalfbandState whole_down{};
    const std::vector<int16_t> want_down = down(in, whole_down);

    HalfbandState su{};
    std::vector<int16_t> got_up;
    for (std::size_t pos = 0, i = 0; pos < in.size(); ++i) {
        const std::size_t len = std::min<std::size_t>(
            in.size() - pos, static_cast<std::size_t>(i < 6 ? fixed_lens[i] : random_len(rng)));
        const std::vector<int16_t> part = up({in.begin() + static_cast<std::ptrdiff_t>(pos),
                                              in.begin() + static_cast<std::ptrdiff_t>(pos + len)},
                                             su);
        got_up.insert(got_up.end(), part.begin(), part.end());
        pos += len;
    }
    EXPECT_EQ(got_up, want_up);
    EXPECT_EQ(words(su), words(whole_up));

    // Odd lengths too: the next call starts where the returned pointer says.
    HalfbandState sd{};
    std::vector<int16_t> got_down(in.size() / 2 + kGuardSamples, kGuard);
    const int16_t *next = in.data();
    const int16_t *const end = in.data() + in.size();
    std::size_t written = 0;
    for (std::size_t i = 0; end - next >= 2; ++i) {
        const int32_t len = static_cast<int32_t>(std::min<std::ptrdiff_t>(
            end - next, i < 6 ? fixed_lens[i] : random_len(rng)));
        const int16_t *after = zuDownsampleBy2(next, len, got_down.data() + written, &sd);
        ASSERT_EQ(after - next, len / 2 * 2);
        written += static_cast<std::size_t>(len / 2);
        next = after;
    }
    EXPECT_TRUE(guard_intact(got_down, written));
    got_down.resize(written);
    EXPECT_EQ(got_down, want_down);
    EXPECT_EQ(words(sd), words(whole_down));
}

// ---- Against the double-precision model ----------------------------------------------

TEST(Halfband, MatchesDoubleModel) {
    const uint32_t seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::vector<int16_t> in = random_samples(8192, 16000, seed);
    HalfbandState su{}, sd{};
    const double err_up = max_error(up(in, su), up_model(in));
    const double err_down = max_error(down(in, sd), down_model(in));
    std::printf("largest difference from the model: up %.3f, down %.3f LSB\n", err_up, err_down);
    EXPECT_LT(err_up, 1.0);
    EXPECT_LT(err_down, 1.0);
}

// Long runs of both full-scale values overshoot: the outputs clamp to the model's
// saturated value and no state word reaches 2^29 in magnitude.
TEST(Halfband, FullScaleSquareClampsWithoutStateOverflow) {
    std::vector<int16_t> in(300, 0);
    bool high = false;
    for (int run : {600, 600, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 32, 64,
                    400, 1, 400}) {
        in.insert(in.end(), static_cast<std::size_t>(run), high ? int16_t{32767} : int16_t{-32768});
        high = !high;
    }
    if (in.size() % 2) in.push_back(0);

    struct Direction {
        const char *name;
        bool doubling;
    };
    for (const Direction d : {Direction{"up", true}, Direction{"down", false}}) {
        SCOPED_TRACE(d.name);
        HalfbandState s{};
        std::vector<int16_t> got;
        int32_t largest = 0;
        const std::size_t step = d.doubling ? 1 : 2;
        for (std::size_t pos = 0; pos < in.size(); pos += step) {
            const std::vector<int16_t> part(in.begin() + static_cast<std::ptrdiff_t>(pos),
                                            in.begin() + static_cast<std::ptrdiff_t>(pos + step));
            const std::vector<int16_t> out = d.doubling ? up(part, s) : down(part, s);
            got.insert(got.end(), out.begin(), out.end());
            for (int32_t w : s.w) largest = std::max(largest, std::abs(w));
        }
        const std::vector<double> model = d.doubling ? up_model(in) : down_model(in);
        int clamped = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::abs(model[i]) > 32767.5) ++clamped;
        std::printf("%s: largest state word %d, %d clamped outputs\n", d.name, largest, clamped);
        EXPECT_LT(largest, 1 << 29);
        EXPECT_GT(clamped, 0);
        EXPECT_LT(max_error(got, model), 1.0);
    }
}

// Sines through the fixed-point filters: unity gain in the pass band and more than 60 dB
// of suppression from 0.28 to 0.5 of the higher rate.
namespace {

constexpr std::size_t kWindow = 8192;  // analysis samples at the rate measured
constexpr std::size_t kSettle = 4096;  // input samples before the window
constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> sine(std::size_t n, double cycles_per_sample, double amplitude) {
    std::vector<int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * kPi * cycles_per_sample * double(i) + 0.3)));
    return v;
}

// Amplitude of the component at bin k of a window of kWindow samples from first on.
double amplitude_at(const std::vector<int16_t> &y, std::size_t first, std::size_t k) {
    double re = 0, im = 0;
    for (std::size_t n = 0; n < kWindow; ++n) {
        const double ph = 2 * kPi * double(k) * double(n) / double(kWindow);
        re += y[first + n] * std::cos(ph);
        im -= y[first + n] * std::sin(ph);
    }
    return 2.0 * std::hypot(re, im) / double(kWindow);
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace

TEST(Halfband, FrequencyResponse) {
    constexpr double kAmp = 30000.0;
    // Doubling a sine at output bin k leaves an image at bin kWindow / 2 - k: with k at
    // most 0.22 of the output rate the image lies in the stop band.
    for (double f : {0.01, 0.05, 0.1, 0.15, 0.2, 0.21, 0.22}) {
        const auto k = static_cast<std::size_t>(std::lround(f * kWindow));
        const std::vector<int16_t> in =
            sine(kSettle + kWindow / 2, 2.0 * double(k) / double(kWindow), kAmp);
        HalfbandState s{};
        const std::vector<int16_t> y = up(in, s);
        const double wanted = amplitude_at(y, 2 * kSettle, k);
        const double image = amplitude_at(y, 2 * kSettle, kWindow / 2 - k);
        std::printf("up   %.4f: gain %+.5f dB, image at %.4f %.1f dB\n", double(k) / kWindow,
                    db(wanted / kAmp), 0.5 - double(k) / kWindow, db(image / wanted));
        EXPECT_NEAR(db(wanted / kAmp), 0.0, 0.01) << f;
        EXPECT_LT(db(image / wanted), -60.0) << f;
    }
    // Halving a sine in the stop band leaves only its suppressed alias: measure the whole
    // output (rounding noise included) against the input amplitude.
    for (double f : {0.28, 0.285, 0.29, 0.3, 0.33, 0.36, 0.4, 0.45, 0.49}) {
        const std::vector<int16_t> in = sine(2 * (kSettle + kWindow), f, kAmp);
        HalfbandState s{};
        const std::vector<int16_t> y = down(in, s);
        double power = 0;
        for (std::size_t n = kSettle; n < kSettle + kWindow; ++n) power += double(y[n]) * y[n];
        const double rms = std::sqrt(power / kWindow);
        std::printf("down %.4f: %.1f dB\n", f, db(rms * std::sqrt(2.0) / kAmp));
        EXPECT_LT(db(rms * std::sqrt(2.0) / kAmp), -60.0) << f;
    }
    // Pass band of the halver: a low sine keeps its amplitude.
    for (double f : {0.02, 0.1, 0.2}) {
        const auto k = static_cast<std::size_t>(std::lround(f * kWindow));
        const std::vector<int16_t> in =
            sine(2 * (kSettle + kWindow), double(k) / double(2 * kWindow), kAmp);
        HalfbandState s{};
        const std::vector<int16_t> y = down(in, s);
        EXPECT_NEAR(db(amplitude_at(y, kSettle, k) / kAmp), 0.0, 0.01) << f;
    }
}
