#include "stream.hpp"

#include <algorithm>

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
    // The module's output stays as it was: 32-bit and float arrays narrowed to 16 bits
    // without the wrapper's default dither (a 16-bit signal in any type, the same samples).
    c.dither = zu::Dither::off;
    return c;
}

// Output to the end of a vector.
struct ToVector {
    std::vector<OutSample> &out;
    template <typename T>
    std::size_t operator()(zu::Resampler &rs, const T *samples, std::size_t count) {
        rs.convert(samples, count, out);
        return count;
    }
    bool full() const { return false; }
};

// Output into the caller's buffer; input left over once it is full is dropped.
struct ToBuffer {
    OutSample *out;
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

void Stream::process(const View &in, std::vector<OutSample> &out) { feed(in, ToVector{out}); }

void Stream::flush(std::vector<OutSample> &out) { rs_.finish(out); }

int64_t Stream::convert_all(const View &in, OutSample *out, std::size_t capacity_samples) {
    ToBuffer sink{out, capacity_samples};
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

}  // namespace zupy
