// The vector kernels against the plain ones: every exported building block, and whole
// streams, run on the same random data once with the plain kernels alone and once per
// vector level this processor offers; outputs, counts and carried state must be equal.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "mix/mix.h"
#include "mix/simd/mix_vector.h"
#include "pipeline/core_input_in_place.h"
#include "pipeline/simd/kernels.h"
#include "pipeline/simd/mono_mix.h"
#include "simd/cpu.h"
#include "support/reference.h"
#include "support/test_support.h"

namespace {

using zu::simd::limit_features;

struct Level {
    const char *name;
    uint32_t mask;
};

// The vector levels to compare with the plain kernels, narrowest first.
std::vector<Level> vector_levels() {
    using namespace zu::simd;
    std::vector<Level> levels;
#if ZU_SIMD_X86
    levels.push_back({"sse2", kSse2});
    levels.push_back({"ssse3", kSse2 | kSsse3});
    levels.push_back({"sse4.1", kSse2 | kSsse3 | kSse41});
    levels.push_back({"avx2", kSse2 | kSsse3 | kSse41 | kAvx2});
    levels.push_back({"avx512", kSse2 | kSsse3 | kSse41 | kAvx2 | kAvx512Vnni});
#elif ZU_SIMD_NEON
    levels.push_back({"neon", kNeon});
#endif
    return levels;
}

// Restores every feature when a test ends, whatever it did.
class Simd : public ::testing::Test {
protected:
    void TearDown() override { limit_features(~0u); }

    // Runs make() with the plain kernels, then at every vector level; each result must
    // equal the plain one. make() returns a vector of words describing everything it saw.
    template <typename Make>
    void expect_same(Make make, const char *what, uint32_t seed) {
        limit_features(0);
        const std::vector<int64_t> want = make();
        for (const Level &level : vector_levels()) {
            limit_features(level.mask);
            const std::vector<int64_t> got = make();
            ASSERT_EQ(got.size(), want.size()) << what << " at " << level.name << ", seed " << seed;
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got[i], want[i])
                    << what << " at " << level.name << ", seed " << seed << ", word " << i;
            }
        }
        limit_features(~0u);
    }
};

// Adds samples, state words and counts to a result.
struct Record {
    std::vector<int64_t> words;
    template <typename T>
    void add(const T *p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) words.push_back(static_cast<int64_t>(p[i]));
    }
    void add(int64_t v) { words.push_back(v); }
};

// Random 16-bit samples: full scale with the extremes often (the cubic's overshoot and
// saturation), or quiet.
std::vector<int16_t> random_block(std::mt19937 &rng, std::size_t n) {
    std::vector<int16_t> v(n);
    const int kind = static_cast<int>(rng() % 3);
    for (int16_t &s : v) {
        const uint32_t r = rng();
        if (kind == 0) {
            s = static_cast<int16_t>(r >> 16);
        } else if (kind == 1) {
            s = (r & 1) ? int16_t{32767} : int16_t{-32768};
        } else {
            s = static_cast<int16_t>(static_cast<int32_t>(r % 601) - 300);
        }
    }
    return v;
}

constexpr int32_t kRates[] = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                              44100, 48000, 64000, 88200, 96000, 176400, 192000};

using zuref::q20_ratio;

using zutest::Instance;

