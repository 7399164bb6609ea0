// The high-fidelity engine: against a double-precision model of the same filter, stream
// cutting, the kernels against each other, configuration over the rate pairs, the room
// check and failed allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

#include "rate/hifi/coefficients.h"
#include "rate/hifi/halfband.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"
#include "rate/hifi/prototype.h"
#include "simd/cpu.h"
#include "support/test_support.h"

namespace {

// The features of each vector level a kernel is compared at (the widest this processor has
// last): SSE4.1, AVX2 and all of them (AVX-512, or NEON).
constexpr uint32_t kVectorLevels[] = {zu::simd::kSse2 | zu::simd::kSse41,
                                      zu::simd::kSse2 | zu::simd::kSse41 | zu::simd::kAvx2, ~0u};

using zu::hifi::Engine;
using zu::hifi::Settings;
using zu::hifi::Status;

const int32_t kTableRates[14] = {192000, 176400, 96000, 88200, 64000, 48000, 44100,
                                 32000,  24000,  22050, 16000, 12000, 11025, 8000};

// The engine's filter in double precision, straight from its definition: a Kaiser sinc
// (cut-off 0.965 of the lower Nyquist, 96 lower-rate periods of support, beta 11.8) at the
// exact instants (n - delay) * in / out, or the frames themselves at equal rates. The
// engine's own error is what it differs by before its one rounding.
class Model {
public:
    Model(int32_t in_rate, int32_t out_rate, int32_t delay)
        : in_(in_rate), out_(out_rate), delay_(delay),
          scale_(std::min(1.0, static_cast<double>(out_rate) / in_rate)) {}

    static constexpr double kCutoff = 0.965;
    static constexpr double kBeta = 11.8;

    static double exact_prototype(double u) {
        const double x = u / 48.0;
        if (std::fabs(x) >= 1.0) return 0.0;
        const double w = std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - x * x)) /
                         std::cyl_bessel_i(0.0, kBeta);
        const double a = M_PI * kCutoff * u;
        return kCutoff * (a == 0.0 ? 1.0 : std::sin(a) / a) * w;
    }

    // The prototype between 4096 points a period, linearly (7e-8 of its peak at worst,
    // far below what the test tells apart), made once per program.
    static double prototype(double u) {
        constexpr int kDensity = 4096;
        static const std::vector<double> table = [] {
            std::vector<double> t(48 * kDensity + 2);
            for (size_t i = 0; i < t.size(); ++i) t[i] = exact_prototype(static_cast<double>(i) / kDensity);
            return t;
        }();
        const double a = std::fabs(u) * kDensity;
        const auto i = static_cast<size_t>(a);
        if (i + 1 >= table.size()) return 0.0;
        return table[i] + (a - static_cast<double>(i)) * (table[i + 1] - table[i]);
    }

    // Output n of channel c of the interleaved stream x (frames before and after it are
    // silent). Equal rates pass the frames through.
    template <typename T>
    double output(const std::vector<T> &x, int32_t channels, int32_t c, int64_t n) const {
        if (in_ == out_) {
            const int64_t j = n - delay_;
            return j >= 0 && j < static_cast<int64_t>(x.size()) / channels ? x[static_cast<size_t>(j * channels + c)] : 0.0;
        }
        const long double t = static_cast<long double>(n - delay_) * in_ / out_;
        const double support = 48.0 / scale_;
        const auto first = static_cast<int64_t>(std::floor(t - support));
        const auto last = static_cast<int64_t>(std::ceil(t + support));
        const auto frames = static_cast<int64_t>(x.size()) / channels;
        double sum = 0, gain = 0;
        for (int64_t j = first; j <= last; ++j) {
            const double h = prototype(static_cast<double>(t - j) * scale_);
            gain += h;
            if (j >= 0 && j < frames) sum += h * x[static_cast<size_t>(j * channels + c)];
        }
        return sum / gain;  // the engine makes every phase's gain exactly 1
    }

private:
    int32_t in_, out_, delay_;
    double scale_;
};

struct EngineDeleter {
    void operator()(Engine *e) const { zu::hifi::destroy(e); }
};
using EnginePtr = std::unique_ptr<Engine, EngineDeleter>;

EnginePtr make(const Settings &s, MemOperator *mem = &g_memOP) {
    cmnMemFillPointer(0);
    Status status = Status::kBadSettings;
    EnginePtr e(zu::hifi::create(mem, s, &status));
    EXPECT_EQ(e != nullptr, status == Status::kOk);
    return e;
}

std::vector<int16_t> noise(size_t samples, uint32_t seed, int amplitude = 32767) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> x(samples);
    for (auto &v : x) v = static_cast<int16_t>(d(rng));
    return x;
}

