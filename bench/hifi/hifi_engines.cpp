/*
 * Wraps two stereo-or-other, 16-bit resamplers as bench engines, each built by the factory inside
 * its EngineSpec. Both take interleaved frames, count `room` and their return value in samples
 * rather than frames, and return -1 when they cannot run. HifiEngine feeds the integer engine
 * block by block. ModelEngine keeps the whole input and convolves it directly with DenseKaiser's
 * tabulated filter, so both carry state from one call to the next and serve one stream each.
 */
#include "hifi_engines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rate/hifi/hifi.h"

namespace zuhifi {

namespace {

using zubench::Engine;
using zubench::Format;

constexpr int32_t kMaxBlock = 1024;

class HifiEngine final : public Engine {
public:
    explicit HifiEngine(const Format &f) : channels_(f.inChannels) {
        // Returning here leaves engine_ null, which process() reports as -1; a create() that
        // yields null ends the same way.
        if (f.sampleBytes != 2 || f.outBytes != 2) return;
        cmnMemFillPointer(0);
        engine_ = zu::hifi::create(&g_memOP, {f.inRate, f.outRate, f.inChannels, kMaxBlock}, nullptr);
    }
    ~HifiEngine() override { zu::hifi::destroy(engine_); }
    long process(const uint8_t *in, std::size_t frames, void *output, std::size_t room) override {
        if (engine_ == nullptr) return -1;
        auto *out = static_cast<int16_t *>(output);
        const auto *src = reinterpret_cast<const int16_t *>(in);
        long written = 0;
        while (frames > 0) {
            const auto n = static_cast<int32_t>(std::min<std::size_t>(frames, kMaxBlock));
            // room and written count samples, the engine counts frames, hence the division; got is
            // turned back into samples below.
            const auto space = static_cast<int32_t>((room - static_cast<std::size_t>(written)) /
                                                    static_cast<std::size_t>(channels_));
            const int32_t got = zu::hifi::process(engine_, src, n, out + written, space);
            if (got < 0) return -1;
            written += got * channels_;
            src += n * channels_;
            frames -= static_cast<std::size_t>(n);
        }
        return written;
    }

private:
    int channels_;
    zu::hifi::Engine *engine_ = nullptr;
};

// The prototype in doubles, tabulated densely (linear interpolation between 4096 points
// per period is far below the figures measured).
class DenseKaiser {
public:
    DenseKaiser() : table_(48 * kDensity + 2) {
        for (std::size_t i = 0; i < table_.size(); ++i) table_[i] = exact(static_cast<double>(i) / kDensity);
    }
    double operator()(double u) const {
        const double a = std::fabs(u) * kDensity;
        const auto i = static_cast<std::size_t>(a);
        // The two extra entries let u = 48 still interpolate: index 196608 needs 196609, the last
        // one. Beyond that the filter is zero.
        if (i + 1 >= table_.size()) return 0.0;
        const double f = a - static_cast<double>(i);
        return table_[i] + f * (table_[i + 1] - table_[i]);
    }

private:
    static constexpr int kDensity = 4096;
    static constexpr double kCutoff = 0.965;  // the prototype of tools/gen_hifi_prototype.cpp
    static constexpr double kBeta = 11.8;
    static double exact(double u) {
        const double x = u / 48.0;
        if (x >= 1.0) return 0.0;
        const double w = std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - x * x)) / std::cyl_bessel_i(0.0, kBeta);
        const double a = M_PI * kCutoff * u;
        return kCutoff * (a == 0.0 ? 1.0 : std::sin(a) / a) * w;
    }
    std::vector<double> table_;
};

class ModelEngine final : public Engine {
public:
    explicit ModelEngine(const Format &f)
        : in_(f.inRate), out_(f.outRate), channels_(f.inChannels),
          scale_(std::min(1.0, static_cast<double>(f.outRate) / f.inRate)),
          support_(48.0 / scale_), ok_(f.sampleBytes == 2 && f.outBytes == 2) {}
    long process(const uint8_t *in, std::size_t frames, void *output, std::size_t room) override {
        if (!ok_) return -1;
        auto *out = static_cast<int16_t *>(output);
        const auto *src = reinterpret_cast<const int16_t *>(in);
        x_.insert(x_.end(), src, src + frames * static_cast<std::size_t>(channels_));
        const auto have = static_cast<int64_t>(x_.size()) / channels_;
        long written = 0;
        for (;;) {
            // Position of the next output in input samples: at 44100 to 48000, output 160 falls on
            // input 147.
            const double t = static_cast<double>(next_) * in_ / out_;  // exact below 2^53
            const auto first = static_cast<int64_t>(std::floor(t - support_));
            const auto last = static_cast<int64_t>(std::ceil(t + support_));
            // Stops before next_ moves on, so the following call resumes at this same output once
            // more input or room is there.
            if (last >= have || static_cast<std::size_t>(written + channels_) > room) break;
            for (int c = 0; c < channels_; ++c) {
                double sum = 0, gain = 0;
                for (int64_t j = first; j <= last; ++j) {
                    const double h = kernel_((t - static_cast<double>(j)) * scale_);
                    gain += h;
                    // Samples before the stream's start count as zeros, yet their weights stay in
                    // gain, so the first outputs are not boosted.
                    if (j >= 0) sum += h * x_[static_cast<std::size_t>(j * channels_ + c)];
                }
                // Dividing by the sum of the weights gives a constant input unity gain at every
                // fractional position.
                const double y = std::nearbyint(sum / gain);
                out[written++] = static_cast<int16_t>(std::clamp(y, -32768.0, 32767.0));
            }
            ++next_;
        }
        return written;
    }

private:
    int in_, out_, channels_;
    // support_ is initialised from scale_, so scale_ must stay declared first.
    double scale_, support_;
    bool ok_;  // 16-bit in and out only
    int64_t next_ = 0;
    // Indexed by absolute frame number, so nothing is dropped from the front and it grows with the
    // stream.
    std::vector<int16_t> x_;
    DenseKaiser kernel_;
};

}  // namespace

zubench::EngineSpec hifi_spec() {
    return {"zuResample hifi", false, -1,
            [](const Format &f) { return std::unique_ptr<Engine>(new HifiEngine(f)); }};
}

zubench::EngineSpec model_spec() {
    return {"double model", false, -1,
            [](const Format &f) { return std::unique_ptr<Engine>(new ModelEngine(f)); }};
}

}  // namespace zuhifi
