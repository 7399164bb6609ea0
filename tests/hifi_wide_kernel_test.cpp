// The high-fidelity engine's vector kernels over a history wider than 16 bits: every one this
// processor has writes the plain 128-bit kernel's outputs, bit for bit, on random runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "rate/hifi/kernel.h"
#include "simd/cpu.h"

namespace {


// One run: the samples' bits, channels, the step (down input frames per up outputs; phases
// > 0 for interpolated rows), the rows' length, chunk and coefficient format, the output's
// bits (16: int16; more: int32 left-justified) and the number of outputs.
struct WideCase {
    int32_t dataBits, channels, up, down, phases, stride, chunk, shift, loBits, outBits, count;
};

const WideCase kCases[] = {
    {24, 2, 160, 147, 0, 112, 256, 22, 8, 16, 300},     // 44.1 -> 48 k, stereo
    {24, 2, 147, 160, 0, 112, 256, 22, 8, 24, 300},     // 48 -> 44.1 k, 24-bit out
    {32, 1, 1, 2, 0, 192, 64, 24, 10, 32, 201},         // integer ratio down: one row
    {17, 1, 4, 1, 0, 96, 32, 22, 8, 16, 203},           // up: one window for the phases
    {32, 1, 7, 3, 0, 48, 32, 26, 12, 20, 150},          // mono, windows shared or not
    {32, 8, 44101, 48000, 64, 128, 128, 22, 8, 32, 70},  // interpolated, eight channels
    {20, 3, 4999, 1000, 32, 64, 64, 22, 8, 16, 90},     // interpolated, up
    {28, 5, 3, 7, 0, 336, 32, 30, 16, 32, 60},          // extra bits, many chunks
    {31, 4, 1, 1, 0, 16, 32, 22, 8, 16, 40},            // equal rates
    {32, 2, 2, 1, 0, 1024, 256, 30, 16, 32, 24},        // long rows
    {25, 7, 5, 11, 0, 80, 32, 23, 9, 17, 33},           // odd channels, odd bits
    {32, 6, 1, 4, 0, 64, 64, 24, 10, 32, 35},           // integer ratio down, pairs
};

// Rows of `stride` taps (hi values, then lo values) that each sum to exactly 1.0 (2^shift),
// with |lo| <= 2^(loBits - 1), and whose hi and lo magnitudes over every chunk sum below
// 2^16, near that bound when `extreme`: the largest sums the kernels must carry.
std::vector<int16_t> random_rows(const WideCase &w, int32_t rows, bool extreme, std::mt19937 &rng) {
    std::vector<int16_t> out(static_cast<size_t>(2 * w.stride * rows));
    const int64_t unit = int64_t{1} << w.loBits, lo_half = unit / 2;
    const int64_t taps_in_chunk = std::min(w.chunk, w.stride);
    for (int32_t r = 0; r < rows; ++r) {
        int16_t *hi = out.data() + int64_t{2} * w.stride * r, *lo = hi + w.stride;
        bool ok = false;
        for (int64_t budget = extreme ? 65000 : 30000; !ok && budget > 0; budget = budget * 9 / 10) {
            // Halves that fill `budget` of each chunk's on average, random signs; then the
            // residue to 1.0 in whole units of hi over the taps, and what is left in one lo.
            std::uniform_int_distribution<int64_t> h_dist(-2 * budget / taps_in_chunk, 2 * budget / taps_in_chunk);
            const int64_t l_top = std::min(lo_half, std::max<int64_t>(1, 2 * budget / taps_in_chunk));
            std::uniform_int_distribution<int64_t> l_dist(-l_top, l_top - 1);
            std::vector<int64_t> h(static_cast<size_t>(w.stride)), l(h.size());
            int64_t sum = 0;
            for (size_t k = 0; k < h.size(); ++k) {
                h[k] = h_dist(rng);
                l[k] = l_dist(rng);
                sum += h[k] * unit + l[k];
            }
            const int64_t residue = (int64_t{1} << w.shift) - sum;
            const int64_t units = (residue + lo_half) >> w.loBits, share = units / w.stride;
            for (int64_t &v : h) v += share;
            h[0] += units - share * w.stride;
            l[1] += residue - units * unit;  // within [-2^(loBits-1), 2^(loBits-1)) of l's own range
            if (l[1] >= lo_half) {
                l[1] -= unit;
                ++h[1];
            } else if (l[1] < -lo_half) {
                l[1] += unit;
                --h[1];
            }
            ok = true;
            int64_t row_mag = 0;
            for (int32_t k = 0; k < w.stride; ++k) {
                ok = ok && h[k] >= INT16_MIN && h[k] <= INT16_MAX;
                hi[k] = static_cast<int16_t>(h[k]);
                lo[k] = static_cast<int16_t>(l[k]);
                const int64_t c = h[k] * unit + l[k];
                row_mag += c < 0 ? -c : c;
            }
            ok = ok && row_mag < (int64_t{1} << (w.phases != 0 ? 31 : w.shift + 16));
            for (int32_t start = 0; start < w.stride && ok; start += w.chunk) {
                int32_t hs = 0, ls = 0;
                for (int32_t k = start; k < w.stride && k < start + w.chunk; ++k) {
                    hs += hi[k] < 0 ? -hi[k] : hi[k];
                    ls += lo[k] < 0 ? -lo[k] : lo[k];
                }
                ok = hs < 65536 && ls < 65536;
            }
        }
        if (!ok) return {};
    }
    return out;
}

// The vector kernels of every level this processor has, with their names.
struct Kernel {
    const char *name;
    zu::hifi::RunKernel run;
};

// Those of select(), or of select_whole_kernel() with the plain one first (over whole
// coefficients, it too is checked against run_wide).
std::vector<Kernel> kernels_of(zu::hifi::RunKernel (*select)(), zu::hifi::RunKernel plain) {
    using namespace zu::simd;
    struct Level {
        const char *name;
        uint32_t mask;
    };
    const Level levels[] = {{"sse4.1", kSse2 | kSsse3 | kSse41}, {"avx2", kSse2 | kSsse3 | kSse41 | kAvx2},
                            {"avx512", kSse2 | kSsse3 | kSse41 | kAvx2 | kAvx512Vnni}, {"neon", kNeon}};
    std::vector<Kernel> kernels;
    if (plain != nullptr) kernels.push_back({"plain", plain});
    for (const Level &level : levels) {
        limit_features(level.mask);
        const zu::hifi::RunKernel k = select();
        if (k != zu::hifi::run_wide && k != plain && (kernels.empty() || kernels.back().run != k)) {
            kernels.push_back({level.name, k});
        }
    }
    limit_features(~0u);
    return kernels;
}

std::vector<Kernel> vector_kernels() { return kernels_of(zu::hifi::select_wide_kernel, nullptr); }

// Random runs of every case, on random samples of the full range and on full-scale samples
// with the signs of the first window's coefficients (hi's signs in even channels, lo's in
// odd ones): the largest sums of every part, where a lane that overflowed would show. The
// kernels over whole coefficients run wherever the rows let them (whole_sums_fit): every
// case but the extreme rows of the widest samples.
TEST(HifiWideKernels, VectorKernelsMatchThePlainOne) {
    const std::vector<Kernel> kernels = vector_kernels();
    const std::vector<Kernel> whole_kernels = kernels_of(zu::hifi::select_whole_kernel, zu::hifi::run_whole);
    int32_t whole_runs = 0;
    std::mt19937 rng(17);
    for (const WideCase &w : kCases) {
        for (const bool extreme : {false, true}) {
            const int32_t rows = w.phases != 0 ? w.phases + 1 : w.up;
            const std::vector<int16_t> coef = random_rows(w, rows, extreme, rng);
            ASSERT_FALSE(coef.empty()) << "no rows within the bounds for " << w.up << "/" << w.down;
            const int32_t step_whole = w.down / w.up, step_part = w.down % w.up;
            const int32_t span = w.stride + w.count * (step_whole + 1) + 1, chan_stride = span + 3;
            std::vector<int32_t> x(static_cast<size_t>(chan_stride * w.channels));
            const int64_t top = (int64_t{1} << (w.dataBits - 1)) - 1;
            std::uniform_int_distribution<int64_t> sample(-top - 1, top);
            for (int32_t &v : x) v = static_cast<int32_t>(sample(rng));
            const int32_t phase = static_cast<int32_t>(rng() % static_cast<uint32_t>(w.up));
            if (extreme) {
                // The first output's row (the lower one when interpolated).
                const int64_t r = w.phases != 0 ? int64_t{phase} * w.phases / w.up : phase;
                const int16_t *row = coef.data() + 2 * w.stride * r;
                for (int32_t c = 0; c < w.channels; ++c) {
                    for (int32_t k = 0; k < w.stride; ++k) {
                        const int16_t v = row[k + (c % 2 == 0 ? 0 : w.stride)];
                        x[static_cast<size_t>(c * chan_stride + k)] = static_cast<int32_t>(v < 0 ? -top - 1 : top);
                    }
                }
            }
            const size_t outputs = static_cast<size_t>(w.count * w.channels);
            std::vector<int16_t> want16(outputs), got16(outputs);
            std::vector<int32_t> want32(outputs), got32(outputs);
            zu::hifi::Run run{nullptr, chan_stride, w.channels, coef.data(), w.stride, phase, w.up, step_whole, step_part,
                    w.phases, w.shift, w.loBits, w.chunk, w.count, nullptr};
            run.dataBits = w.dataBits;
            run.xWide = x.data();
            if (w.outBits == 16) {
                run.out = want16.data();
            } else {
                run.outWide = want32.data();
                run.outBits = w.outBits;
            }
            zu::hifi::run_wide(run);
            std::vector<int32_t> whole(coef.size() / 2);
            const bool fits = zu::hifi::whole_sums_fit(coef.data(), rows, w.stride, w.loBits, w.dataBits);
            if (fits) {
                zu::hifi::to_whole_rows(coef.data(), rows, w.stride, w.loBits, whole.data());
                ++whole_runs;
            }
            for (const bool over_whole : {false, true}) {
                if (over_whole && !fits) break;
                for (const Kernel &k : over_whole ? whole_kernels : kernels) {
                zu::hifi::Run vector_run = run;
                if (over_whole) vector_run.coefWhole = whole.data();
                if (w.outBits == 16) {
                    vector_run.out = got16.data();
                } else {
                    vector_run.outWide = got32.data();
                }
                k.run(vector_run);
                const auto where = ::testing::Message() << k.name << (over_whole ? " whole" : "") << ", " << w.dataBits << "-bit samples, " << w.up
                                                        << "/" << w.down << ", " << w.channels << " channels"
                                                        << (extreme ? ", extreme" : "");
                if (w.outBits == 16) {
                    EXPECT_EQ(got16, want16) << where;
                } else {
                    EXPECT_EQ(got32, want32) << where;
                }
                }
            }
        }
    }
    EXPECT_GE(whole_runs, 2 * static_cast<int32_t>(std::size(kCases)) - 4);
}

// The bound of the kernels over whole coefficients: a row fits while its magnitudes by the
// largest sample, with the room of the rounding, stay within int64; and every whole
// coefficient must fit int32.
TEST(HifiWideKernels, WholeSumsFitOnlyWithinInt64) {
    struct FitCase {
        int32_t dataBits;
        int64_t magnitude;  // the row's, over three taps of alternating signs
        int64_t largest;    // the largest tap (0: a third of the magnitude)
        bool fits;
    };
    const int64_t limit32 = (INT64_MAX - (int64_t{1} << 46)) >> 31;  // for 32-bit samples
    const FitCase cases[] = {
        {32, limit32, 0, true},
        {32, limit32 + 1, 0, false},
        {24, int64_t{3} << 30, 0, true},
        {24, int64_t{1} << 31, -(int64_t{1} << 31), true},
        {24, (int64_t{1} << 31) + 1, -(int64_t{1} << 31) - 1, false},  // a tap past int32
    };
    constexpr int32_t kStride = 16, kLoBits = 16;
    for (const FitCase &f : cases) {
        const int64_t largest = f.largest != 0 ? f.largest : f.magnitude / 3;
        const int64_t rest = f.magnitude - (largest < 0 ? -largest : largest);
        const int64_t taps[3] = {largest, -(rest / 2), rest - rest / 2};
        std::vector<int16_t> row(2 * kStride, 0);
        for (int32_t k = 0; k < 3; ++k) {
            const int64_t hi = (taps[k] + (int64_t{1} << (kLoBits - 1))) >> kLoBits;
            ASSERT_TRUE(hi >= INT16_MIN && hi <= INT16_MAX);
            row[static_cast<size_t>(k)] = static_cast<int16_t>(hi);
            row[static_cast<size_t>(kStride + k)] = static_cast<int16_t>(taps[k] - hi * (int64_t{1} << kLoBits));
        }
        EXPECT_EQ(zu::hifi::whole_sums_fit(row.data(), 1, kStride, kLoBits, f.dataBits), f.fits)
            << f.dataBits << "-bit samples, magnitude " << f.magnitude;
    }
}

}  // namespace