// The kernel tables follow the features that are allowed: with none, no vector entry does
// anything (else every comparison here would set vector kernels beside themselves), and
// each level brings the entries its instructions allow.
TEST_F(Simd, KernelTablesFollowTheAllowedFeatures) {
    using namespace zu::simd;
    std::vector<Level> levels = vector_levels();
    levels.insert(levels.begin(), Level{"plain", 0});
    std::vector<int32_t> wide(64, 1 << 8);
    std::vector<int16_t> narrow(64, 1), out(128);
    const std::vector<uint8_t> bytes(256, 0x11);
    int32_t gain = 1 << 23;
    int32_t *rows[1] = {&gain};
    const zu::kernel::MonoGains gains = zu::kernel::mono_gains(3, 5, 0);
    for (const Level &level : levels) {
        limit_features(level.mask);
        const uint32_t f = features();
        const auto has_any = [f](uint32_t set) { return (f & set) != 0; };
        const zu::kernel::PipelineKernels &k = zu::kernel::pipeline_kernels();
        HalfbandState state{};
        EXPECT_EQ(k.separate1(wide.data(), narrow.data(), 64, 8) > 0, has_any(kSse2 | kNeon)) << level.name;
        EXPECT_EQ(k.narrow24(bytes.data(), out.data(), 64) > 0, has_any(kSsse3 | kNeon)) << level.name;
        EXPECT_EQ(k.widen16(bytes.data(), wide.data(), 64) > 0, has_any(kAvx2 | kNeon)) << level.name;
        EXPECT_EQ(k.upsample_by2 != nullptr, has_any(kSse41 | kNeon)) << level.name;
        EXPECT_EQ(k.downsample_by2 != nullptr, has_any(kSse41 | kNeon)) << level.name;
        EXPECT_EQ(k.mono_mix_plane(narrow.data(), 64, gains, out.data()) > 0, has_any(kSse41 | kNeon))
            << level.name;
        if (k.upsample_by2 != nullptr) k.upsample_by2(narrow.data(), 8, out.data(), &state);
        const zu::kernel::MixRun run{rows, 1, 1, wide.data(), 8, 0, out.data()};
        EXPECT_EQ(zu::kernel::mix_kernels().mix(run), has_any(kAvx2 | kNeon)) << level.name;
    }
    limit_features(~0u);
}

// Every up-sampler over random blocks, steps, phases, factors and histories, with the
// library's own interpolation and with a host's (where only the plain loops apply).
int32_t host_lerp(int32_t a, int32_t b, int32_t f) {
    return static_cast<int32_t>((int64_t{a} + b) / 2 + (f & 7));
}

TEST_F(Simd, UpSamplers) {
    using Up = int32_t (*)(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *);
    const struct {
        const char *name;
        Up fn;
        bool whole;  // a whole-number factor from the phase table
    } kinds[] = {{"RateUpNormHigh", &RateUpNormHigh, false},
                 {"RateUpNormHighMulti", &RateUpNormHighMulti, true},
                 {"RateUpLow", &RateUpLow, false},
                 {"RateUpLowMulti", &RateUpLowMulti, true},
                 {"RateUp2x", &RateUp2x, true}};
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        std::mt19937 rng(seed);
        const auto &kind = kinds[seed % 5];
        const int32_t channels = static_cast<int32_t>(rng() % 4 == 0 ? 1 + rng() % 8 : 1 + rng() % 2);
        const int32_t frames = static_cast<int32_t>(3 + rng() % 600);
        const int32_t a = kRates[rng() % 14], b = kRates[rng() % 14];
        const int32_t step = rng() % 5 == 0 ? static_cast<int32_t>((1 << 16) + rng() % (1 << 21))
                                            : q20_ratio(a < b ? a : b, a < b ? b : a);
        const int32_t factor = kind.fn == &RateUp2x ? 2 : static_cast<int32_t>(1 + rng() % 16);
        int32_t table[ZU_PHASE_TABLE_SIZE];
        for (int32_t k = 0; k < ZU_PHASE_TABLE_SIZE; ++k) {
            table[k] = rng() % 20 == 0 ? static_cast<int32_t>(rng()) : ((512 + k * (1048576 / factor)) >> 10) & 1023;
        }
        const std::vector<int16_t> in = random_block(rng, static_cast<std::size_t>(frames * channels));
        int32_t history[3 * ZU_MAX_CHANNELS];
        for (int32_t &w : history) w = static_cast<int16_t>(rng() >> 16);
        const int32_t phase = static_cast<int32_t>(rng() % 1025);
        const bool host = rng() % 6 == 0;
        const int64_t most = kind.whole ? int64_t{factor} * frames : ((int64_t{frames} << 20) / step + 8);
        const std::size_t room = static_cast<std::size_t>(most * channels + 64);
        expect_same([&] {
            Instance inst;
            std::memcpy(inst.h->history, history, sizeof history);
            std::memcpy(inst.h->phaseTable, table, sizeof table);
            inst.h->inPerOut = step;
            inst.h->phase = phase;
            inst.h->upFactor = factor;
            inst.h->interpolate = host ? &host_lerp : &LinerInterpolation;
            std::vector<int16_t> out(room, 0x5A5A);
            Record r;
            r.add(kind.fn(inst.h, in.data(), frames, channels, out.data()));
            r.add(out.data(), out.size());
            r.add(inst.h->history, 3 * ZU_MAX_CHANNELS);
            r.add(inst.h->phase);
            return r.words;
        }, kind.name, seed);
    }
}

