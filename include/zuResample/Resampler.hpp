// zuResample for C++20: one converter stream behind a small RAII class.
//
//   zu::Resampler rs({.inRate = 44100, .outRate = 48000, .inChannels = 2, .outChannels = 2});
//   std::vector<int16_t> out;
//   rs.convert(std::span<const int16_t>(pcm), out);   // any amount, as often as needed
//   rs.finish(out);                                   // end of the stream
//
// Errors: every failure throws zu::ResampleError, a std::system_error whose code() lies in
// zu::resample_category() (the library's result codes and the wrapper's own checks, see
// zu::errc) and whose what() says what was wrong in words. Resampler::validate() makes the
// same configuration checks without throwing. The wrapper never writes past a buffer: it
// sizes the converter's output room itself.
//
// Timing. The library converts whole frames (256 frames per channel, 512 for mono) and
// keeps up to a frame of input; its filters delay the signal. By default the wrapper
// makes a stream's output cover the input's time span: finish() completes the last frame
// with silence and drains the converter, the start-up delay is cut off at the front and
// the drained silence at the back, so an event at input frame t comes out near output
// frame t * outRate / inRate. output_frames_for() gives the length a stream will have.
//   Timing::continuous (the default): the converter keeps its outputs on the exact grid
//   of the two rates, and a stream of n input frames gives exactly
//   round(n * outRate / inRate) output frames (halves rounded up).
//   Timing::compat: the library's block-relative default mode, whose grid restarts with
//   every frame (for example 279 output frames for every 256 input frames at 44100 to
//   48000 Hz, 0.13% more than the exact ratio); the wrapper follows that layout and never
//   drops content to reach the exact ratio.
// With ResamplerConfig::raw the output is the library's, untouched: no delay is cut and
// finish() only completes the last frame with silence.
//
// One Resampler serves one stream at a time on one thread; after finish() it starts a
// new stream. Different Resamplers may run on different threads.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "zuResample/zuResample.h"

namespace zu {

// Values 2..8 are the library's result codes (RESAMPLE_ERR_* without the top bit); the
// others come from the wrapper's checks.
enum class errc : int {
    out_of_memory = 2,
    invalid_argument = 4,
    need_more_input = 5,
    output_too_small = 6,
    no_instance = 7,
    wrong_param_id = 8,
    unsupported_rate = 0x100,
    bad_channel_count,
    bad_quality,
    bad_sample_width,
    bad_select_mask,
    wrong_sample_type,
};

}  // namespace zu

template <>
struct std::is_error_code_enum<zu::errc> : std::true_type {};

