// zuResample for C++17 and later: one converter stream behind a small RAII class.
//
//   zu::ResamplerConfig cfg;                          // 44100 -> 48000 Hz stereo, 16-bit
//   zu::Resampler rs(cfg);
//   std::vector<int16_t> out;
//   rs.convert(pcm.data(), pcm.size(), out);          // any amount, as often as needed
//   rs.finish(out);                                   // end of the stream
//
// Sample formats: input of 16, 24 or 32 bits (int16_t, int32_t or bytes) or float
// (ResamplerConfig::floatInput); output of 16 bits (int16_t, the default), 24 bits in
// int32_t (SampleFormat::s24), 32 bits (int32_t) or float (SampleFormat::f32), each output
// form taking a std::vector or buffer of its own type. Qualities 0 to 2 convert at 16
// bits, so their wider output is the 16-bit result widened (see zuResample.h). Dither
// (Dither::automatic, the default) is on whenever the converter narrows samples of more
// than 16 bits to 16: TPDF noise from a seeded generator (ditherSeed), the same output on
// every platform; Dither::off cuts the low bits instead.
//
// With C++20 every pointer-and-count form also takes a std::span. Output goes to the end of
// a std::vector, or into the caller's own buffer without allocating: convert(in, n, out,
// capacity) converts what fits and says how much input it took and how much it wrote (the
// output of a frame that did not fit whole waits inside for the next call).
//
// Errors: every failure throws zu::ResampleError, a std::system_error whose code() lies in
// zu::resample_category() (the library's result codes and the wrapper's own checks, see
// zu::errc) and whose what() says what was wrong in words. Resampler::validate() makes the
// same configuration checks without throwing. The wrapper never writes past a buffer: it
// gives the converter the room the library asks for.
//
// Timing. The library converts whole frames (256 frames per channel, 512 for mono) and
// keeps up to a frame of input; its filters delay the signal. By default the wrapper
// makes a stream's output cover the input's time span: finish() drains the converter
// (zuResampleDrain) and the library cuts the start-up delay (ZU_PARAM_TRIM_DELAY), so an
// event at input frame t comes out near output frame t * outRate / inRate.
// output_frames_for() gives the length a stream will have (zuResampleOutputFrames).
//   Timing::continuous (the default): the converter keeps its outputs on the exact grid
//   of the two rates, and a stream of n input frames gives exactly
//   round(n * outRate / inRate) output frames (halves rounded up).
//   Timing::compat: the library's block-relative default mode, whose grid restarts with
//   every frame (for example 279 output frames for every 256 input frames at 44100 to
//   48000 Hz, 0.13% more than the exact ratio); the stream keeps that layout and never
//   drops content to reach the exact ratio.
// Qualities 3 and 4 (zu::is_high_fidelity) keep the exact grid whatever the Timing, and take any rate
// of zu::any_rate_range() (1000 to 768000 Hz); the other qualities take the fourteen rates of
// supported_rates().
// With ResamplerConfig::raw the output is the library's, untouched: no delay is cut and
// finish() only completes the last frame with silence.
//
// One Resampler serves one stream at a time on one thread; after finish() or reset() it
// starts a new stream, as a new converter would. Different Resamplers may run on
// different threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#if __cplusplus >= 202002L && __has_include(<span>)
#include <span>
#define ZU_RESAMPLER_HAS_SPAN 1
#endif

#include "zuResample/zuResample.h"

namespace zu {

// Values 2..8 and 0x20 are the library's result codes (RESAMPLE_ERR_* and
// ZU_RESAMPLE_ERR_* without the top bit); the others come from the wrapper's checks.
enum class errc : int {
    out_of_memory = 2,
    invalid_argument = 4,
    need_more_input = 5,
    output_too_small = 6,
    no_instance = 7,
    wrong_param_id = 8,
    draining = 0x20,
    rate_needs_high = 0x21,
    unsupported_rate = 0x100,
    bad_channel_count,
    bad_quality,
    bad_sample_width,
    bad_select_mask,
    wrong_sample_type,
    bad_output_format,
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
        case errc::unsupported_rate: return "unsupported sample rate";
        case errc::bad_channel_count: return "unsupported channel count";
        case errc::bad_quality: return "unsupported quality (0 to 4)";
        case errc::bad_sample_width: return "unsupported sample width (2, 3 or 4 bytes)";
        case errc::bad_select_mask: return "unusable channel-select mask";
        case errc::wrong_sample_type: return "sample type does not match the sample width";
        case errc::bad_output_format: return "unsupported output sample format";
        default: break;
        }
        if (value > 0 && value < 0x100) {
            return zuResampleErrorText(0x80000000u | static_cast<uint32_t>(value));
        }
        return "unknown zuResample error " + std::to_string(value);
    }
};