// The FIR runs of the down-sampler and the smoothing step over several blocks, with the
// configured filters and with random coefficients of any size (the products are exact
// for every int32 coefficient).
TEST_F(Simd, DownSamplingAndSmoothing) {
    // Rate pairs of every ratio class (up to 1/4, 1/2, 3/4, above), down and up; with the
    // three qualities they give every filter length the converter designs.
    const int32_t pairs[][2] = {{192000, 32000}, {96000, 48000}, {64000, 44100}, {48000, 44100},
                                {11025, 44100}, {22050, 44100}, {32000, 44100}, {44100, 48000}};
    uint32_t seed = 0;
    for (const auto &rates : pairs) {
        for (int32_t quality = 0; quality < 3; ++quality) {
            for (int32_t channels = 1; channels <= 3; ++channels) {
                for (int variant = 0; variant < 4; ++variant) {
                    std::mt19937 rng(++seed);
                    const bool smoothing = rates[0] < rates[1];
                    if (smoothing && quality != 2) continue;
                    const bool random_coeffs = variant == 3;
                    std::vector<int32_t> coeffs(ZU_FIR_MAX_TAPS);
                    for (int32_t &c : coeffs) c = static_cast<int32_t>(rng());
                    std::vector<std::vector<int16_t>> blocks;
                    for (int b = 0; b < 4; ++b) {
                        const auto frames = static_cast<std::size_t>(b == 0 ? 256 : 100 + rng() % 2000);
                        blocks.push_back(random_block(rng, frames * static_cast<std::size_t>(channels)));
                    }
                    expect_same([&] {
                        Instance inst;
                        ResampleInstance *h = inst.h;
                        h->inRate = rates[0];
                        h->outRate = rates[1];
                        h->quality = quality;
                        h->inChannels = channels;
                        h->outChannels = channels;
                        InitResample(h);
                        if (random_coeffs) std::memcpy(h->filter->coeffs, coeffs.data(), coeffs.size() * 4);
                        Record r;
                        r.add(h->filterLength);
                        for (const auto &block : blocks) {
                            const int32_t frames = static_cast<int32_t>(block.size()) / channels;
                            std::vector<int16_t> buf(static_cast<std::size_t>(frames * 24 + 64) * 8, 0x5A5A);
                            if (smoothing) {
                                std::memcpy(buf.data(), block.data(), block.size() * 2);
                                r.add(SmoothFilterProcess(h, frames, channels, buf.data()));
                            } else {
                                r.add(RateCore(h, block.data(), frames, channels, buf.data()));
                            }
                            r.add(buf.data(), buf.size());
                            r.add(h->filterPos);
                            r.add(h->filter->histCount);
                            r.add(h->filter->histBuf, ZU_FIR_HIST_SAMPLES);
                        }
                        return r.words;
                    }, smoothing ? "SmoothFilterProcess" : "down-sampling", seed);
                }
            }
        }
    }
}