namespace zu {

namespace detail {
class ResampleCategory final : public std::error_category {
public:
    const char *name() const noexcept override { return "zuResample"; }
    std::string message(int value) const override {
        switch (static_cast<errc>(value)) {
        case errc::out_of_memory: return "the converter ran out of memory";
        case errc::invalid_argument:
            return "the converter rejected an argument (null pointer or unusable sample width)";
        case errc::need_more_input: return "more input is needed to complete a frame";
        case errc::output_too_small: return "the output room was too small for a frame";
        case errc::no_instance: return "no converter instance";
        case errc::wrong_param_id: return "unknown parameter identifier";
        case errc::unsupported_rate: return "unsupported sample rate";
        case errc::bad_channel_count: return "unsupported channel count";
        case errc::bad_quality: return "unsupported quality (0, 1 or 2)";
        case errc::bad_sample_width: return "unsupported sample width (2, 3 or 4 bytes)";
        case errc::bad_select_mask: return "unusable channel-select mask";
        case errc::wrong_sample_type: return "sample type does not match the sample width";
        }
        return "unknown zuResample error " + std::to_string(value);
    }
};
}  // namespace detail

inline const std::error_category &resample_category() noexcept {
    static const detail::ResampleCategory category;
    return category;
}

inline std::error_code make_error_code(errc e) noexcept {
    return {static_cast<int>(e), resample_category()};
}

// A library result code as an error code; RESAMPLE_OK gives the empty code.
inline std::error_code error_from_result(uint32_t result) noexcept {
    if (result == RESAMPLE_OK) return {};
    return {static_cast<int>(result & 0x7FFFFFFFu), resample_category()};
}

// what() is the sentence given at the throw; code().message() the code's general text.
class ResampleError : public std::system_error {
public:
    ResampleError(std::error_code code, std::string what)
        : std::system_error(code), what_(std::move(what)) {}
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// continuous: outputs on the exact grid of the two rates, a stream of n input frames gives
// round(n * outRate / inRate) output frames. compat: the library's block-relative default,
// whose grid restarts with every frame (see the top of this file).
enum class Timing { continuous, compat };

struct ResamplerConfig {
    int inRate = 44100;   // Hz, one of supported_rates()
    int outRate = 48000;  // Hz, one of supported_rates()
    int inChannels = 2;   // 1..8, interleaved in the library's default layout order
    int outChannels = 2;  // 1..7; with a select mask, one channel per selected channel
    int quality = 1;      // 0 linear, 1 cubic, 2 cubic with smoothing
    int sampleBytes = 2;  // input width: 2, 3 or 4 bytes, little-endian
    uint32_t selectMask = 0xFFFF;  // 0xFFFF: mix; otherwise bit k takes input channel k
    bool raw = false;     // the library's output untouched (see the top of this file)
    Timing timing = Timing::continuous;  // where the converter lays its outputs
};

// The accepted rates, ascending.
inline std::vector<int> supported_rates() {
    std::vector<int> rates(std::begin(sampRateTab), std::end(sampRateTab));
    std::sort(rates.begin(), rates.end());
    return rates;
}

inline bool is_supported_rate(int rate) noexcept {
    return std::find(std::begin(sampRateTab), std::end(sampRateTab), rate) != std::end(sampRateTab);
}

namespace detail {

constexpr int64_t kFrameQ20 = int64_t{1} << 20;  // one frame in Q20

constexpr int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Rates below 44100 Hz that the library doubles (by half-band stages) before converting.
constexpr int ladder_doublings(int rate) {
    switch (rate) {
    case 8000: return 3;
    case 12000: case 16000: return 2;
    case 24000: case 32000: return 1;
    default: return 0;
    }
}

// The converter's Q20 rate ratio num / den, formed from the rates in units of 100 Hz.
constexpr int64_t ratio_q20(int num, int den) {
    return (int64_t{num / 100} << 20) / (den / 100);
}

constexpr int frame_length(int inChannels) { return inChannels == 1 ? 512 : 256; }

// Output channels the library delivers for a valid configuration.
constexpr int delivered_channels(const ResamplerConfig &c) {
    return c.selectMask == 0xFFFFu ? c.outChannels : std::popcount(c.selectMask);
}

// Where the converter puts its outputs in time. It works on blocks of block_ frames at its
// own rate (the input rate after the half-band doublings) and lays its outputs on a grid
// that restarts with every block. count_below(x) counts the stream's outputs placed before
// time x (Q20 frames of the converter's rate, the filters' delays not yet subtracted);
// all arithmetic is the converter's own: Q20 steps, outputs rounded to Q10 or to frames.
class BlockTimeline {
public:
    explicit BlockTimeline(const ResamplerConfig &c) {
        const int outCh = delivered_channels(c);
        const int length = frame_length(c.inChannels);
        if (c.inRate == c.outRate && outCh == c.inChannels) {  // the pass-through
            block_ = length;
            finish_setup(kFrameQ20 / 2);
            return;
        }
        doublings_ = ladder_doublings(c.inRate);
        const int rate = c.inRate << doublings_;
        block_ = int64_t{length} << doublings_;
        // Each half-band doubling delays by 3 frames of its output rate at low frequencies.
        delay_q20_ = 3 * ((int64_t{1} << doublings_) - 1) * kFrameQ20;
        step_q20_ = ratio_q20(rate, c.outRate);
        if (c.outRate == rate) {
            finish_setup(kFrameQ20 / 2);
            return;
        }
        if (c.outRate > rate) {
            const int factor = c.outRate / rate;
            // Linear interpolation runs one input frame behind (the midpoint doubler half a
            // frame), the cubic two frames.
            const int64_t behind = c.quality == 0 ? kFrameQ20 : 2 * kFrameQ20;
            if (factor * rate == c.outRate) {
                grid_ = Grid::whole;
                factor_ = factor;
                for (int k = 0; k < factor; ++k) {
                    table_q10_[k] = ((512 + k * step_q20_) >> 10) & 1023;
                }
                if (c.quality == 0 && factor == 2) table_q10_[1] = 512;
                delay_q20_ += (c.quality == 0 && factor == 2) ? kFrameQ20 / 2 : behind;
            } else {
                grid_ = Grid::fractional;
                delay_q20_ += behind;
                per_block_ = ceil_div(block_ * kFrameQ20 - 512, step_q20_);
            }
        } else {
            grid_ = Grid::down;
            const int64_t v = ratio_q20(c.outRate, rate);
            const int cls = v <= 0x40000 ? 0 : v <= 0x80000 ? 1 : v <= 0xC0000 ? 2 : 3;
            half_ = FilterLength[cls + 4 * c.quality] / 2;
        }
        finish_setup(step_q20_ / 2);
    }

