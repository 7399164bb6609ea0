#include "stream.hpp"

#include <algorithm>
#include <type_traits>

namespace zupy {
namespace {

// Frames gathered per piece when the input is strided or floating point: small enough to
// stay in the cache, large enough that the converter runs whole frames per call.
constexpr std::ptrdiff_t kPieceFrames = 4096;

zu::ResamplerConfig config_for(const Setup &s) {
    zu::ResamplerConfig c;
    c.inRate = s.in_rate;
    c.outRate = s.out_rate;
    c.inChannels = s.in_channels;
    c.outChannels = s.out_channels;
    c.quality = s.quality;
    c.sampleBytes = converter_width(s.kind);
    c.selectMask = s.select_mask;
    c.timing = zu::Timing::continuous;
    c.raw = false;
    c.output = with_output_type(s.kind, [](auto sample) {
        using Out = decltype(sample);
        return std::is_same_v<Out, int16_t>   ? zu::SampleFormat::s16
               : std::is_same_v<Out, int32_t> ? zu::SampleFormat::s32
                                              : zu::SampleFormat::f32;
    });
    // No dither where wider input is narrowed to 16 bits inside: a 16-bit signal in any
    // type gives the same samples, and the output is a function of the input alone.
    c.dither = zu::Dither::off;
    return c;
}

// Output to the end of a vector.
template <typename Out>
struct ToVector {
    std::vector<Out> &out;
    template <typename T>
    std::size_t operator()(zu::Resampler &rs, const T *samples, std::size_t count) {
        rs.convert(samples, count, out);
        return count;
    }
    bool full() const { return false; }
};

// Output into the caller's buffer; input left over once it is full is dropped.
template <typename Out>
struct ToBuffer {
    Out *out;
    std::size_t capacity;
    std::size_t written = 0;
    template <typename T>
    std::size_t operator()(zu::Resampler &rs, const T *samples, std::size_t count) {
        std::size_t taken = 0;
        while (taken < count && written < capacity) {
            const zu::Converted c = rs.convert(samples + taken, count - taken, out + written, capacity - written);
            taken += c.consumed;
            written += c.written;
            if (c.consumed == 0 && c.written == 0) break;
        }
        return taken;
    }
    bool full() const { return written >= capacity; }
};

}  // namespace

std::string problem_with(const Setup &setup) {
    std::string why;
    if (zu::Resampler::validate(config_for(setup), &why)) return why.empty() ? "unusable configuration" : why;
    return {};
}

Stream::Stream(const Setup &setup) : setup_(setup), rs_(config_for(setup)) {}

template <typename Sink>
void Stream::feed(const View &in, Sink &&sink) {
    const auto samples = static_cast<std::size_t>(in.frames * in.channels);
    if (samples == 0) return;
    if (in.kind != Kind::float32 && in.interleaved() && zu::detail::little_endian()) {
        // The bytes as they lie: the converter reads little-endian samples at any address.
        const auto *bytes = reinterpret_cast<const std::byte *>(in.data);
        sink(rs_, bytes, samples * item_size(in.kind));
        return;
    }
    const bool narrow = in.kind == Kind::int16;
    for (std::ptrdiff_t first = 0; first < in.frames && !sink.full(); first += kPieceFrames) {
        const std::ptrdiff_t count = std::min(kPieceFrames, in.frames - first);
        const auto n = static_cast<std::size_t>(count * in.channels);
        if (narrow) {
            piece16_.resize(static_cast<std::size_t>(kPieceFrames * in.channels));
            gather(in, first, count, piece16_.data());
            sink(rs_, piece16_.data(), n);
        } else {
            piece32_.resize(static_cast<std::size_t>(kPieceFrames * in.channels));
            gather(in, first, count, piece32_.data());
            sink(rs_, piece32_.data(), n);
        }
    }
}

template <typename Out>
void Stream::process(const View &in, std::vector<Out> &out) {
    feed(in, ToVector<Out>{out});
}

template <typename Out>
void Stream::flush(std::vector<Out> &out) {
    rs_.finish(out);
}

template <typename Out>
int64_t Stream::convert_all(const View &in, Out *out, std::size_t capacity_samples) {
    ToBuffer<Out> sink{out, capacity_samples};
    feed(in, sink);
    while (sink.written < capacity_samples) {
        const std::size_t n = rs_.finish(out + sink.written, capacity_samples - sink.written);
        if (n == 0) break;
        sink.written += n;
    }
    // A stream whose output filled the buffer early is ended all the same.
    rs_.reset();
    return static_cast<int64_t>(sink.written) / output_channels();
}

#define ZUPY_OUTPUT_TYPE(Out)                                                   \
    template void Stream::process(const View &, std::vector<Out> &);            \
    template void Stream::flush(std::vector<Out> &);                            \
    template int64_t Stream::convert_all(const View &, Out *, std::size_t);
ZUPY_OUTPUT_TYPE(int16_t)
ZUPY_OUTPUT_TYPE(int32_t)
ZUPY_OUTPUT_TYPE(float)
#undef ZUPY_OUTPUT_TYPE

}  // namespace zupy