// The block mix for every pair of counts, gains of any size, in place and into another
// buffer.
TEST_F(Simd, Mixer) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const int32_t in = static_cast<int32_t>(1 + rng() % 8), out = static_cast<int32_t>(1 + rng() % 8);
        const int32_t width = static_cast<int32_t>(2 + rng() % 3);
        const int32_t frames = static_cast<int32_t>(rng() % 700);
        const bool in_place = rng() % 2 == 0;
        const bool wide_gains = rng() % 3 == 0;
        std::vector<int32_t> gains(static_cast<std::size_t>(in * out));
        for (int32_t &g : gains) {
            g = wide_gains ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % (1 << 24)) - (1 << 23);
        }
        const std::size_t words = static_cast<std::size_t>(frames) * static_cast<std::size_t>(in > out ? in : out) + 8;
        std::vector<int32_t> input(words);
        for (int32_t &v : input) {
            v = rng() % 8 == 0 ? static_cast<int32_t>(rng())
                               : static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(rng())) << (8 * (width - 2)));
        }
        expect_same([&] {
            Instance inst;
            ResampleInstance *h = inst.h;
            h->inChannels = in;
            h->outChannels = out;
            h->sampleBytes = width;
            h->mixMode = 1;
            InitChanDnUpMix(h);
            for (int32_t k = 0; k < out; ++k) {
                for (int32_t c = 0; c < in; ++c) h->mixMatrix[k][c] = gains[static_cast<std::size_t>(k * in + c)];
            }
            std::vector<int32_t> buf = input;
            std::vector<int16_t> dst(words * 2, 0x5A5A);
            Record r;
            if (in_place) {
                r.add(ChannelDownMixType(h, buf.data(), frames, reinterpret_cast<int16_t *>(buf.data())));
                r.add(buf.data(), buf.size());
            } else {
                r.add(ChannelDownMixType(h, buf.data(), frames, dst.data()));
                r.add(dst.data(), dst.size());
            }
            h->mixMode = 0;
            return r.words;
        }, "ChannelDownMixType", seed);
    }
}

// The block mix from narrowed 16-bit samples (the pipeline's frames), through the matrix
// or a selection, in place and into another buffer: at every level the same output as the
// mix of those samples widened to the input's width.
TEST_F(Simd, MixNarrowed) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const int32_t in = static_cast<int32_t>(1 + rng() % 8), out = static_cast<int32_t>(1 + rng() % 8);
        const int32_t width = static_cast<int32_t>(2 + rng() % 3);
        const int32_t frames = static_cast<int32_t>(rng() % 700);
        const bool in_place = rng() % 2 == 0;
        const bool selects = rng() % 4 == 0;
        const uint32_t mask = rng() & 0xFF;
        const bool wide_gains = rng() % 3 == 0;
        std::vector<int32_t> gains(static_cast<std::size_t>(in * out));
        for (int32_t &g : gains) {
            g = wide_gains ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % (1 << 24)) - (1 << 23);
        }
        const std::size_t samples = static_cast<std::size_t>(frames) * ZU_MAX_CHANNELS + 16;
        const std::vector<int16_t> narrowed = random_block(rng, samples);
        const auto mix = [&](bool from_narrowed) {
            Instance inst;
            ResampleInstance *h = inst.h;
            h->inChannels = in;
            h->outChannels = selects ? std::popcount(mask) : out;
            h->sampleBytes = width;
            h->mixMode = selects ? ZU_MIX_SELECT : ZU_MIX_MATRIX;
            h->selectMask = mask;
            std::vector<int16_t> dst(samples, 0x5A5A);
            Record r;
            if (!selects) {
                InitChanDnUpMix(h);
                for (int32_t k = 0; k < out; ++k) {
                    for (int32_t c = 0; c < in; ++c) h->mixMatrix[k][c] = gains[static_cast<std::size_t>(k * in + c)];
                }
            }
            if (from_narrowed) {
                std::vector<int16_t> buf = narrowed;
                int16_t *to = in_place ? buf.data() : dst.data();
                r.add(zu::mix_narrowed(h, buf.data(), frames, to));
                r.add(to, static_cast<std::size_t>(frames) * static_cast<std::size_t>(h->outChannels));
            } else {
                std::vector<int32_t> wide(samples);
                for (std::size_t i = 0; i < samples; ++i) {
                    wide[i] = static_cast<int32_t>(static_cast<uint32_t>(narrowed[i]) << (8 * (width - 2)));
                }
                r.add(ChannelDownMixType(h, wide.data(), frames, dst.data()));
                r.add(dst.data(), static_cast<std::size_t>(frames) * static_cast<std::size_t>(h->outChannels));
            }
            h->mixMode = 0;
            return r.words;
        };
        expect_same([&] { return mix(true); }, "mix_narrowed", seed);
        ASSERT_EQ(mix(true), mix(false)) << "seed " << seed;
    }
}

