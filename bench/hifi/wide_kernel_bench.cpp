// The high-fidelity engine's kernels over a history wider than 16 bits beside the 16-bit
// ones, in one run: nanoseconds per output sample (one output of one channel) of the
// 16-bit kernel, the wide vector kernel over coefficient halves, the one over whole
// coefficients (summed in int64, where the rows fit) and the plain 128-bit one, each
// instruction-set level this processor has, on the engine's own rows for the peer cases;
// and the ratios of the two wide kernels to the 16-bit kernel of the same level.
//
// Usage: zu_wide_kernel_bench [outputs] [once|only IN:OUT[:Q]]   (outputs per run, 4096
// unless given; Q 3 or 4, 4 unless given)
//   only: the case IN:OUT of quality Q alone, timed.
//   once: each kernel runs once on that case, untimed, for an instruction count:
//     valgrind --tool=callgrind --toggle-collect='zu::hifi::run_wide_avx2(*'
//       zu_wide_kernel_bench 4096 once 44100:48000
//   gives the wide AVX2 kernel's instructions over 4096 outputs of each channel
//   ('zu::hifi::run_whole_avx2(*' the whole one's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "rate/hifi/coefficients.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"
#include "rate/hifi/prototype.h"
#include "simd/cpu.h"

namespace {

struct Case {
    int32_t in, out, channels;
    // Quality 4's rows over a 32-bit history, else quality 3's over a 24-bit one (its
    // samples between stages).
    bool veryHigh;
};

const Case kCases[] = {{44100, 48000, 2, true},  {48000, 44100, 2, true},  {48000, 96000, 2, true},
                       {8000, 48000, 1, true},   {96000, 48000, 2, true},  {44100, 48000, 2, false},
                       {48000, 44100, 2, false}, {48000, 8000, 1, false},  {8000, 48000, 1, false},
                       {96000, 48000, 2, false}, {48000, 96000, 2, false}, {48000, 44101, 2, false},
                       {44100, 16000, 1, false}};

// One timing of `reps` runs, in nanoseconds per output sample.
double time_kernel(zu::hifi::RunKernel kernel, const zu::hifi::Run &run, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) kernel(run);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (double{1} * reps * run.count * run.channels);
}

constexpr int kRounds = 9;

struct LevelMask {
    const char *name;
    uint32_t mask;
};

}  // namespace