    // Stream outputs that lie before the content starts (the converter's start-up delay).
    int64_t lead() const { return lead_; }
    // The start-up delay in Q20 frames of the converter's rate.
    int64_t delay_q20() const { return delay_q20_; }
    int doublings() const { return doublings_; }

    // Outputs that cover the first n input frames: those placed within [-h, n - h) after
    // the delay, h being half the output spacing.
    int64_t frames_for(int64_t inFrames) const {
        if (inFrames <= 0) return 0;
        const int64_t x = (inFrames << doublings_) * kFrameQ20 + delay_q20_ - half_spacing_q20_;
        return std::max<int64_t>(0, count_below(x) - lead_);
    }

    int64_t count_below(int64_t x) const {
        switch (grid_) {
        case Grid::copy: return x <= 0 ? 0 : ceil_div(x, kFrameQ20);
        case Grid::whole: return whole_below(x);
        case Grid::fractional: return fractional_below(x);
        case Grid::down: return down_below(x);
        }
        return 0;
    }

private:
    enum class Grid { copy, whole, fractional, down };

    void finish_setup(int64_t half_spacing_q20) {
        half_spacing_q20_ = half_spacing_q20;
        lead_ = count_below(delay_q20_ - half_spacing_q20_);
    }

    // N outputs per input frame g, at g + table[k] / 1024.
    int64_t whole_below(int64_t x) const {
        if (x <= 0) return 0;
        const int64_t g = x >> 20, rem = x - g * kFrameQ20;
        int64_t n = g * factor_;
        for (int k = 0; k < factor_; ++k) n += (table_q10_[k] << 10) < rem ? 1 : 0;
        return n;
    }

    // Block b gives per_block_ outputs at b * block + p(o) / 1024, o = 1 .. per_block_, with
    // p(o) = (o * step + 512) >> 10; the last one is emitted as the next block's first. The
    // stream opens with one more output, placed at the end of the silent history.
    int64_t fractional_below(int64_t x) const {
        const int64_t span = block_ * kFrameQ20;
        const int64_t b_end = floor_div(x, span);
        const int64_t b_first = std::max<int64_t>(0, b_end - 1);
        int64_t n = 1 + b_first * per_block_;
        for (int64_t b = b_first; b <= b_end; ++b) {
            const int64_t y_q10 = ceil_div(x - b * span, 1024);
            const int64_t a = y_q10 * 1024 - 512;
            if (a > 0) n += std::clamp<int64_t>(ceil_div(a, step_q20_) - 1, 0, per_block_);
        }
        return n;
    }

    // #{j >= 0 : round(j * step) < y}, positions rounded to whole frames with ties up.
    int64_t rounded_below(int64_t y) const {
        return y <= 0 ? 0 : ceil_div(y * kFrameQ20 - kFrameQ20 / 2, step_q20_);
    }