// Mono mixed to mono through a 1 x 2 row, from a plane and from int32 samples (also in
// place): the same as the block mix of the two equal channels, at every level.
TEST_F(Simd, MonoMix) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const int32_t width = static_cast<int32_t>(2 + rng() % 3);
        const int shift = 8 * (width - 2);
        const int32_t n = static_cast<int32_t>(rng() % 600);
        // Any 32-bit gains, gains up to 1.0 of either sign, or powers of two up to 1.0 (the
        // usual row is 2^22, 2^22), which the vector forms take as shifts.
        const uint32_t kind = rng() % 3;
        const auto gain = [&] {
            return kind == 0 ? static_cast<int32_t>(rng())
                   : kind == 1 ? static_cast<int32_t>(rng() % (1 << 24)) - (1 << 23)
                               : int32_t{1} << (rng() % 24);
        };
        const int32_t g0 = gain(), g1 = gain();
        const zu::kernel::MonoGains gains = zu::kernel::mono_gains(g0, g1, shift);
        const std::vector<int16_t> plane = random_block(rng, static_cast<std::size_t>(n));
        std::vector<int32_t> wide(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < wide.size(); ++i) {
            // Samples of the width, or any word at all (which the narrowing saturates).
            wide[i] = rng() % 8 == 0 ? static_cast<int32_t>(rng())
                                     : static_cast<int32_t>(static_cast<uint32_t>(plane[i]) << shift) |
                                           static_cast<int32_t>(rng() & ((1u << shift) - 1));
        }
        const bool in_place = rng() % 2 == 0;
        const auto mix_all = [&] {
            Record r;
            std::vector<int16_t> out(static_cast<std::size_t>(n) + 8, 0x5A5A);
            zu::kernel::mono_mix_plane(plane.data(), n, gains, out.data());
            r.add(out.data(), out.size());
            std::vector<int32_t> x = wide;
            x.push_back(0x5A5A5A5A);
            int16_t *dst = in_place ? reinterpret_cast<int16_t *>(x.data()) : out.data();
            zu::kernel::mono_mix_wide(x.data(), n, gains, dst);
            r.add(dst, static_cast<std::size_t>(n) + 2);
            return r.words;
        };
        expect_same(mix_all, "mono mix", seed);

        // The block mix of the duplicated channel, from plane and from int32 samples.
        Instance inst;
        ResampleInstance *h = inst.h;
        h->inChannels = 2;
        h->outChannels = 1;
        h->sampleBytes = width;
        h->mixMode = 1;
        InitChanDnUpMix(h);
        h->mixMatrix[0][0] = gains.g0_q23;
        h->mixMatrix[0][1] = gains.g1_q23;
        const auto block_mix = [&](bool from_plane) {
            std::vector<int32_t> pairs(2 * wide.size());
            for (std::size_t i = 0; i < wide.size(); ++i) {
                const int32_t v = from_plane ? plane[i] : zu::sat16(wide[i] >> shift);
                pairs[2 * i] = pairs[2 * i + 1] = static_cast<int32_t>(static_cast<uint32_t>(v) << shift);
            }
            std::vector<int16_t> out(wide.size());
            ChannelDownMixType(h, pairs.data(), n, out.data());
            return out;
        };
        const std::vector<int16_t> want_plane = block_mix(true), want_wide = block_mix(false);
        const std::vector<int64_t> got = mix_all();
        const std::size_t wide_at = static_cast<std::size_t>(n) + 8;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            ASSERT_EQ(got[i], want_plane[i]) << "from the plane, seed " << seed << ", sample " << i;
            ASSERT_EQ(got[wide_at + i], want_wide[i]) << "from int32, seed " << seed << ", sample " << i;
        }
        h->mixMode = 0;
    }
}