inline int popcount(uint32_t v) noexcept {
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

inline bool little_endian() noexcept {
    const uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}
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

// Output samples: 16-bit (int16_t), 24-bit values in int32_t, 32-bit (int32_t), float.
enum class SampleFormat { s16, s24, s32, f32 };

// automatic: dither where samples of more than 16 bits are narrowed to 16 (the input is
// wider than the converter's 16 bits, or than a 16-bit output); off: never.
enum class Dither { automatic, off };

struct ResamplerConfig {
    int inRate = 44100;   // Hz: one of supported_rates(), or any of any_rate_range() at quality 3, 4
    int outRate = 48000;  // Hz: likewise
    int inChannels = 2;   // 1..8, interleaved in the library's default layout order
    int outChannels = 2;  // 1..7; with a select mask, one channel per selected channel
    int quality = 1;      // 0 linear, 1 cubic, 2 cubic with smoothing, 3 high, 4 very high
    int sampleBytes = 2;  // input width: 2, 3 or 4 bytes, little-endian
    uint32_t selectMask = 0xFFFF;  // 0xFFFF: mix; otherwise bit k takes input channel k
    bool raw = false;     // the library's output untouched (see the top of this file)
    Timing timing = Timing::continuous;  // where the converter lays its outputs
    MemOperator *memory = nullptr;       // the host's memory table; null: the library's
    bool floatInput = false;             // float samples, full scale 1.0 (sampleBytes 4)
    SampleFormat output = SampleFormat::s16;
    Dither dither = Dither::automatic;
    uint32_t ditherSeed = 0;             // any value; the same seed, the same output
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

// Quality 3: the high-fidelity converter, exact timing whatever the Timing, any rate of
// any_rate_range(). Quality 4 (an extension value): the same converter with a longer
// low-pass and 24/32-bit input kept at its width, for 24-bit masters.
constexpr int quality_high = 3;
constexpr int quality_very_high = 4;
constexpr bool is_high_fidelity(int quality) noexcept {
    return quality == quality_high || quality == quality_very_high;
}
// The rates quality 3 takes, in Hz: every integer from first to second.
constexpr std::pair<int, int> any_rate_range() noexcept { return {1000, 768000}; }
inline bool is_any_rate(int rate) noexcept {
    return rate >= any_rate_range().first && rate <= any_rate_range().second;
}

// What a convert() into the caller's buffer did, in samples (bytes for byte input): the
// input taken (the rest is to be offered again) and the output written.
struct Converted {
    std::size_t consumed;
    std::size_t written;
};

class Resampler {
public:
    explicit Resampler(const ResamplerConfig &config) : cfg_(checked(config)) { open(); }
    ~Resampler() { close(); }
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    Resampler(Resampler &&other) noexcept
        : cfg_(other.cfg_), handle_(std::exchange(other.handle_, nullptr)),
          room_(std::move(other.room_)), pending_(std::exchange(other.pending_, 0)),
          pending_end_(std::exchange(other.pending_end_, 0)),
          bytes_in_(std::exchange(other.bytes_in_, 0)), ending_(std::exchange(other.ending_, false)) {}
    Resampler &operator=(Resampler &&other) noexcept {
        if (this != &other) {
            close();
            cfg_ = other.cfg_;
            handle_ = std::exchange(other.handle_, nullptr);
            room_ = std::move(other.room_);
            pending_ = std::exchange(other.pending_, 0);
            pending_end_ = std::exchange(other.pending_end_, 0);
            bytes_in_ = std::exchange(other.bytes_in_, 0);
            ending_ = std::exchange(other.ending_, false);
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
            if (is_high_fidelity(c.quality) && !is_any_rate(rate)) {
                return fail(errc::unsupported_rate, std::string("unsupported ") + side + " sample rate " +
                                                        std::to_string(rate) + " Hz (1000 to 768000 Hz)");
            }
            if (!is_high_fidelity(c.quality) && is_any_rate(rate) && !is_supported_rate(rate)) {
                return fail(errc::rate_needs_high, std::string("the ") + side + " sample rate " +
                                                       std::to_string(rate) +
                                                       " Hz is not a table rate: it needs quality 3 (high) or 4 (very high)");
            }
            if (!is_high_fidelity(c.quality) && !is_supported_rate(rate)) {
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
        if (c.quality < 0 || c.quality > quality_very_high) {
            return fail(errc::bad_quality,
                        "unsupported quality " + std::to_string(c.quality) + " (0 to 4)");
        }
        if (c.sampleBytes < 2 || c.sampleBytes > 4) {
            return fail(errc::bad_sample_width, "unsupported sample width of " +
                                                    std::to_string(c.sampleBytes) +
                                                    " bytes (2, 3 or 4: 16, 24 or 32 bits)");
        }
        if (c.floatInput && c.sampleBytes != 4) {
            return fail(errc::bad_sample_width, "float input needs a sample width of 4 bytes, not " +
                                                    std::to_string(c.sampleBytes));
        }
        if (static_cast<unsigned>(c.output) > static_cast<unsigned>(SampleFormat::f32)) {
            return fail(errc::bad_output_format, "unsupported output sample format " +
                                                     std::to_string(static_cast<int>(c.output)));
        }
        if (c.dither != Dither::automatic && c.dither != Dither::off) {
            return fail(errc::invalid_argument, "unknown dither setting");
        }
        if (c.selectMask != 0xFFFFu) {
            const uint32_t beyond = c.selectMask >> c.inChannels;
            if (c.selectMask == 0 || beyond != 0) {
                int first = c.inChannels;
                while (beyond != 0 && ((beyond >> (first - c.inChannels)) & 1u) == 0) ++first;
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
    int output_channels() const noexcept {
        return cfg_.selectMask == 0xFFFFu ? cfg_.outChannels : detail::popcount(cfg_.selectMask);
    }
    // Output frames a whole stream of the given input frames gives (not in raw mode).
    int64_t output_frames_for(int64_t input_frames) const {
        int64_t frames = 0;
        if (input_frames > 0) must(zuResampleOutputFrames(live(), input_frames, &frames), "counting");
        return frames;
    }
    // Output frames of start-up delay cut from the front of every stream (not in raw mode).
    int64_t delay_frames() const { return cfg_.raw ? 0 : fact(ZU_QUERY_DELAY_FRAMES); }
    // Input frames held inside the converter, short of a whole frame.
    int64_t frames_held() const { return fact(ZU_QUERY_HELD_FRAMES); }
    // Converted samples waiting for room in the caller's buffer (the buffer forms only).
    std::size_t pending_samples() const noexcept { return pending_end_ - pending_; }
    // Whole input frames taken in by the current stream.
    int64_t input_frames() const noexcept {
        return static_cast<int64_t>(bytes_in_ / static_cast<uint64_t>(cfg_.sampleBytes * cfg_.inChannels));
    }

    // Converts interleaved little-endian samples of the configured width (or floats), any
    // amount; the output that is ready is appended to out (interleaved, output_channels()
    // each, of the type the output format takes: int16_t, int32_t or float).
    template <typename Out>
    void convert(const std::byte *bytes, std::size_t size, std::vector<Out> &out) {
        Sink<Out> sink{nullptr, 0, 0, &out};
        feed(reinterpret_cast<const uint8_t *>(bytes), size, sink);
    }
    // 16-bit samples (width 2).
    template <typename Out>
    void convert(const int16_t *samples, std::size_t count, std::vector<Out> &out) {
        Sink<Out> sink{nullptr, 0, 0, &out};
        typed(samples, count, sink);
    }
    // 32-bit samples (width 4), or 24-bit values held in int32 (width 3; the low 24 bits).
    template <typename Out>
    void convert(const int32_t *samples, std::size_t count, std::vector<Out> &out) {
        Sink<Out> sink{nullptr, 0, 0, &out};
        typed(samples, count, sink);
    }
    // Float samples (floatInput).
    template <typename Out>
    void convert(const float *samples, std::size_t count, std::vector<Out> &out) {
        Sink<Out> sink{nullptr, 0, 0, &out};
        typed(samples, count, sink);
    }
    // The same into the caller's buffer of `capacity` samples, allocating nothing: what did
    // not fit waits (pending_samples()), and input that could not be taken is left
    // (Converted::consumed) to be offered again.
    template <typename Out>
    Converted convert(const std::byte *bytes, std::size_t size, Out *out, std::size_t capacity) {
        Sink<Out> sink{out, capacity, 0, nullptr};
        const std::size_t taken = feed(reinterpret_cast<const uint8_t *>(bytes), size, sink);
        return {taken, sink.written};
    }
    template <typename Out>
    Converted convert(const int16_t *samples, std::size_t count, Out *out, std::size_t capacity) {
        return typed_into(samples, count, out, capacity);
    }
    template <typename Out>
    Converted convert(const int32_t *samples, std::size_t count, Out *out, std::size_t capacity) {
        return typed_into(samples, count, out, capacity);
    }
    template <typename Out>
    Converted convert(const float *samples, std::size_t count, Out *out, std::size_t capacity) {
        return typed_into(samples, count, out, capacity);
    }

    // Ends the stream: converts what is left, appends it to out and starts a new stream.
    template <typename Out>
    void finish(std::vector<Out> &out) {
        Sink<Out> sink{nullptr, 0, 0, &out};
        while (end_stream(sink)) {
        }
    }
    std::vector<int16_t> finish() {
        std::vector<int16_t> out;
        finish(out);
        return out;
    }
    // The same into the caller's buffer (capacity > 0): call it until it returns 0; then
    // the stream is complete and a new one starts.
    template <typename Out>
    std::size_t finish(Out *out, std::size_t capacity) {
        Sink<Out> sink{out, capacity, 0, nullptr};
        while (sink.written < capacity && end_stream(sink)) {
        }
        return sink.written;
    }

    // Drops the stream (input held, pending output, the filters' state): the next input
    // starts a new stream, as on a new converter.
    void reset() {
        must(zuResampleReset(live()), "resetting the converter");
        pending_ = pending_end_ = 0;
        bytes_in_ = 0;
        ending_ = false;
    }

#ifdef ZU_RESAMPLER_HAS_SPAN
    template <typename In, typename Out>
    void convert(std::span<const In> samples, std::vector<Out> &out) {
        convert(samples.data(), samples.size(), out);
    }
    std::vector<int16_t> convert(std::span<const std::byte> input) { return collect(input); }
    std::vector<int16_t> convert(std::span<const int16_t> samples) { return collect(samples); }
    std::vector<int16_t> convert(std::span<const int32_t> samples) { return collect(samples); }
    template <typename In, typename Out>
    Converted convert(std::span<const In> samples, std::span<Out> out) {
        return convert(samples.data(), samples.size(), out.data(), out.size());
    }
    template <typename Out>
    std::size_t finish(std::span<Out> out) { return finish(out.data(), out.size()); }
#endif

private:
    // Where output goes: the end of a vector, or the caller's buffer.
    template <typename Out>
    struct Sink {
        Out *data;
        std::size_t capacity;
        std::size_t written;
        std::vector<Out> *vec;
        std::size_t room() const { return capacity - written; }
    };

    // The library's bytes of one output sample, and whether Out is the type of the format.
    int out_bytes() const noexcept {
        return cfg_.output == SampleFormat::s16 ? 2 : cfg_.output == SampleFormat::s24 ? 3 : 4;
    }
    template <typename Out>
    void check_output_type() const {
        const bool ok = std::is_same_v<Out, int16_t>   ? cfg_.output == SampleFormat::s16
                        : std::is_same_v<Out, int32_t> ? cfg_.output == SampleFormat::s24 ||
                                                             cfg_.output == SampleFormat::s32
                        : std::is_same_v<Out, float>   ? cfg_.output == SampleFormat::f32
                                                       : false;
        if (!ok) {
            static const char *const names[] = {"16-bit (int16_t)", "24-bit (int32_t)", "32-bit (int32_t)",
                                                "float"};
            throw ResampleError(make_error_code(errc::wrong_sample_type),
                                std::string("output samples of another type than the configured ") +
                                    names[static_cast<int>(cfg_.output)] + " output");
        }
    }
    // Output sample i of room_, as Out (24-bit samples sign-extended from three bytes).
    template <typename Out>
    Out room_sample(std::size_t i) const {
        Out v{};
        if (cfg_.output == SampleFormat::s24) {
            const uint8_t *b = room_.data() + 3 * i;
            const uint32_t u = detail::little_endian()
                                   ? (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16)
                                   : (uint32_t{b[2]} | uint32_t{b[1]} << 8 | uint32_t{b[0]} << 16);
            const int32_t x = static_cast<int32_t>(u << 8) >> 8;
            std::memcpy(&v, &x, sizeof v);
        } else {
            std::memcpy(&v, room_.data() + i * sizeof(Out), sizeof v);
        }
        return v;
    }

#ifdef ZU_RESAMPLER_HAS_SPAN
    template <typename T>
    std::vector<int16_t> collect(std::span<const T> input) {
        std::vector<int16_t> out;
        convert(input, out);
        return out;
    }
#endif

    static const ResamplerConfig &checked(const ResamplerConfig &c) {
        std::string why;
        if (auto ec = validate(c, &why)) throw ResampleError(ec, why);
        return c;
    }

    static void must(uint32_t result, const char *doing) {
        if (result != RESAMPLE_OK) throw ResampleError(error_from_result(result), std::string(doing) + " failed");
    }

    ResampleInstance *live() const {
        if (!handle_) throw ResampleError(make_error_code(errc::no_instance), "the converter was moved away");
        return handle_;
    }

    int64_t fact(int32_t id) const {
        int64_t value = 0;
        must(zuResampleQuery(live(), id, &value), "asking the converter");
        return value;
    }

    void open() {
        ResampleInstance *h = nullptr;
        InitUserData user{0, cfg_.memory};
        if (uint32_t r = zuResampleInit(&h, 0, cfg_.memory ? &user : nullptr); r != RESAMPLE_OK) {
            throw ResampleError(error_from_result(r), "cannot create a converter");
        }
        uint32_t mask = cfg_.selectMask;
        int out_param = cfg_.outChannels;
        if (mask != 0xFFFFu) {
            out_param = std::min(detail::popcount(mask), 7);
            // Selecting every input channel in order is no selection.
            if (detail::popcount(mask) == cfg_.inChannels && cfg_.inChannels <= 7) mask = 0xFFFFu;
        }
        const std::pair<int32_t, int32_t> params[] = {
            {PARAM_IN_CHANNELS, cfg_.inChannels},
            {PARAM_OUT_CHANNELS, out_param},
            {ZU_PARAM_IN_RATE_HZ, cfg_.inRate},
            {ZU_PARAM_OUT_RATE_HZ, cfg_.outRate},
            {PARAM_QUALITY, cfg_.quality},
            {PARAM_CHANNEL_SELECT, static_cast<int32_t>(mask)},
            {PARAM_IN_SAMPLE_BYTES, cfg_.sampleBytes},
            {PARAM_CONTINUOUS_TIMING, cfg_.timing == Timing::continuous ? 1 : 0},
            {ZU_PARAM_TRIM_DELAY, cfg_.raw ? 0 : 1},
            {ZU_PARAM_INPUT_FLOAT, cfg_.floatInput ? 1 : 0},
            {ZU_PARAM_OUTPUT_FORMAT, static_cast<int32_t>(cfg_.output)},
            {ZU_PARAM_DITHER_SEED, static_cast<int32_t>(cfg_.ditherSeed)},
            {ZU_PARAM_DITHER, cfg_.dither == Dither::automatic ? 1 : 0}};
        for (const auto &[id, value] : params) {
            if (uint32_t r = zuResampleSetParam(h, id, &value); r != RESAMPLE_OK) {
                zuResampleUninit(h);
                throw ResampleError(error_from_result(r), "cannot set a converter parameter");
            }
        }
        int64_t room = 0;
        zuResampleQuery(h, ZU_QUERY_OUTPUT_ROOM, &room);
        handle_ = h;
        room_.assign(static_cast<std::size_t>(room), 0);
    }

    void close() noexcept {
        if (handle_) zuResampleUninit(handle_);
        handle_ = nullptr;
    }

    // Hands waiting output to the sink; true when none is left waiting.
    template <typename Out>
    bool flush_pending(Sink<Out> &sink) {
        std::size_t n = pending_end_ - pending_;
        if (n == 0) return true;
        if (sink.vec) {
            for (std::size_t i = pending_; i < pending_end_; ++i) sink.vec->push_back(room_sample<Out>(i));
        } else {
            n = std::min(n, sink.room());
            for (std::size_t i = 0; i < n; ++i) sink.data[sink.written + i] = room_sample<Out>(pending_ + i);
            sink.written += n;
        }
        pending_ = sink.vec ? pending_end_ : pending_ + n;
        if (pending_ == pending_end_) pending_ = pending_end_ = 0;
        return pending_end_ == 0;
    }

    // One frame through GetOutputData or the drain, straight into the caller's buffer when
    // it has the room the library asks for, else through room_. Returns the library's
    // result and, in *samples, the output it gave.
    template <typename Out>
    uint32_t step(bool drain, Sink<Out> &sink, std::size_t *samples) {
        // Straight into the caller's buffer when the library writes Out itself (every format
        // but 24-bit) and the buffer has the room the library asks for.
        const auto width = static_cast<std::size_t>(out_bytes());
        const bool direct = !sink.vec && width == sizeof(Out) && sink.room() * width >= room_.size();
        uint8_t *to = direct ? reinterpret_cast<uint8_t *>(sink.data + sink.written) : room_.data();
        CodecBuffer o{to, static_cast<uint32_t>(room_.size())};
        const uint32_t r = drain ? zuResampleDrain(handle_, &o, nullptr) : zuResampleGetOutputData(handle_, &o, nullptr);
        *samples = r == RESAMPLE_OK ? o.length / width : 0;
        if (*samples > 0) {
            if (direct) {
                sink.written += *samples;
            } else {
                pending_ = 0;
                pending_end_ = *samples;
                flush_pending(sink);
            }
        }
        return r;
    }

    // Gives the converter the bytes and takes every frame it can convert into the sink;
    // returns the bytes taken (all of them, unless the caller's buffer filled up).
    template <typename Out>
    std::size_t feed(const uint8_t *data, std::size_t size, Sink<Out> &sink) {
        check_output_type<Out>();
        if (!handle_) open();
        if (ending_) throw ResampleError(make_error_code(errc::draining), "finish() has begun: end it first");
        if (!flush_pending(sink)) return 0;
        constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
        std::size_t taken = 0;
        do {
            const std::size_t chunk = std::min(size - taken, kMaxChunk);
            const CodecBuffer in{const_cast<uint8_t *>(data + taken), static_cast<uint32_t>(chunk)};
            if (uint32_t r = zuResampleSetInputData(handle_, &in); r != RESAMPLE_OK) {
                throw ResampleError(error_from_result(r), "the converter refused its input");
            }
            for (;;) {
                if (!sink.vec && (pending_end_ > 0 || sink.room() == 0)) {
                    // The caller's buffer is full: keep what was taken, let go of the rest.
                    const std::size_t left = static_cast<std::size_t>(handle_->inRemaining);
                    const CodecBuffer none{nullptr, 0};
                    zuResampleSetInputData(handle_, &none);
                    bytes_in_ += chunk - left;
                    return taken + chunk - left;
                }
                std::size_t samples = 0;
                const uint32_t r = step(false, sink, &samples);
                if (r == RESAMPLE_ERR_NEED_MORE_INPUT) break;
                if (r != RESAMPLE_OK) {
                    throw ResampleError(error_from_result(r),
                                        "converting input frame " + std::to_string(input_frames()) + " failed");
                }
            }
            bytes_in_ += chunk;
            taken += chunk;
        } while (taken < size);
        return taken;
    }

    // Typed samples: 16-bit ones as they lie on a little-endian machine; others packed to
    // little-endian bytes in pieces on the stack. Returns the samples taken.
    template <typename T, typename Out>
    std::size_t typed(const T *samples, std::size_t count, Sink<Out> &sink) {
        const char *type = std::is_same_v<T, float> ? "float" : sizeof(T) == 2 ? "16-bit" : "32-bit";
        const int width = cfg_.sampleBytes;
        const bool matches = std::is_same_v<T, float> ? cfg_.floatInput
                             : sizeof(T) == 2         ? width == 2 && !cfg_.floatInput
                                                      : (width == 3 || width == 4) && !cfg_.floatInput;
        if (!matches) throw_type_mismatch(type);
        // Floats are read in native byte order, as they lie.
        if constexpr (std::is_same_v<T, float>) {
            return feed(reinterpret_cast<const uint8_t *>(samples), count * sizeof(T), sink) / sizeof(T);
        } else {
            return packed(samples, count, sink);
        }
    }
    // Typed samples into the caller's buffer of `capacity` samples.
    template <typename T, typename Out>
    Converted typed_into(const T *samples, std::size_t count, Out *out, std::size_t capacity) {
        Sink<Out> sink{out, capacity, 0, nullptr};
        const std::size_t taken = typed(samples, count, sink);
        return {taken, sink.written};
    }

    // Integer samples as little-endian bytes of the configured width: as they lie where
    // that is their own layout, else packed in pieces on the stack.
    template <typename T, typename Out>
    std::size_t packed(const T *samples, std::size_t count, Sink<Out> &sink) {
        const int width = cfg_.sampleBytes;
        if (width == static_cast<int>(sizeof(T)) && detail::little_endian()) {
            return feed(reinterpret_cast<const uint8_t *>(samples), count * sizeof(T), sink) / sizeof(T);
        }
        constexpr std::size_t kPiece = 1024;
        uint8_t bytes[kPiece * 4];
        std::size_t done = 0;
        while (done < count) {
            const std::size_t n = std::min(kPiece, count - done);
            for (std::size_t i = 0; i < n; ++i) {
                const auto v = static_cast<uint32_t>(samples[done + i]);
                for (int b = 0; b < width; ++b) {
                    bytes[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(b)] =
                        static_cast<uint8_t>((v >> (8 * b)) & 0xFFu);
                }
            }
            const std::size_t bytes_n = n * static_cast<std::size_t>(width);
            const std::size_t took = feed(bytes, bytes_n, sink);
            done += took / static_cast<std::size_t>(width);
            if (took < bytes_n) break;
        }
        return done;
    }

    // One step of the end of the stream into the sink; false once the stream is complete
    // (a new one then starts).
    template <typename Out>
    bool end_stream(Sink<Out> &sink) {
        check_output_type<Out>();
        if (!handle_) open();
        if (!flush_pending(sink)) return true;
        if (cfg_.raw) {
            if (!ending_) {
                // Completes the last frame with silence; the library's output stays as it is.
                ending_ = true;
                const int64_t frame = fact(ZU_QUERY_FRAME_BYTES);
                const int64_t partial = static_cast<int64_t>(bytes_in_ % static_cast<uint64_t>(frame));
                if (partial > 0) {
                    static const uint8_t zeros[ZU_MAX_CHANNELS * 256 * 4] = {};  // the largest frame
                    const CodecBuffer in{const_cast<uint8_t *>(zeros), static_cast<uint32_t>(frame - partial)};
                    must(zuResampleSetInputData(handle_, &in), "completing the last frame");
                    std::size_t samples = 0;
                    const uint32_t r = step(false, sink, &samples);
                    if (r != RESAMPLE_OK && r != RESAMPLE_ERR_NEED_MORE_INPUT) must(r, "completing the last frame");
                    const CodecBuffer none{nullptr, 0};
                    zuResampleSetInputData(handle_, &none);
                    if (!flush_pending(sink)) return true;
                }
            }
            reset();
            return false;
        }
        ending_ = true;
        std::size_t samples = 0;
        must(step(true, sink, &samples), "draining the converter");
        if (samples > 0 || pending_end_ > 0) return true;
        pending_ = pending_end_ = 0;
        bytes_in_ = 0;
        ending_ = false;
        return false;
    }

    [[noreturn]] void throw_type_mismatch(const char *type) const {
        throw ResampleError(make_error_code(errc::wrong_sample_type),
                            std::string(type) + " samples given to a converter for " +
                                (cfg_.floatInput ? std::string("float")
                                                 : std::to_string(cfg_.sampleBytes * 8) + "-bit") +
                                " input");
    }

    ResamplerConfig cfg_;
    ResampleInstance *handle_ = nullptr;
    std::vector<uint8_t> room_;        // one frame's output room in bytes, as the library asks
    std::size_t pending_ = 0;          // output in room_ waiting for the caller's buffer:
    std::size_t pending_end_ = 0;      //   [pending_, pending_end_)
    uint64_t bytes_in_ = 0;            // input bytes taken by the current stream
    bool ending_ = false;              // finish() has begun
};

}  // namespace zu
