/*
 * Computes in double precision what the fixed-point converter approximates, as an engine that can
 * be measured like the others. Channel 0 of the host's input is cut into library frames and raised
 * by the library's own half-band doublings, then interpolated and, where the path has one,
 * low-passed with the taps the library configured. Rounding to 16 bits after the doublings happens
 * once, at the output, which goes to both channels. Going down, every quality uses one merged
 * kernel; going up, quality 0 is linear, the others cubic, and quality 2 filters the cubic's
 * output.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "common/ours.h"
#include "pipeline/ladder.h"
#include "support/reference.h"

namespace zuquality {

namespace {

using zubench::Engine;
using zubench::Format;

constexpr int kChannels = 2;
constexpr int kFrameLength = zubench::frame_length(kChannels);

using zu::ladder::doublings;
using zu::ladder::raised_rate;

// True when one rate is a multiple of the other: 48000 and 16000 pass, 44100 and 48000 do not.
// Both must be positive.
bool whole(int a, int b) { return std::max(a, b) % std::min(a, b) == 0; }

// Rounds before clamping, so 32767.6 becomes 32768 and then 32767 rather than wrapping in the
// cast.
int16_t to16(double v) {
    return static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

// The low-pass the library configured for the pair and quality, as doubles (1.0 = unity).
std::vector<double> configured_taps(const Format &f) {
    Format g = f;
    g.continuous = 1;
    zubench::Ours probe(g);
    // The filter is read only after a frame of silence has passed through the probe without error.
    // On failure the empty result makes the constructor leave ok_ false.
    std::vector<uint8_t> silence(static_cast<std::size_t>(kFrameLength * kChannels * 2), 0);
    std::vector<int16_t> out(zubench::output_bound(g, kFrameLength));
    if (!probe.ok() || probe.feed(silence.data(), silence.size(), out.data(), out.size()) < 0) {
        return {};
    }
    const FirFilter *fir = probe.instance()->filter;
    std::vector<double> h(static_cast<std::size_t>(fir->length));
    // Coefficients are scaled by 2^30, so 536870912 reads as 0.5.
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = fir->coeffs[i] / 1073741824.0;
    return h;
}

class ModelEngine final : public Engine {
public:
    ModelEngine(const Format &f, bool q10_phase)
        : quality_(f.quality), q10_phase_(q10_phase), doublings_(doublings(f.inRate)),
          taps_(configured_taps(f)) {
        // Output o lies at raised frame o * step_in_ / step_out_, kept in integers so that no
        // error builds up. From a raised 96000 to 44100, g is 300 and the step 320 / 147.
        const int raised = raised_rate(f.inRate);
        const int g = std::gcd(raised, f.outRate);
        step_in_ = raised / g;
        step_out_ = f.outRate / g;
        down_ = f.outRate < raised;
        // The centre tap. The filter loops run over taps 0 .. 2 * half_, which takes an odd
        // length.
        half_ = static_cast<long>(taps_.size() / 2);
        ok_ = f.inChannels == kChannels && f.outChannels == kChannels && f.sampleBytes == 2 &&
              f.outBytes == 2 && !taps_.empty() && raised != f.outRate;
    }

    // Returns samples written, not frames, or -1 for a format the constructor turned down. Input
    // short of a library frame waits in pending_, and output that does not fit in `room` comes
    // with a later call, since outputs_ counts only what was written.
    long process(const uint8_t *in, std::size_t frames, void *output, std::size_t room) override {
        if (!ok_) return -1;
        auto *out = static_cast<int16_t *>(output);
        for (std::size_t i = 0; i < frames; ++i) {
            int16_t s;
            std::memcpy(&s, in + i * kChannels * 2, 2);
            pending_.push_back(s);
        }
        std::size_t used = 0;
        for (; pending_.size() - used >= kFrameLength; used += kFrameLength) {
            ladder(pending_.data() + used);
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used));
        // Has to precede the output loop, where next() reads cubic_ but does not extend it.
        if (quality_ == 2 && !down_) smooth_input();
        std::size_t written = 0;
        double y;
        while (written + kChannels <= room && next(&y)) {
            out[written] = out[written + 1] = to16(y);
            written += kChannels;
            ++outputs_;
        }
        return static_cast<long>(written);
    }

private:
    // One frame of the host's channel 0 through the library's half-band doublings.
    void ladder(const int16_t *frame) {
        std::vector<int16_t> a(frame, frame + kFrameLength), b;
        int len = kFrameLength;
        for (int d = 0; d < doublings_; ++d) {
            // Each stage doubles the length, so two stages turn a frame of L samples into 4 L.
            b.assign(static_cast<std::size_t>(2 * len), 0);
            zuUpsampleBy2(a.data(), static_cast<int16_t>(len), b.data(), &halfband_[d]);
            a.swap(b);
            len *= 2;
        }
        x_.insert(x_.end(), a.begin(), a.end());
    }

    // Silence before the stream. There is no upper check: callers first make sure that m is below
    // frames().
    double X(long m) const { return m < 0 ? 0.0 : x_[static_cast<std::size_t>(m)]; }
    long frames() const { return static_cast<long>(x_.size()); }

    // The fraction r / O of a frame between the interpolator's frames, or with Q10 phases
    // the nearest 1/1024 of a frame, ties up, as the library rounds it.
    double phase(long r) const {
        if (!q10_phase_) return static_cast<double>(r) / static_cast<double>(step_out_);
        // This is floor(1024 r / O + 1/2) in integers: with O = 147, r = 1 gives 2195 / 294 = 7,
        // so 7/1024. For a large O the last phases can round up to a full 1.0.
        return static_cast<double>((2048 * r + step_out_) / (2 * step_out_)) / 1024.0;
    }

    // The interpolator at output o, when the input reaches it.
    bool interpolate(long o, double *y) const {
        // With steps 2 / 3, output 4 has u = 8, seg = 2 and frac = 2/3. Linear then weighs X(1) by
        // 1/3 and X(2) by 2/3; the cubic takes X(-1) .. X(2). The start of the segment is set back
        // one frame for linear and two for the cubic, so seg is the newest frame either needs.
        const long u = o * step_in_;
        const long seg = u / step_out_;
        const double frac = phase(u % step_out_);
        if (seg >= frames()) return false;
        if (quality_ == 0) {
            const long left = seg - 1;
            *y = X(left) * (1 - frac) + X(left + 1) * frac;
        } else {
            const long left = seg - 2;
            *y = 0;
            for (long k = -1; k <= 2; ++k) *y += X(left + k) * zuref::catmull_rom_weight(frac - k);
        }
        return true;
    }

    // Quality 2 up: the cubic's outputs wait here for the low-pass.
    void smooth_input() {
        double v;
        while (interpolate(static_cast<long>(cubic_.size()), &v)) cubic_.push_back(v);
    }

    // False means that more input is needed, not an error. It leaves outputs_ alone; process()
    // advances it once the sample is stored.
    bool next(double *y) {
        if (down_) return filter_down(y);
        if (quality_ != 2) return interpolate(outputs_, y);
        // Output p is the low-pass centred on cubic output p, silence before the stream.
        const long p = outputs_;
        // The filter looks half_ outputs ahead: with half_ = 32, output 0 waits for cubic outputs
        // 0 .. 32.
        if (p + half_ >= static_cast<long>(cubic_.size())) return false;
        *y = 0;
        for (long i = -half_; i <= half_; ++i) {
            if (p + i >= 0) *y += taps_[static_cast<std::size_t>(half_ + i)] * cubic_[static_cast<std::size_t>(p + i)];
        }
        return true;
    }

    // Low-passing the raised input and then interpolating the result at t, folded into one weight
    // per input frame. Only the frames near t are summed, and the phase is exact whatever
    // q10_phase_ says.
    bool filter_down(double *y) const {
        const long u = outputs_ * step_in_;
        const long n = u / step_out_;
        const double t = static_cast<double>(n) + static_cast<double>(u % step_out_) / step_out_;
        if (n + half_ + 2 >= frames()) return false;
        *y = 0;
        for (long m = std::max(n - half_ - 2, 0L); m <= n + half_ + 2; ++m) {
            const double d = t - static_cast<double>(m);
            double kernel = 0;
            // The cubic's weight is zero beyond two frames, so few taps count: d = 0.25 needs i =
            // -1 .. 2 only.
            const long lo = std::max(-half_, static_cast<long>(std::ceil(d - 2)));
            const long hi = std::min(half_, static_cast<long>(std::floor(d + 2)));
            for (long i = lo; i <= hi; ++i) {
                kernel += taps_[static_cast<std::size_t>(half_ + i)] * zuref::catmull_rom_weight(d - static_cast<double>(i));
            }
            *y += kernel * x_[static_cast<std::size_t>(m)];
        }
        return true;
    }

    int quality_;
    bool q10_phase_;
    int doublings_;
    std::vector<double> taps_;
    long half_ = 0;
    long step_in_ = 1, step_out_ = 1;
    bool down_ = false;
    bool ok_ = false;
    // One state per doubling, kept from frame to frame so that the filters run on across frame
    // borders; doublings_ must not exceed three.
    HalfbandState halfband_[3] = {};
    std::vector<int16_t> pending_;  // host frames short of a library frame
    // This and cubic_ are never trimmed, so positions count from the start of the stream and
    // memory grows with its length.
    std::vector<double> x_;         // the raised input
    std::vector<double> cubic_;     // quality 2 up: the cubic before the low-pass
    long outputs_ = 0;
};

}  // namespace

// Tests the ratio after the doublings too: 16000 to 48000 is whole, but an input raised to 32000
// would leave 2:3.
bool fractional_pair(int in_rate, int out_rate) {
    const int raised = raised_rate(in_rate);
    return !whole(in_rate, out_rate) || (raised != out_rate && !whole(raised, out_rate));
}

// Q10 phases are limited to going up, as filter_down() does not use phase().
bool model_covers(int in_rate, int out_rate, bool q10_phase) {
    const int raised = raised_rate(in_rate);
    return q10_phase ? raised < out_rate : raised != out_rate;
}

// Relies on the suffix model_spec() puts in the name: "model q1 Q10" matches, "model q1" does not.
bool q10_model(const zubench::EngineSpec &e) {
    return e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, " Q10") == 0;
}

zubench::EngineSpec model_spec(int q, bool q10_phase) {
    return {"model q" + std::to_string(q) + (q10_phase ? " Q10" : ""), false, q,
            [q, q10_phase](const Format &f) {
                // The model's own q replaces the quality in the caller's format, so the taps are
                // those of q as well.
                Format g = f;
                g.quality = q;
                return std::unique_ptr<Engine>(new ModelEngine(g, q10_phase));
            }};
}

}  // namespace zuquality