    // Down-sampling: output j of a block sits on frame pos + round(j * step); a block ends
    // where the filter would need frames beyond it, and the next one starts there.
    int64_t down_below(int64_t x) const {
        const int64_t limit = block_ - half_;
        const int64_t y_abs = ceil_div(x, kFrameQ20);
        int64_t n = 0, base = 0, pos = 0;
        for (;;) {
            const int64_t in_block = rounded_below(limit - pos);
            const int64_t below = rounded_below(y_abs - base - pos);
            if (below < in_block) return n + below;
            n += in_block;
            pos += (in_block * step_q20_ + kFrameQ20 / 2) >> 20;
            pos -= block_;
            base += block_;
        }
    }

    Grid grid_ = Grid::copy;
    int doublings_ = 0;
    int64_t block_ = 0;
    int64_t step_q20_ = kFrameQ20;
    int64_t delay_q20_ = 0;
    int64_t half_spacing_q20_ = 0;
    int64_t lead_ = 0;
    int64_t per_block_ = 0;
    int factor_ = 1;
    int64_t table_q10_[16] = {};
    int64_t half_ = 0;
};

// Continuous timing: the converter places output j of a stream at input time
// j * inRate / outRate behind a fixed delay, with no rounding that could add up, so the
// stream keeps the exact ratio. The delay, in frames of the converter's own rate R (the
// input rate after the half-band doublings): each doubling 3 frames of its output rate
// (low frequencies), then the interpolator's reference frame, one frame back for the
// linear one (half a frame for the linear doubler), two for the cubic; the down-sampler's
// reference is the input frame itself and its filter is centred, as is the smoothing of
// quality 2. The delay cut is the whole number of output frames nearest to it (ties up);
// a whole stream of n input frames keeps round(n * outRate / inRate) frames (ties up).
class ContinuousTimeline {
public:
    explicit ContinuousTimeline(const ResamplerConfig &c) : in_(c.inRate), out_(c.outRate) {
        if (c.inRate == c.outRate && delivered_channels(c) == c.inChannels) return;  // copied
        const int d = ladder_doublings(c.inRate);
        const int64_t rate = int64_t{c.inRate} << d;
        // The delay in half frames of the converter's rate.
        int64_t halves = 6 * ((int64_t{1} << d) - 1);
        if (c.outRate > rate) halves += c.quality != 0 ? 4 : c.outRate == 2 * rate ? 1 : 2;
        // halves * outRate / (2 R) output frames, rounded.
        lead_ = floor_div(halves * out_ + rate, 2 * rate);
    }

    int64_t lead() const { return lead_; }
    int64_t frames_for(int64_t inFrames) const {
        return inFrames <= 0 ? 0 : floor_div(2 * inFrames * out_ + in_, 2 * in_);
    }

private:
    int64_t in_, out_;
    int64_t lead_ = 0;
};

// The timeline of the configured timing.
class Timeline {
public:
    explicit Timeline(const ResamplerConfig &c)
        : continuous_(c.timing == Timing::continuous), block_(c), exact_(c) {}
    int64_t lead() const { return continuous_ ? exact_.lead() : block_.lead(); }
    int64_t frames_for(int64_t n) const {
        return continuous_ ? exact_.frames_for(n) : block_.frames_for(n);
    }

private:
    bool continuous_;
    BlockTimeline block_;
    ContinuousTimeline exact_;
};

}  // namespace detail

class Resampler {
public:
    explicit Resampler(const ResamplerConfig &config) : cfg_(config), timeline_(checked(config)) {
        open();
    }
    ~Resampler() { close(); }
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    Resampler(Resampler &&other) noexcept
        : cfg_(other.cfg_), timeline_(other.timeline_), handle_(std::exchange(other.handle_, nullptr)),
          room_(std::move(other.room_)), bytes_in_(std::exchange(other.bytes_in_, 0)),
          produced_(std::exchange(other.produced_, 0)), end_(other.end_) {}
    Resampler &operator=(Resampler &&other) noexcept {
        if (this != &other) {
            close();
            cfg_ = other.cfg_;
            timeline_ = other.timeline_;
            handle_ = std::exchange(other.handle_, nullptr);
            room_ = std::move(other.room_);
            bytes_in_ = std::exchange(other.bytes_in_, 0);
            produced_ = std::exchange(other.produced_, 0);
            end_ = other.end_;
        }
        return *this;
    }