// Streams x through e in chunks whose sizes cycle through `chunks`, checking that every
// call writes exactly what outputs_for() said, then drains with silence until `total`
// outputs are out. T is the sample type of both sides (int16_t or int32_t).
template <typename T>
std::vector<T> run(Engine *e, const std::vector<T> &x, int32_t channels, const std::vector<int32_t> &chunks,
                   size_t total = 0) {
    const int32_t room = zu::hifi::max_outputs(e);
    std::vector<T> out, buf(static_cast<size_t>(room * channels));
    const auto frames = static_cast<int32_t>(x.size() / static_cast<size_t>(channels));
    std::vector<T> silence(static_cast<size_t>(512 * channels), 0);
    int32_t pos = 0;
    size_t turn = 0;
    while (pos < frames || out.size() < total * static_cast<size_t>(channels)) {
        const bool draining = pos >= frames;
        const int32_t n = draining ? 512 : std::min(chunks[turn++ % chunks.size()], frames - pos);
        const T *src = draining ? silence.data() : x.data() + pos * channels;
        const int32_t expected = zu::hifi::outputs_for(e, n);
        const int32_t got = zu::hifi::process(e, src, n, buf.data(), room);
        EXPECT_EQ(got, expected);
        if (got < 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + got * channels);
        if (!draining) pos += n;
    }
    if (total > 0) out.resize(total * static_cast<size_t>(channels));
    return out;
}

// ---- Against the model --------------------------------------------------------------

struct PathCase {
    int32_t in, out, channels;
};

class HifiAgainstModel : public testing::TestWithParam<PathCase> {};

// Noise (below full scale, so that no output saturates): every output lies within half a step (its rounding) plus the engine's
// own error of the model, and that error is a small fraction of a step.
TEST_P(HifiAgainstModel, OutputIsTheModelRoundedOnce) {
    const PathCase p = GetParam();
    auto e = make({p.in, p.out, p.channels, 512});
    ASSERT_NE(e, nullptr);
    const std::vector<int16_t> x = noise(static_cast<size_t>(1500 * p.channels), 7, 9000);
    const std::vector<int16_t> y = run(e.get(), x, p.channels, {512, 100, 1, 333});
    const Model model(p.in, p.out, zu::hifi::delay_frames(e.get()));
    const auto frames = static_cast<int64_t>(y.size()) / p.channels;
    double worst = 0, squares = 0;
    int64_t count = 0;
    for (int64_t n = 0; n < frames; n += std::max<int64_t>(1, frames / 400)) {
        for (int32_t c = 0; c < p.channels; ++c) {
            const double d = y[static_cast<size_t>(n * p.channels + c)] - model.output(x, p.channels, c, n);
            worst = std::max(worst, std::fabs(d));
            squares += d * d;
            ++count;
        }
    }
    EXPECT_LT(worst, 0.5 + 0.06) << p.in << " -> " << p.out;
    // Rounding alone leaves an rms of 1/sqrt(12) = 0.289 of a step.
    EXPECT_LT(std::sqrt(squares / static_cast<double>(count)), 0.31) << p.in << " -> " << p.out;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HifiAgainstModel,
    testing::Values(PathCase{44100, 48000, 2}, PathCase{48000, 44100, 2}, PathCase{8000, 48000, 1},
                    PathCase{48000, 8000, 1}, PathCase{192000, 44100, 2}, PathCase{44100, 44100, 3},
                    PathCase{48000, 44101, 2}, PathCase{22254, 44100, 1}, PathCase{1000, 768000, 1},
                    PathCase{96000, 48000, 8}, PathCase{44100, 37800, 2}, PathCase{2047, 1024, 1}));

// ---- Stream cutting and positions ---------------------------------------------------

// However the stream is cut, the outputs are the same bits, and their number after the
// drain is delay + ceil(frames * out / in).
TEST(HifiStream, CuttingChangesNothingAndTheLengthIsExact) {
    const PathCase cases[] = {{44100, 48000, 2}, {48000, 44101, 1}, {11025, 8000, 3}, {8000, 192000, 1},
                              {192000, 44100, 2}, {48000, 8000, 1}, {16000, 48000, 3}};
    for (const PathCase &p : cases) {
        const std::vector<int16_t> x = noise(static_cast<size_t>(5003 * p.channels), 3);
        auto whole = make({p.in, p.out, p.channels, 512});
        auto cut = make({p.in, p.out, p.channels, 512});
        ASSERT_TRUE(whole && cut);
        const std::vector<int16_t> a = run(whole.get(), x, p.channels, {512});
        const std::vector<int16_t> b = run(cut.get(), x, p.channels, {1, 7, 0, 511, 64, 3});
        const size_t common = std::min(a.size(), b.size());
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(common), b.begin()))
            << p.in << " -> " << p.out;

        // Outputs ready after the whole stream and a drain of silence long enough for
        // its last instant: exactly delay + ceil(5003 * out / in) up to that instant.
        auto e = make({p.in, p.out, p.channels, 512});
        const int64_t want = zu::hifi::delay_frames(e.get()) + (int64_t{5003} * p.out + p.in - 1) / p.in;
        const std::vector<int16_t> y = run(e.get(), x, p.channels, {512}, static_cast<size_t>(want));
        EXPECT_EQ(static_cast<int64_t>(y.size()) / p.channels, want);
    }
}