// The half-band filters with states the filters make and with any words at all (where the
// 32-bit wrap-around acts), over odd and even counts.
TEST_F(Simd, HalfBand) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        HalfbandState start{};
        const bool wide = rng() % 4 == 0;
        for (int32_t &w : start.w) {
            w = wide ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % (1 << 29)) - (1 << 28);
        }
        const int32_t count = static_cast<int32_t>(rng() % 2100);
        const std::vector<int16_t> in = random_block(rng, static_cast<std::size_t>(count) + 1);
        const bool up = rng() % 2 == 0;
        expect_same([&] {
            HalfbandState s = start;
            std::vector<int16_t> out(2 * in.size() + 16, 0x5A5A);
            Record r;
            if (up) {
                r.add(zuUpsampleBy2(in.data(), static_cast<int16_t>(count), out.data(), &s));
            } else {
                r.add(zuDownsampleBy2(in.data(), count, out.data(), &s) - in.data());
            }
            r.add(out.data(), out.size());
            r.add(s.w, 8);
            return r.words;
        }, up ? "zuUpsampleBy2" : "zuDownsampleBy2", seed);
    }
}

// Separation and merging of every channel count, width and merge form, over frame counts
// that leave every kind of remainder.
TEST_F(Simd, Planes) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const int32_t channels = static_cast<int32_t>(1 + rng() % 8);
        const int32_t width = static_cast<int32_t>(2 + rng() % 3);
        const int32_t frames = static_cast<int32_t>(rng() % (3584 / channels + 1));
        const bool mono_input = channels == 1 && rng() % 2 == 0;
        const int32_t mix_mode = static_cast<int32_t>(rng() % 3) - 1;
        const bool separate = rng() % 2 == 0;
        std::vector<int32_t> work(ZU_WORK_BYTES / 4);
        for (int32_t &v : work) {
            v = rng() % 10 == 0 ? static_cast<int32_t>(rng())
                                : static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(rng())) << (8 * (width - 2)));
        }
        const std::vector<int16_t> planes_in = random_block(rng, ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES);
        expect_same([&] {
            Instance inst;
            ResampleInstance *h = inst.h;
            h->sampleBytes = width;
            h->inChannels = mono_input ? 1 : channels;
            h->mixMode = mix_mode;
            std::memcpy(h->work, work.data(), ZU_WORK_BYTES);
            std::vector<int16_t> planes = planes_in;
            if (separate) {
                h->workCount = frames * channels;
                zuSeparateChannels(h, planes.data(), channels, frames);
            } else {
                zuMergeChannels(h, planes.data(), channels, frames);
            }
            Record r;
            r.add(planes.data(), planes.size());
            r.add(h->work, ZU_WORK_BYTES / 4);
            r.add(h->workCount);
            r.add(h->inChannels);
            h->inChannels = 1;
            h->mixMode = 0;
            return r.words;
        }, separate ? "zuSeparateChannels" : "zuMergeChannels", seed);
    }
}