    // The configuration checks, without throwing: the empty code when the configuration
    // is usable, otherwise the code and, in *why, a sentence for the user.
    static std::error_code validate(const ResamplerConfig &c, std::string *why = nullptr) {
        auto fail = [why](errc e, std::string text) {
            if (why) *why = std::move(text);
            return make_error_code(e);
        };
        for (const auto &[rate, side] : {std::pair{c.inRate, "input"}, std::pair{c.outRate, "output"}}) {
            if (!is_supported_rate(rate)) {
                std::string list;
                for (int r : supported_rates()) list += (list.empty() ? "" : ", ") + std::to_string(r);
                return fail(errc::unsupported_rate, std::string("unsupported ") + side + " sample rate " +
                                                        std::to_string(rate) + " Hz; supported rates: " +
                                                        list + " Hz");
            }
        }
        if (c.inChannels < 1 || c.inChannels > 8) {
            return fail(errc::bad_channel_count, "unsupported input channel count " +
                                                     std::to_string(c.inChannels) + " (1 to 8)");
        }
        if (c.outChannels < 1 || c.outChannels > 7) {
            return fail(errc::bad_channel_count, "unsupported output channel count " +
                                                     std::to_string(c.outChannels) + " (1 to 7)");
        }
        if (c.quality < 0 || c.quality > 2) {
            return fail(errc::bad_quality,
                        "unsupported quality " + std::to_string(c.quality) + " (0, 1 or 2)");
        }
        if (c.sampleBytes < 2 || c.sampleBytes > 4) {
            return fail(errc::bad_sample_width, "unsupported sample width of " +
                                                    std::to_string(c.sampleBytes) +
                                                    " bytes (2, 3 or 4: 16, 24 or 32 bits)");
        }
        if (c.selectMask != 0xFFFFu) {
            const uint32_t beyond = c.selectMask >> c.inChannels;
            if (c.selectMask == 0 || beyond != 0) {
                const int first = beyond ? std::countr_zero(beyond) + c.inChannels : 0;
                return fail(errc::bad_select_mask,
                            c.selectMask == 0 ? std::string("select mask 0 selects no channel")
                                              : "select mask names input channel " + std::to_string(first) +
                                                    " but the input has " + std::to_string(c.inChannels) +
                                                    " channel(s), numbered from 0");
            }
        }
        return {};
    }

    const ResamplerConfig &config() const noexcept { return cfg_; }
    // Channels of every output frame.
    int output_channels() const noexcept { return detail::delivered_channels(cfg_); }
    // Output frames a whole stream of the given input frames gives (not in raw mode).
    int64_t output_frames_for(int64_t input_frames) const { return timeline_.frames_for(input_frames); }
    // Output frames of start-up delay cut from the front of every stream (not in raw mode).
    int64_t delay_frames() const noexcept { return cfg_.raw ? 0 : timeline_.lead(); }
    // Whole input frames taken in by the current stream.
    int64_t input_frames() const noexcept {
        return static_cast<int64_t>(bytes_in_ / static_cast<uint64_t>(cfg_.sampleBytes * cfg_.inChannels));
    }

    // Converts interleaved little-endian samples of the configured width, any amount; the
    // output that is ready is appended to out (interleaved int16, output_channels() each).
    void convert(std::span<const std::byte> input, std::vector<int16_t> &out) {
        feed(reinterpret_cast<const uint8_t *>(input.data()), input.size(), out);
        bytes_in_ += input.size();
    }
    // 16-bit samples (width 2).
    void convert(std::span<const int16_t> samples, std::vector<int16_t> &out) {
        if (cfg_.sampleBytes != 2) throw_type_mismatch("16-bit");
        if constexpr (std::endian::native == std::endian::little) {
            convert(std::as_bytes(samples), out);
        } else {
            convert_packed(samples, 2, out);
        }
    }
    // 32-bit samples (width 4), or 24-bit values held in int32 (width 3; the low 24 bits).
    void convert(std::span<const int32_t> samples, std::vector<int16_t> &out) {
        if (cfg_.sampleBytes == 4 && std::endian::native == std::endian::little) {
            convert(std::as_bytes(samples), out);
        } else if (cfg_.sampleBytes == 3 || cfg_.sampleBytes == 4) {
            convert_packed(samples, cfg_.sampleBytes, out);
        } else {
            throw_type_mismatch("32-bit");
        }
    }
    std::vector<int16_t> convert(std::span<const std::byte> input) { return collect(input); }
    std::vector<int16_t> convert(std::span<const int16_t> samples) { return collect(samples); }
    std::vector<int16_t> convert(std::span<const int32_t> samples) { return collect(samples); }

