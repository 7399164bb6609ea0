// Fixtures of the up-sampler tests: an instance set up by hand for one factor and step,
// one channel run through a kernel with guard samples after its output, and loud input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/reference.h"
#include "zuResample/zuResample.h"

namespace zutest {

using Upsampler = int32_t (*)(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *);

inline constexpr int16_t kGuardSample = 0x5A5A;
inline constexpr std::size_t kGuardSamples = 64;

// A zero-initialised instance at the start of a stream (phase 1024) with the given factor,
// step (Q20 input frames per output frame), its phase table, and the interpolation.
inline std::unique_ptr<ResampleInstance> make_upsampler(
    int32_t factor, int32_t in_per_out, int32_t (*interpolate)(int32_t, int32_t, int32_t) = nullptr) {
    auto inst = std::make_unique<ResampleInstance>();
    inst->phase = 1024;
    inst->interpolate = interpolate;
    inst->inPerOut = in_per_out;
    inst->upFactor = factor;
    const auto t = zuref::phase_table(factor, in_per_out);
    std::copy(t.begin(), t.end(), inst->phaseTable);
    return inst;
}

// Runs a kernel on one channel's samples; the result has exactly the returned frames, and
// nothing after them may be written.
inline std::vector<int16_t> run_mono(Upsampler k, ResampleInstance &inst,
                                     const std::vector<int16_t> &x, std::size_t room = 4096) {
    std::vector<int16_t> out(room + kGuardSamples, kGuardSample);
    const int32_t n = k(&inst, x.data(), static_cast<int32_t>(x.size()), 1, out.data());
    EXPECT_TRUE(std::all_of(out.begin() + n, out.end(), [](int16_t v) { return v == kGuardSample; }));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Full-scale noise for `full_in_ten` tenths of the samples, the rest runs of the extreme
// values (which make the cubic overshoot), zero and one either side of it.
inline std::vector<int16_t> loud_samples(std::mt19937 &rng, std::size_t n, int full_in_ten) {
    constexpr int16_t kEdges[] = {-32768, 32767, -32768, 32767, 0, -1, 1};
    std::uniform_int_distribution<int> full(-32768, 32767), pick(0, 9), edge(0, 6);
    std::vector<int16_t> x(n);
    for (auto &v : x) v = pick(rng) < full_in_ten ? static_cast<int16_t>(full(rng)) : kEdges[edge(rng)];
    return x;
}

// Channel c of an interleaved block.
inline std::vector<int16_t> channel_of(const std::vector<int16_t> &in, int32_t channels, int32_t c) {
    std::vector<int16_t> x;
    for (std::size_t i = static_cast<std::size_t>(c); i < in.size(); i += static_cast<std::size_t>(channels)) {
        x.push_back(in[i]);
    }
    return x;
}

// Runs a kernel on an interleaved block: it must give want[c] in every channel c, frame by
// frame, and write nothing past them.
inline void expect_block(Upsampler k, ResampleInstance &inst, const std::vector<int16_t> &in,
                         int32_t channels, const std::vector<std::vector<int16_t>> &want) {
    const auto frames = static_cast<int32_t>(in.size() / static_cast<std::size_t>(channels));
    const std::size_t count = want[0].size();
    std::vector<int16_t> out(count * static_cast<std::size_t>(channels) + kGuardSamples, kGuardSample);
    const int32_t got = k(&inst, in.data(), frames, channels, out.data());
    ASSERT_EQ(static_cast<std::size_t>(got), count) << "frames " << frames;
    for (std::size_t o = 0; o < count; ++o) {
        for (int32_t c = 0; c < channels; ++c) {
            ASSERT_EQ(out[o * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)],
                      want[static_cast<std::size_t>(c)][o])
                << "frames " << frames << ", output " << o << ", channel " << c;
        }
    }
    ASSERT_TRUE(std::all_of(out.end() - kGuardSamples, out.end(),
                            [](int16_t v) { return v == kGuardSample; }));
}

}  // namespace zutest