// reset() starts a new stream: the same outputs as a new engine's, whatever came before.
// With half-band stages, theirs too.
TEST(HifiStream, ResetStartsAfresh) {
    for (const PathCase &p : {PathCase{48000, 44100, 2}, PathCase{192000, 48000, 2}, PathCase{8000, 48000, 1}}) {
        auto used = make({p.in, p.out, p.channels, 512});
        auto fresh = make({p.in, p.out, p.channels, 512});
        const auto c = static_cast<size_t>(p.channels);
        const std::vector<int16_t> before = noise(c * 1777, 4), x = noise(c * 3000, 5);
        run(used.get(), before, p.channels, {300});
        zu::hifi::reset(used.get());
        EXPECT_EQ(run(used.get(), x, p.channels, {512}), run(fresh.get(), x, p.channels, {512})) << p.in << " -> " << p.out;
    }
}

// A long stream keeps the exact count: every block's outputs add up to the rational
// expectation (no drift), here over 21 s of 48 kHz cut in odd blocks, which passes every
// one of the 44101 phases 23 times.
TEST(HifiStream, CountsStayExactOverLongStreams) {
    auto e = make({48000, 44101, 1, 512});
    ASSERT_NE(e, nullptr);
    std::vector<int16_t> block(509, 0), out(static_cast<size_t>(zu::hifi::max_outputs(e.get())));
    int64_t in = 0, written = 0;
    for (int i = 0; i < 2000; ++i) {
        written += zu::hifi::process(e.get(), block.data(), 509, out.data(), static_cast<int32_t>(out.size()));
        in += 509;
    }
    // Output n needs input frame floor((n - delay) * 48000 / 44101) + 48 * 48000 / 44101.
    const zu::hifi::Shape s = zu::hifi::shape(e.get());
    const int64_t half = s.taps / 2;
    const int64_t expected = zu::hifi::delay_frames(e.get()) + ((in - half) * 44101 + 47999) / 48000;
    EXPECT_EQ(written, expected);
}

// ---- Kernels ------------------------------------------------------------------------