    // Ends the stream: converts what is left, appends it to out and starts a new stream.
    void finish(std::vector<int16_t> &out) {
        const int64_t frame_bytes = int64_t{cfg_.inChannels} * detail::frame_length(cfg_.inChannels) *
                                    cfg_.sampleBytes;
        const int64_t partial = static_cast<int64_t>(bytes_in_ % static_cast<uint64_t>(frame_bytes));
        const int64_t frames = input_frames();
        if (!handle_) open();
        if (cfg_.raw) {
            if (partial > 0) feed_silence(frame_bytes - partial, out);
        } else if (frames > 0) {
            end_ = timeline_.lead() + timeline_.frames_for(frames);
            if (partial > 0) feed_silence(frame_bytes - partial, out);
            // The filters hold back well under two frames; the bound only stops a runaway.
            for (int i = 0; i < 16 && produced_ < end_; ++i) feed_silence(frame_bytes, out);
        }
        close();
        bytes_in_ = 0;
        produced_ = 0;
        end_ = std::numeric_limits<int64_t>::max();
    }
    std::vector<int16_t> finish() {
        std::vector<int16_t> out;
        finish(out);
        return out;
    }

private:
    template <typename T>
    std::vector<int16_t> collect(std::span<const T> input) {
        std::vector<int16_t> out;
        convert(input, out);
        return out;
    }

    static const ResamplerConfig &checked(const ResamplerConfig &c) {
        std::string why;
        if (auto ec = validate(c, &why)) throw ResampleError(ec, why);
        return c;
    }

    void open() {
        ResampleInstance *h = nullptr;
        if (uint32_t r = zuResampleInit(&h, 0, nullptr); r != RESAMPLE_OK) {
            throw ResampleError(error_from_result(r), "cannot create a converter");
        }
        uint32_t mask = cfg_.selectMask;
        int out_param = cfg_.outChannels;
        if (mask != 0xFFFFu) {
            out_param = std::min(std::popcount(mask), 7);
            // Selecting every input channel in order is no selection.
            if (std::popcount(mask) == cfg_.inChannels && cfg_.inChannels <= 7) mask = 0xFFFFu;
        }
        const std::pair<int32_t, int32_t> params[] = {
            {PARAM_IN_CHANNELS, cfg_.inChannels}, {PARAM_OUT_CHANNELS, out_param},
            {PARAM_IN_SAMPLE_RATE, cfg_.inRate},  {PARAM_OUT_SAMPLE_RATE, cfg_.outRate},
            {PARAM_QUALITY, cfg_.quality},        {PARAM_CHANNEL_SELECT, static_cast<int32_t>(mask)},
            {PARAM_IN_SAMPLE_BYTES, cfg_.sampleBytes}};
        for (const auto &[id, value] : params) {
            if (uint32_t r = zuResampleSetParam(h, id, &value); r != RESAMPLE_OK) {
                zuResampleUninit(h);
                throw ResampleError(error_from_result(r), "cannot set a converter parameter");
            }
        }
        // Asked for by name either way: the timelines describe the chosen timing.
        const int32_t continuous = cfg_.timing == Timing::continuous ? 1 : 0;
        if (uint32_t r = zuResampleSetParam(h, PARAM_CONTINUOUS_TIMING, &continuous); r != RESAMPLE_OK) {
            zuResampleUninit(h);
            throw ResampleError(error_from_result(r), "cannot set the converter's timing");
        }
        handle_ = h;
        room_.resize(room_samples());
    }

    void close() noexcept {
        if (handle_) zuResampleUninit(handle_);
        handle_ = nullptr;
    }