// The frame brought into the core's form in place, as the direct path does it, from the
// fetched int32 samples or from the narrowed int16 ones: the same words as splitting into
// planes and merging again, at every level. The mixer takes the same int16 frames
// (MixNarrowed below).
TEST_F(Simd, FrameInPlace) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const int32_t channels = static_cast<int32_t>(1 + rng() % 8);
        const int32_t width = static_cast<int32_t>(2 + rng() % 3);
        const int shift = 8 * (width - 2);
        const int32_t frames = static_cast<int32_t>(rng() % (3584 / channels + 1));
        const bool from_narrow = rng() % 2 == 0;  // the fetch left int16 samples
        std::vector<int32_t> work(ZU_WORK_BYTES / 4);
        for (int32_t &v : work) {  // samples of the width, as the fetch leaves them
            v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(rng())) << shift) |
                static_cast<int32_t>(rng() & ((1u << shift) - 1));
        }
        const int32_t n = frames * channels;
        const std::size_t out_words = static_cast<std::size_t>(channels == 1 ? 2 * n : n);
        const std::size_t compared = (out_words + 1) / 2;
        std::vector<int32_t> narrow = work;
        for (int32_t i = 0; i < n; ++i) {
            reinterpret_cast<int16_t *>(narrow.data())[i] = zu::sat16(work[static_cast<std::size_t>(i)] >> shift);
        }
        const auto in_place = [&] {
            std::vector<int32_t> w = from_narrow ? narrow : work;
            if (from_narrow) {
                if (channels == 1) zu::double_in_place(reinterpret_cast<int16_t *>(w.data()), n);
            } else if (channels == 1) {
                zu::narrow_twice_in_place(w.data(), n, shift);
            } else {
                zu::narrow_in_place(w.data(), n, shift);
            }
            // Only the words the core reads: int16 pairs packed in int32 words.
            if (out_words % 2 == 1) w[compared - 1] &= 0xFFFF;
            Record r;
            r.add(w.data(), compared);
            return r.words;
        };
        expect_same(in_place, "frame in place", seed);

        Instance inst;
        ResampleInstance *h = inst.h;
        h->sampleBytes = width;
        h->inChannels = channels;
        h->mixMode = 0;
        h->workCount = n;
        std::memcpy(h->work, work.data(), ZU_WORK_BYTES);
        std::vector<int16_t> planes(ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES);
        zuSeparateChannels(h, planes.data(), channels, frames);
        zuMergeChannels(h, planes.data(), h->inChannels, frames);
        if (out_words % 2 == 1) h->work[compared - 1] &= 0xFFFF;
        const std::vector<int64_t> got = in_place();
        for (std::size_t i = 0; i < compared; ++i) {
            ASSERT_EQ(got[i], h->work[i]) << "seed " << seed << ", word " << i;
        }
        h->inChannels = 1;
    }
}

// Whole streams through the entry points, over the formats the vector kernels serve and a
// few they do not, in random chunks.
TEST_F(Simd, Streams) {
    struct Format {
        int32_t inRate, outRate, inChannels, outChannels, quality, width;
    };
    const Format formats[] = {
        {44100, 48000, 2, 2, 1, 2}, {44100, 48000, 1, 1, 1, 2}, {44100, 48000, 2, 2, 0, 2},
        {22050, 48000, 1, 2, 2, 3}, {48000, 44100, 2, 2, 1, 2}, {48000, 8000, 1, 1, 1, 2},
        {8000, 48000, 1, 1, 1, 2},  {16000, 44100, 2, 2, 0, 4}, {48000, 96000, 2, 2, 1, 2},
        {44100, 176400, 1, 1, 1, 2}, {96000, 48000, 2, 2, 2, 2}, {48000, 48000, 6, 2, 1, 2},
        {48000, 48000, 2, 2, 1, 3}, {48000, 48000, 2, 2, 1, 4}, {32000, 44100, 4, 4, 1, 2},
        {11025, 48000, 2, 2, 0, 2}, {192000, 44100, 2, 1, 1, 3}, {24000, 48000, 2, 2, 0, 2},
    };
    uint32_t seed = 0;
    for (const Format &f : formats) {
        ++seed;
        const std::size_t samples =
            static_cast<std::size_t>(f.inChannels * (f.inChannels == 1 ? 512 : 256)) * 5 + 77;
        const std::vector<uint8_t> input = zutest::random_pcm(samples, f.width, seed);
        expect_same([&] {
            zutest::Converter::Settings s;
            s.inRate = f.inRate;
            s.outRate = f.outRate;
            s.inChannels = f.inChannels;
            s.outChannels = f.outChannels;
            s.quality = f.quality;
            s.sampleBytes = f.width;
            zutest::Converter c(s);
            const zutest::StreamResult r = zutest::stream(c, input, {1000, 1, 4097, 333}, 1 << 17);
            Record rec;
            rec.add(r.output.data(), r.output.size());
            rec.add(r.codes.data(), r.codes.size());
            rec.add(r.guard_ok);
            return rec.words;
        }, "stream", seed);
    }
}

}  // namespace