// Every vector kernel writes the plain kernel's outputs, bit for bit, over runs of many
// phases on rows made for real pairs (passes at one window, at one row and at neither;
// exact and interpolated rows, one chunk of taps and several, one to eight channels), from
// the first phase and from the last, into 16-bit and 32-bit outputs; the plain kernel's
// outputs of exact rows are those of the run's definition, summed here in int64; and on
// the worst inputs the bounds allow: full-scale samples with the signs of a row's high
// halves, or of its low ones, whose sums reach the bound over a chunk (an overflowing lane
// would flip the saturated sign), there also against a sum in int64.
TEST(HifiKernels, VectorKernelsMatchThePlainOne) {
    const PathCase pairs[] = {{44100, 48000, 8}, {48000, 44100, 3}, {192000, 8000, 1}, {48000, 44101, 2},
                              {8000, 11025, 2},  {16000, 48000, 1}, {96000, 7000, 2},  {8000, 48000, 1},
                              {48000, 96000, 2}, {96000, 48000, 2}, {44100, 48000, 1}, {48000, 8000, 1},
                              {192000, 48000, 2}, {44100, 16000, 1}, {12000, 48000, 1}};
    for (const PathCase &p : pairs) {
        auto e = make({p.in, p.out, p.channels, 512});
        ASSERT_NE(e, nullptr);
        const zu::hifi::Shape s = zu::hifi::shape(e.get());
        std::vector<int16_t> rows(static_cast<size_t>(2 * s.stride * s.rows));
        const int32_t scale_num = p.out < p.in ? s.up : 1, scale_den = p.out < p.in ? s.down : 1;
        const int32_t phases = s.interpolated ? s.rows - 1 : s.rows;
        ASSERT_TRUE(zu::hifi::design_rows(zu::hifi::kHifiPrototypeHigh,
                                          {phases, s.rows, s.taps, s.stride, scale_num, scale_den,
                                           s.coefBits, s.loBits, s.chunk, s.interpolated ? 31 : s.coefBits + 16},
                                          rows.data()));
        const int32_t count = 300;
        const int32_t span = s.stride + count * (s.down / s.up + 1) + 1;
        // Noise, then full scale with the signs of the first row's high halves, then of its
        // low ones; then noise from the last phase on (a pass out of step with the phases)
        // into 32-bit outputs of 24 bits (the samples between stages).
        for (int extreme = 0; extreme < 4; ++extreme) {
            const bool wide_out = extreme == 3;
            std::vector<int16_t> x = noise(static_cast<size_t>(span * p.channels), 5, 12000);
            if (extreme == 1 || extreme == 2) {
                for (int32_t c = 0; c < p.channels; ++c) {
                    for (int32_t k = 0; k < s.stride; ++k) {
                        const int16_t half = rows[static_cast<size_t>((extreme == 2 ? s.stride : 0) + k)];
                        x[static_cast<size_t>(c * span + k)] = (half < 0) == (c % 2 == 0) ? int16_t{-32768} : int16_t{32767};
                    }
                }
            }
            const bool at_bound = extreme == 1 || extreme == 2;
            std::vector<int16_t> want(static_cast<size_t>(count * p.channels)), got(want.size());
            std::vector<int32_t> want_wide(want.size()), got_wide(want.size());
            zu::hifi::Run run{x.data(), span, p.channels, rows.data(), s.stride, wide_out ? s.up - 1 : 0, s.up,
                              s.down / s.up, s.down % s.up, s.interpolated ? phases : 0,
                              s.coefBits, s.loBits, s.chunk, at_bound ? 4 : count, want.data()};
            if (wide_out) {
                run.out = nullptr;
                run.outWide = want_wide.data();
                run.outBits = 24;
            }
            zu::hifi::run_plain(run);
            if (!s.interpolated && !at_bound) {
                // The plain kernel against the run's definition: output n at instant
                // x + (phase + n down) / up, its row that instant's phase.
                const int64_t down = int64_t{s.down / s.up} * s.up + s.down % s.up;
                for (int32_t n = 0; n < count; ++n) {
                    const int64_t at = run.phase + n * down;
                    const int64_t first = at / s.up, row = at % s.up;
                    for (int32_t c = 0; c < p.channels; ++c) {
                        int64_t v = 0;
                        for (int32_t k = 0; k < s.stride; ++k) {
                            const size_t r0 = static_cast<size_t>(2 * s.stride * row + k);
                            v += (int64_t{rows[r0]} * (int64_t{1} << s.loBits) + rows[r0 + static_cast<size_t>(s.stride)]) *
                                 x[static_cast<size_t>(c * span + first + k)];
                        }
                        const size_t i = static_cast<size_t>(n * p.channels + c);
                        if (wide_out) {
                            ASSERT_EQ(want_wide[i], zu::hifi::output32(v, s.coefBits + 16 - 24, 24)) << p.in << " -> " << p.out << " output " << n;
                        } else {
                            ASSERT_EQ(want[i], zu::hifi::output16(v, s.coefBits)) << p.in << " -> " << p.out << " output " << n;
                        }
                    }
                }
            }
            if (at_bound) {
                // The first output's sum, at the bound, against one in int64: a chunk too long
                // for 32-bit sums would wrap in every kernel alike.
                for (int32_t c = 0; c < p.channels; ++c) {
                    int64_t v = 0;
                    for (int32_t k = 0; k < s.stride; ++k) {
                        const int64_t coef = int64_t{rows[static_cast<size_t>(k)]} * (int64_t{1} << s.loBits) +
                                             rows[static_cast<size_t>(s.stride + k)];
                        v += coef * x[static_cast<size_t>(c * span + k)];
                    }
                    EXPECT_EQ(want[static_cast<size_t>(c)], zu::hifi::output16(v, s.coefBits)) << p.in << " -> " << p.out;
                }
            }
            for (uint32_t f : kVectorLevels) {
                zu::simd::limit_features(f);
                zu::hifi::Run vector_run = run;
                if (wide_out) {
                    vector_run.outWide = got_wide.data();
                } else {
                    vector_run.out = got.data();
                }
                zu::hifi::select_kernel()(vector_run);
                EXPECT_EQ(got, want) << p.in << " -> " << p.out << " variant " << extreme;
                EXPECT_EQ(got_wide, want_wide) << p.in << " -> " << p.out << " variant " << extreme;
            }
            zu::simd::limit_features(~0u);
        }
    }
}