    // Output room for one frame: the converter's own bound, (outPerIn * F + 0.5) frames
    // plus one frame and four samples, taken for up to eight channels, or the frame itself.
    // outPerIn is the ratio of the rates in units of 100 Hz, or in continuous timing the
    // exact ratio rounded up; the larger of the two serves both.
    std::size_t room_samples() const {
        const int d = detail::ladder_doublings(cfg_.inRate);
        const int64_t length = detail::frame_length(cfg_.inChannels);
        const int64_t block = length << d;
        const int64_t rate = int64_t{cfg_.inRate} << d;
        const int64_t frames =
            std::max((detail::ratio_q20(cfg_.outRate, cfg_.inRate << d) * block + (detail::kFrameQ20 / 2)) >> 20,
                     detail::ceil_div(block * cfg_.outRate, rate));
        const int64_t channels = std::max(output_channels(), cfg_.outChannels);
        const int64_t converted = channels * (frames + 2) + 4;
        return static_cast<std::size_t>(std::max(converted, length * cfg_.inChannels));
    }

    void feed(const uint8_t *data, std::size_t size, std::vector<int16_t> &out) {
        if (!handle_) open();
        constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
        do {
            const std::size_t chunk = std::min(size, kMaxChunk);
            const CodecBuffer in{const_cast<uint8_t *>(data), static_cast<uint32_t>(chunk)};
            if (uint32_t r = zuResampleSetInputData(handle_, &in); r != RESAMPLE_OK) {
                throw ResampleError(error_from_result(r), "the converter refused its input");
            }
            for (;;) {
                CodecBuffer o{reinterpret_cast<uint8_t *>(room_.data()),
                              static_cast<uint32_t>(room_.size() * sizeof(int16_t))};
                OutputInfo info{};
                const uint32_t r = zuResampleGetOutputData(handle_, &o, &info);
                if (r == RESAMPLE_ERR_NEED_MORE_INPUT) break;
                if (r != RESAMPLE_OK) {
                    throw ResampleError(error_from_result(r),
                                        "converting input frame " + std::to_string(input_frames()) +
                                            " failed");
                }
                deliver(o.length / sizeof(int16_t), info.channels > 0 ? info.channels : 1, out);
            }
            data += chunk;
            size -= chunk;
        } while (size > 0);
    }

    // Appends the frames just converted, less the start-up delay and anything past end_.
    void deliver(std::size_t samples, int channels, std::vector<int16_t> &out) {
        const auto frames = static_cast<int64_t>(samples) / channels;
        const int64_t first = cfg_.raw ? produced_ : std::max(produced_, timeline_.lead());
        const int64_t last = std::min(produced_ + frames, end_);
        if (last > first) {
            const auto *begin = room_.data() + (first - produced_) * channels;
            out.insert(out.end(), begin, begin + (last - first) * channels);
        }
        produced_ += frames;
    }

    void feed_silence(int64_t bytes, std::vector<int16_t> &out) {
        const std::vector<uint8_t> zeros(static_cast<std::size_t>(bytes), 0);
        feed(zeros.data(), zeros.size(), out);
    }

    template <typename T>
    void convert_packed(std::span<const T> samples, int width, std::vector<int16_t> &out) {
        std::vector<std::byte> bytes(samples.size() * static_cast<std::size_t>(width));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto v = static_cast<uint32_t>(samples[i]);
            for (int b = 0; b < width; ++b) {
                bytes[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(b)] =
                    static_cast<std::byte>((v >> (8 * b)) & 0xFFu);
            }
        }
        convert(std::span<const std::byte>(bytes), out);
    }

    [[noreturn]] void throw_type_mismatch(const char *type) const {
        throw ResampleError(make_error_code(errc::wrong_sample_type),
                            std::string(type) + " samples given to a converter for " +
                                std::to_string(cfg_.sampleBytes * 8) + "-bit input");
    }

    ResamplerConfig cfg_;
    detail::Timeline timeline_;
    ResampleInstance *handle_ = nullptr;
    std::vector<int16_t> room_;
    uint64_t bytes_in_ = 0;
    int64_t produced_ = 0;  // frames the library delivered in this stream
    int64_t end_ = std::numeric_limits<int64_t>::max();
};

}  // namespace zu