int main(int argc, char **argv) {
    const int32_t count = argc > 1 ? std::atoi(argv[1]) : 4096;
    const bool once = argc > 3 && std::strcmp(argv[2], "once") == 0;
    const bool only = once || (argc > 3 && std::strcmp(argv[2], "only") == 0);
    int32_t only_in = 0, only_out = 0, only_quality = 4;
    if (only && std::sscanf(argv[3], "%d:%d:%d", &only_in, &only_out, &only_quality) < 2) return 2;
    cmnMemFillPointer(0);
    using namespace zu::simd;
    const LevelMask levels[] = {
#if ZU_SIMD_X86
        {"sse4.1", kSse2 | kSsse3 | kSse41},
        {"avx2", kSse2 | kSsse3 | kSse41 | kAvx2},
        {"avx512", kSse2 | kSsse3 | kSse41 | kAvx2 | kAvx512Vnni},
#elif ZU_SIMD_NEON
        {"neon", kNeon},
#endif
        {"plain", 0}};
    std::printf("ns per output sample (best of %d, in turns); q3: wide and whole over a 24-bit history, q4: over a"
                " 32-bit one; ratios to 16-bit\n",
                kRounds);
    std::printf("%-19s %-7s %8s %8s %8s %8s %7s %7s\n", "case", "level", "16-bit", "wide", "whole", "128-bit", "wide/16",
                "whole/16");
    for (const Case &c : kCases) {
        if (only && (c.in != only_in || c.out != only_out || (only_quality == 4) != c.veryHigh)) continue;
        zu::hifi::Settings s;
        s.inRate = c.in;
        s.outRate = c.out;
        s.channels = c.channels;
        const zu::hifi::Prototype &proto = c.veryHigh ? zu::hifi::kHifiPrototypeVeryHigh : zu::hifi::kHifiPrototypeHigh;
        const int32_t data_bits = c.veryHigh ? 32 : 24;
        s.prototype = &proto;
        s.dataBits = data_bits;
        s.outBits = data_bits;
        zu::hifi::Status status;
        zu::hifi::Engine *e = zu::hifi::create(&g_memOP, s, &status);
        if (e == nullptr) return 1;
        const zu::hifi::Shape sh = zu::hifi::shape(e);
        zu::hifi::destroy(e);
        const int32_t phases = sh.interpolated ? sh.rows - 1 : sh.rows;
        std::vector<int16_t> rows(static_cast<size_t>(2 * sh.stride * sh.rows));
        const bool lower_out = c.out < c.in;
        if (!zu::hifi::design_rows(proto,
                                   {phases, sh.rows, sh.taps, sh.stride, lower_out ? sh.up : 1, lower_out ? sh.down : 1,
                                    sh.coefBits, sh.loBits, sh.chunk, sh.interpolated ? 31 : sh.coefBits + 16},
                                   rows.data())) {
            return 1;
        }
        const int32_t span = sh.stride + count * (sh.down / sh.up + 1) + 1;
        std::mt19937 rng(7);
        std::uniform_int_distribution<int32_t> sample(INT32_MIN >> (32 - data_bits), INT32_MAX >> (32 - data_bits));
        std::vector<int16_t> x16(static_cast<size_t>(span * c.channels));
        std::vector<int32_t> x24(x16.size());
        for (size_t i = 0; i < x16.size(); ++i) {
            x24[i] = sample(rng);
            x16[i] = static_cast<int16_t>(x24[i] >> (data_bits - 16));
        }
        std::vector<int32_t> out(static_cast<size_t>(count * c.channels));
        zu::hifi::Run run{x16.data(), span, c.channels, rows.data(), sh.stride, 0, sh.up, sh.down / sh.up,
                          sh.down % sh.up, sh.interpolated ? phases : 0, sh.coefBits, sh.loBits, sh.chunk, count,
                          nullptr};
        run.outWide = out.data();
        run.outBits = data_bits;
        zu::hifi::Run wide = run;
        wide.x = nullptr;
        wide.xWide = x24.data();
        wide.dataBits = data_bits;
        std::vector<int32_t> whole_rows(rows.size() / 2);
        const bool fits = zu::hifi::whole_sums_fit(rows.data(), sh.rows, sh.stride, sh.loBits, data_bits);
        if (fits) zu::hifi::to_whole_rows(rows.data(), sh.rows, sh.stride, sh.loBits, whole_rows.data());
        zu::hifi::Run whole = wide;
        whole.coefWhole = whole_rows.data();
        // Every vector kernel's outputs checked against the plain one's first.
        std::vector<int32_t> reference(out.size());
        wide.outWide = reference.data();
        zu::hifi::run_wide(wide);
        wide.outWide = out.data();
        // About 5 ms a timing at 10 ns an output.
        const int reps = std::max(1, 500000 / (count * c.channels));
        if (once) {
            zu::hifi::run_wide(wide);
            for (const LevelMask &level : levels) {
                limit_features(level.mask);
                zu::hifi::select_kernel()(run);
                zu::hifi::select_wide_kernel()(wide);
                if (fits) zu::hifi::select_whole_kernel()(whole);
            }
            limit_features(~0u);
            continue;
        }
        double plain_wide = 1e30;
        for (int round = 0; round < 3; ++round) {
            plain_wide = std::min(plain_wide, time_kernel(zu::hifi::run_wide, wide, std::max(1, reps / 8)));
        }
        char name[32];
        std::snprintf(name, sizeof name, "q%d %d->%d x%d", c.veryHigh ? 4 : 3, c.in, c.out, c.channels);
        for (const LevelMask &level : levels) {
            limit_features(level.mask);
            // The two kernels in turns, the best of each: a machine busy in between slows both.
            const zu::hifi::RunKernel checked[] = {zu::hifi::select_wide_kernel(),
                                                   fits ? zu::hifi::select_whole_kernel() : nullptr};
            const zu::hifi::Run *checked_runs[] = {&wide, &whole};
            for (int i = 0; i < 2; ++i) {
                if (checked[i] == nullptr) continue;
                std::fill(out.begin(), out.end(), 0);
                checked[i](*checked_runs[i]);
                if (out != reference) {
                    std::printf("%s %s: kernel %d differs from the plain one\n", name, level.name, i);
                    return 1;
                }
            }
            double narrow = 1e30, vector = 1e30, summed64 = 1e30;
            for (int round = 0; round < kRounds; ++round) {
                narrow = std::min(narrow, time_kernel(zu::hifi::select_kernel(), run, reps));
                vector = std::min(vector, time_kernel(zu::hifi::select_wide_kernel(), wide, reps));
                if (fits) summed64 = std::min(summed64, time_kernel(zu::hifi::select_whole_kernel(), whole, reps));
            }
            if (!fits) summed64 = 0;
            std::printf("%-19s %-7s %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f\n", name, level.name, narrow, vector, summed64,
                        plain_wide, vector / narrow, summed64 / narrow);
        }
        limit_features(~0u);
    }
    return 0;
}