// Every vector half-band kernel writes the plain one's outputs, bit for bit: decimating and
// interpolating, short and long filters, one to three channels, counts that leave every
// remainder of a step, between the widths the engine uses (16 or 24 bits in, 24 out; 30 in
// and out; 24 in, 16 out at the last interpolator); on noise and on the worst inputs the
// bounds allow (full scale with the signs of the taps, whose sums saturate).
TEST(HifiKernels, HalfBandKernelsMatchThePlainOnes) {
    using zu::hifi::HalfbandRun;
    const zu::hifi::HalfbandKernels plain = zu::hifi::halfband_plain();
    for (const int32_t index : {0, 5, 15, zu::hifi::kHalfbandFilterCount - 1}) {
        const zu::hifi::HalfbandFilter &f = zu::hifi::kHalfbandFilters[index];
        for (const auto &[in_bits, out_bits] : {std::pair{16, 24}, std::pair{24, 24}, std::pair{30, 30}, std::pair{24, 16}}) {
            for (int extreme = 0; extreme < 2; ++extreme) {
                const int32_t channels = 1 + (index + extreme) % 3, count = 37;
                const int32_t in_stride = 2 * count + 4 * f.pairs + 8, out_stride = 2 * count + 8;
                const int32_t top = (1 << (in_bits - 1)) - 1;
                std::mt19937 rng(static_cast<uint32_t>(index * 7 + in_bits));
                std::uniform_int_distribution<int32_t> d(-top - 1, top);
                std::vector<int32_t> x(static_cast<size_t>(in_stride * channels));
                for (size_t i = 0; i < x.size(); ++i) {
                    // The extreme input: a decimator's window centred on frame i % 2 - 1 of each
                    // 2 frames sees full scale with each tap's sign (the odd offsets), 0 at the centre.
                    const auto k = static_cast<int32_t>(i % static_cast<size_t>(in_stride));
                    x[i] = extreme == 0 ? d(rng) : (k % 4 < 2 ? top : -top - 1);
                }
                for (const bool up : {false, true}) {
                    for (const int32_t n : {0, 1, 2, 3, 5, count}) {
                        std::vector<int32_t> want(static_cast<size_t>(out_stride * channels), 7), got(want.size(), 7);
                        const HalfbandRun run{x.data(), in_stride, channels, f.taps, f.pairs, n,
                                              zu::hifi::kHalfbandTapBits + in_bits - out_bits, out_bits,
                                              want.data(), out_stride};
                        (up ? plain.interpolate : plain.decimate)(run);
                        for (uint32_t features : kVectorLevels) {
                            zu::simd::limit_features(features);
                            const zu::hifi::HalfbandKernels vector = zu::hifi::select_halfband();
                            HalfbandRun vector_run = run;
                            vector_run.out = got.data();
                            std::fill(got.begin(), got.end(), 7);
                            (up ? vector.interpolate : vector.decimate)(vector_run);
                            EXPECT_EQ(got, want) << f.pairs << " pairs, " << in_bits << " -> " << out_bits
                                                 << (up ? " up " : " down ") << n << (extreme != 0 ? " extreme" : "");
                        }
                        zu::simd::limit_features(~0u);
                    }
                }
            }
        }
    }
}

// ---- 32-bit samples ------------------------------------------------------------------

const PathCase kWidePaths[] = {{44100, 48000, 2}, {48000, 44100, 1}, {8000, 48000, 1}, {96000, 8000, 1},
                               {48000, 44101, 2}, {96000, 48000, 8}, {44100, 44100, 3}};

Settings with_bits(const PathCase &p, int32_t data_bits, int32_t out_bits) {
    return {p.in, p.out, p.channels, 512, nullptr, data_bits, out_bits};
}

std::vector<int32_t> left_justified(const std::vector<int16_t> &x, uint32_t seed) {
    // Low bits that round away: x << 16 plus anything in [-2^15, 2^15).
    const std::vector<int16_t> low = noise(x.size(), seed, 32767);
    std::vector<int32_t> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = x[i] * 65536 + low[i];
    return y;
}

// The 32-bit interface at 16 bits is the 16-bit one: the input rounded to 16 bits on entry,
// the outputs those of process() on the rounded input, << 16. And a wider history (24 or
// 32 bits, the plain 128-bit kernel) keeps the sum exact: fed the same 16-bit signal, a
// single stage rounds to the same 16-bit outputs, through either interface; with half-band
// stages, whose samples between stages keep 8 bits more than the history, they differ by
// one step at most, and seldom.
TEST(HifiWide, SixteenBitsAndWiderHistoriesGiveTheSixteenBitOutputs) {
    for (const PathCase &p : kWidePaths) {
        const std::vector<int16_t> x = noise(static_cast<size_t>(2100 * p.channels), 21, 30000);
        const std::vector<int32_t> x32 = left_justified(x, 22);
        auto narrow = make(with_bits(p, 16, 16));
        ASSERT_NE(narrow, nullptr);
        const std::vector<int16_t> want = run(narrow.get(), x, p.channels, {512, 77, 1});
        std::vector<int32_t> want32(want.size());
        for (size_t i = 0; i < want.size(); ++i) want32[i] = want[i] * 65536;

        auto e16 = make(with_bits(p, 16, 16));
        EXPECT_EQ(run(e16.get(), x32, p.channels, {300, 512}), want32) << p.in << " -> " << p.out;
        for (int32_t bits : {24, 32}) {
            auto wide = make(with_bits(p, bits, 16));
            ASSERT_NE(wide, nullptr);
            const zu::hifi::Shape shape = zu::hifi::shape(wide.get());
            EXPECT_EQ(shape.dataBits, bits);
            std::vector<int32_t> x16(x.size());
            for (size_t i = 0; i < x.size(); ++i) x16[i] = x[i] * 65536;
            auto wide32 = make(with_bits(p, bits, 16));
            const std::vector<int16_t> got = run(wide.get(), x, p.channels, {512, 9});
            const std::vector<int32_t> got32 = run(wide32.get(), x16, p.channels, {512});
            if (shape.midBits == 0) {
                EXPECT_EQ(got, want) << p.in << " -> " << p.out << " " << bits;
                EXPECT_EQ(got32, want32) << p.in << " -> " << p.out << " " << bits;
                continue;
            }
            ASSERT_EQ(got.size(), want.size());
            ASSERT_EQ(got32.size(), want32.size());
            size_t differing = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_LE(std::abs(got[i] - want[i]), 1) << p.in << " -> " << p.out << " " << bits << " " << i;
                EXPECT_EQ(got32[i], got[i] * 65536) << p.in << " -> " << p.out << " " << bits << " " << i;
                differing += got[i] != want[i] ? 1 : 0;
            }
            EXPECT_LT(differing, want.size() / 50) << p.in << " -> " << p.out << " " << bits;
        }
    }
}

// A 24-bit history and output: the output is rounded once at outBits (low bits zero),
// within half a 16-bit step (plus the finer rounding) of the 16-bit output of the same
// history, and within the engine's own error of the model at 24-bit resolution.
TEST(HifiWide, OutputIsRoundedOnceAtOutBits) {
    for (const PathCase &p : {PathCase{44100, 48000, 2}, PathCase{48000, 44101, 1}, PathCase{96000, 8000, 1}}) {
        const std::vector<int16_t> hi = noise(static_cast<size_t>(1500 * p.channels), 31, 9000);
        const std::vector<int16_t> lo = noise(hi.size(), 32, 127);
        std::vector<int32_t> x(hi.size());  // 24-bit samples, left-justified
        for (size_t i = 0; i < x.size(); ++i) x[i] = (hi[i] * 256 + lo[i]) * 256;
        auto e24 = make(with_bits(p, 24, 24));
        auto e16 = make(with_bits(p, 24, 16));
        ASSERT_TRUE(e24 && e16);
        const std::vector<int32_t> y24 = run(e24.get(), x, p.channels, {512, 3});
        const std::vector<int32_t> y16 = run(e16.get(), x, p.channels, {512});
        ASSERT_EQ(y24.size(), y16.size());
        std::vector<double> x24(x.size());
        for (size_t i = 0; i < x.size(); ++i) x24[i] = x[i] / 256;
        const Model model(p.in, p.out, zu::hifi::delay_frames(e24.get()));
        double worst = 0;
        for (size_t i = 0; i < y24.size(); ++i) {
            EXPECT_EQ(y24[i] & 0xFF, 0);
            EXPECT_EQ(y16[i] & 0xFFFF, 0);
            ASSERT_LE(std::abs(int64_t{y24[i]} - y16[i]), 128 * 256) << p.in << " -> " << p.out << " " << i;
            if (i % 7 != 0) continue;  // the model, slow under emulation, on every seventh
            const auto n = static_cast<int64_t>(i) / p.channels;
            const int32_t c = static_cast<int32_t>(i % static_cast<size_t>(p.channels));
            worst = std::max(worst, std::fabs(y24[i] / 256 - model.output(x24, p.channels, c, n)));
        }
        // The engine's own error, 0.06 of a 16-bit step, is some 2 to 5 steps of 24 bits
        // (the most with interpolated rows): about -140 dB of full scale.
        EXPECT_LT(worst, 0.5 + 8) << p.in << " -> " << p.out;
    }
}

// Outputs past full scale saturate at the top of outBits: 0x7FFF0000 at 16 bits,
// 0x7FFFFF00 at 24, INT32_MIN below.
TEST(HifiWide, OutputSaturatesAtOutBits) {
    std::vector<int32_t> square(2 * 4000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 200 < 100 ? INT32_MAX : INT32_MIN;
    for (const auto &[data, out, top] : {std::tuple{16, 16, 0x7FFF0000}, std::tuple{16, 24, 0x7FFFFF00},
                                         std::tuple{24, 24, 0x7FFFFF00}, std::tuple{32, 32, INT32_MAX}}) {
        auto e = make(with_bits({44100, 48000, 2}, data, out));
        ASSERT_NE(e, nullptr);
        const std::vector<int32_t> y = run(e.get(), square, 2, {512});
        EXPECT_EQ(*std::max_element(y.begin(), y.end()), top) << data << " " << out;
        EXPECT_EQ(*std::min_element(y.begin(), y.end()), INT32_MIN) << data << " " << out;
    }
}

// ---- Configuration -------------------------------------------------------------------

// Every table pair and a set of awkward ones configure within the kernels' bound, with
// exact phases where the ratio has at most 1024 of them; the documented instance costs.
TEST(HifiConfig, EveryTablePairAndAwkwardPairsConfigure) {
    for (int32_t in : kTableRates) {
        for (int32_t out : kTableRates) {
            auto e = make({in, out, 2, 256});
            ASSERT_NE(e, nullptr) << in << " -> " << out;
            const zu::hifi::Shape shape = zu::hifi::shape(e.get());
            EXPECT_EQ(shape.interpolated, shape.up > 1024) << in << " -> " << out;
        }
    }
    const PathCase awkward[] = {{44100, 37800, 2}, {22254, 44100, 2}, {48000, 44101, 2},
                                {1000, 768000, 2}, {768000, 1000, 2}, {44056, 48000, 2},
                                {47999, 48000, 2}, {11025, 96000, 2}, {96000, 11025, 2},
                                {8000, 7999, 2},   {32000, 44100, 2}, {768000, 767999, 1}};
    for (const PathCase &p : awkward) {
        auto e = make({p.in, p.out, p.channels, 256});
        ASSERT_NE(e, nullptr) << p.in << " -> " << p.out;
    }
    for (const PathCase &p : {PathCase{44100, 48000, 2}, PathCase{48000, 44100, 2}}) {
        auto e = make({p.in, p.out, p.channels, 256});
        EXPECT_LE(zu::hifi::shape(e.get()).bytes, 256u * 1024u) << p.in << " -> " << p.out;
    }
}

TEST(HifiConfig, ValuesOutsideTheRangesAreRefused) {
    const Settings bad[] = {{999, 48000, 2, 512},   {48000, 768001, 2, 512}, {48000, 48000, 0, 512},
                            {48000, 48000, 9, 512}, {48000, 48000, 2, 0},
                            {48000, 44100, 2, 512, nullptr, 15},     {48000, 44100, 2, 512, nullptr, 33},
                            {48000, 44100, 2, 512, nullptr, 16, 15}, {48000, 44100, 2, 512, nullptr, 16, 33}};
    for (const Settings &s : bad) {
        Status status = Status::kOk;
        EXPECT_EQ(zu::hifi::create(&g_memOP, s, &status), nullptr);
        EXPECT_EQ(status, Status::kBadSettings);
    }
}

// Each allocation failing in turn: no engine, the reason said, nothing left held.
// (A single stage takes three blocks, one with half-band stages four.)
TEST(HifiConfig, FailedAllocationHoldsNothing) {
    // The last: staged, its polyphase stage on wider samples over whole coefficients, a table
    // made after the rows (a refusal there fails too, not the rows kept as halves).
    for (const auto &[in, out, blocks] : {std::tuple{44100, 48000, 3}, std::tuple{8000, 48000, 4}, std::tuple{176400, 8000, 0}}) {
        int count = blocks;
        if (count == 0) {
            zutest::CountingTable all;
            Engine *e = zu::hifi::create(all.table(), {in, out, 2, 256}, nullptr);
            ASSERT_NE(e, nullptr);
            zu::hifi::destroy(e);
            count = all.allocs();
        }
        for (int n = 1; n <= count; ++n) {
            zutest::CountingTable table;
            table.fail_at(n);
            Status status = Status::kOk;
            Engine *e = zu::hifi::create(table.table(), {in, out, 2, 256}, &status);
            EXPECT_EQ(e, nullptr) << in << " -> " << out << " " << n;
            EXPECT_EQ(status, Status::kOutOfMemory) << n;
            EXPECT_EQ(table.live(), 0) << n;
            EXPECT_FALSE(table.bad_free());
        }
    }
}

// ---- Stages --------------------------------------------------------------------------

// Half-bands double the output while a filter of the table passes 1.05 of the input
// Nyquist at the stage's higher rate (from a ratio of 2.29 on), and halve the input
// likewise from a ratio of 12 down, or of 2.29 where a single stage would hold more than
// 2^16 coefficients; the polyphase stage keeps the rest of the ratio.
TEST(HifiStages, HalfBandsWhereTheRatioPassesTwo) {
    struct Case {
        int32_t in, out, downStages, upStages, polyUp, polyDown;
    };
    const Case cases[] = {{192000, 48000, 0, 0, 1, 4},   {96000, 48000, 0, 0, 1, 2},  {48000, 1000, 5, 0, 2, 3},
                          {88000, 8000, 0, 0, 1, 11},   {96000, 8000, 3, 0, 2, 3},   {768000, 1000, 9, 0, 2, 3},
                          {64000, 11025, 2, 0, 441, 640}, {44100, 16000, 0, 0, 160, 441},
                          {44100, 48000, 0, 0, 160, 147}, {8000, 48000, 0, 2, 3, 2},  {48000, 96000, 0, 0, 2, 1},
                          {16000, 48000, 0, 1, 3, 2},    {1000, 768000, 0, 9, 3, 2},  {48000, 110000, 0, 0, 55, 24}};
    for (const Case &c : cases) {
        auto e = make({c.in, c.out, 1, 512});
        ASSERT_NE(e, nullptr) << c.in << " -> " << c.out;
        const zu::hifi::Shape s = zu::hifi::shape(e.get());
        EXPECT_EQ(s.downStages, c.downStages) << c.in << " -> " << c.out;
        EXPECT_EQ(s.upStages, c.upStages) << c.in << " -> " << c.out;
        EXPECT_EQ(s.up, c.polyUp) << c.in << " -> " << c.out;
        EXPECT_EQ(s.down, c.polyDown) << c.in << " -> " << c.out;
    }
}

// The delay from the settings alone is the engine's, whatever the channels and block; and
// 0 for settings the engine refuses.
TEST(HifiStages, DelayForIsTheEnginesDelay) {
    const PathCase pairs[] = {{44100, 48000, 2}, {48000, 44100, 1}, {192000, 48000, 2}, {48000, 8000, 1},
                              {8000, 48000, 1},  {16000, 48000, 2}, {1000, 768000, 1}, {768000, 1000, 2},
                              {44100, 44100, 2}, {22254, 44100, 1}, {192000, 7999, 1}, {11025, 96000, 2}};
    for (const PathCase &p : pairs) {
        auto e = make({p.in, p.out, p.channels, 512});
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(zu::hifi::delay_for({p.in, p.out, 1, 1}), zu::hifi::delay_frames(e.get())) << p.in << " -> " << p.out;
    }
    EXPECT_EQ(zu::hifi::delay_for({999, 48000, 2, 512}), 0);
    EXPECT_EQ(zu::hifi::delay_for({48000, 44100, 0, 512}), 0);
}

// ---- Room ---------------------------------------------------------------------------

// Too little room: -1, nothing written, nothing consumed (the same block then converts
// as if the refused call had not been made).
TEST(HifiRoom, TooLittleRoomChangesNothing) {
    auto e = make({44100, 48000, 2, 512});
    auto ref = make({44100, 48000, 2, 512});
    const std::vector<int16_t> x = noise(2 * 512, 11);
    std::vector<int16_t> warm(2 * 300, 5), out(2 * 1024, 77), want(2 * 1024);
    zu::hifi::process(e.get(), warm.data(), 300, out.data(), 1024);
    zu::hifi::process(ref.get(), warm.data(), 300, want.data(), 1024);
    const int32_t need = zu::hifi::outputs_for(e.get(), 512);
    std::fill(out.begin(), out.end(), int16_t{77});
    EXPECT_EQ(zu::hifi::process(e.get(), x.data(), 512, out.data(), need - 1), -1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 77; }));
    EXPECT_EQ(zu::hifi::process(e.get(), x.data(), 513, out.data(), 1024), -1);  // past maxBlock
    EXPECT_EQ(zu::hifi::process(e.get(), x.data(), 512, out.data(), need), need);
    EXPECT_EQ(zu::hifi::process(ref.get(), x.data(), 512, want.data(), 1024), need);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * need, want.begin()));
}

}  // namespace
