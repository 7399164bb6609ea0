#include "run.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <iterator>
#include <vector>

#include "sha256.h"
#include "zuResample/zuResample.h"

namespace zuconf {
namespace {

// Enough for any frame: 512 input frames, up-sampled at most 24 times, 8 channels.
constexpr uint32_t kAmpleRoom = 2u * 8u * (512u * 24u + 64u);
// ... for output samples of 3 or 4 bytes.
constexpr uint32_t kAmpleWideRoom = 2 * kAmpleRoom;
constexpr std::size_t kGuardBytes = 64;
constexpr uint8_t kGuardPattern = 0xA5;
// What GetOutputData finds in OutputInfo, so that a write on a failing call shows.
constexpr OutputInfo kInfoSentinel = {-1, -1, -1, -1};

class Trace {
public:
    void word(uint32_t w) {
        const uint8_t b[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)};
        hash_.update(b, sizeof b);
    }
    void word(int32_t w) { word(static_cast<uint32_t>(w)); }
    std::string hex() { return hash_.hex(); }

private:
    Sha256 hash_;
};

class ChunkSource {
public:
    ChunkSource(const Vector &v, std::size_t frame) : v_(v), rng_(v.chunkSeed), frame_(frame) {}
    std::size_t next(std::size_t remaining) {
        std::size_t n = remaining;
        if (v_.chunkSeed != 0) {
            n = rng_.between(1, static_cast<uint32_t>(2 * frame_));
        } else if (!v_.chunks.empty()) {
            n = v_.chunks[k_++ % v_.chunks.size()];
        }
        return std::min(n, remaining);
    }

private:
    const Vector &v_;
    zusignal::Pcg32 rng_;
    std::size_t frame_, k_ = 0;
};

// 4-byte PCM made float input: each sample as a float of 1.25 times its value (so that
// the loudest go beyond full scale), with a NaN, an infinity of each sign and a -0 among
// every 61 samples. Floats in native byte order, formed exactly on every platform.
void floats_from_pcm(std::vector<uint8_t> &pcm) {
    for (std::size_t i = 0; i + 4 <= pcm.size(); i += 4) {
        const int32_t v = static_cast<int32_t>(uint32_t{pcm[i]} | (uint32_t{pcm[i + 1]} << 8) |
                                               (uint32_t{pcm[i + 2]} << 16) |
                                               (uint32_t{pcm[i + 3]} << 24));
        float f = static_cast<float>(v >> 8) * (1.25f / 8388608.0f);
        switch ((i / 4) % 61) {
        case 7: f = std::numeric_limits<float>::quiet_NaN(); break;
        case 19: f = std::numeric_limits<float>::infinity(); break;
        case 31: f = -std::numeric_limits<float>::infinity(); break;
        case 43: f = -0.0f; break;
        default: break;
        }
        std::memcpy(pcm.data() + i, &f, sizeof f);
    }
}

}  // namespace

Digest run(const Vector &v, std::FILE *log) {
    Digest d;
    Trace trace;
    Sha256 output;
    ResampleApi api{};
    trace.word(zuGetResampleAPI(&api));
    ResampleInstance *h = nullptr;
    const uint32_t init = api.Init(&h, 0, nullptr);
    trace.word(init);
    if (init != RESAMPLE_OK) {
        d.trace = trace.hex();
        d.output = output.hex();
        return d;
    }
    auto set = [&](int32_t id, int32_t value) {
        const uint32_t rc = api.SetParam(h, id, &value);
        trace.word(rc);
        if (log) {
            std::fprintf(log, "SetParam(0x%08x, %d) -> 0x%08x\n", static_cast<uint32_t>(id),
                         value, rc);
        }
    };
    const Settings &s = v.settings;
    set(PARAM_IN_SAMPLE_RATE, s.inRate);
    set(PARAM_OUT_SAMPLE_RATE, s.outRate);
    // Rates off the table through the any-rate parameters (the entry point ignored them).
    const auto on_table = [](int32_t rate) {
        return std::find(std::begin(sampRateTab), std::end(sampRateTab), rate) != std::end(sampRateTab);
    };
    if (!on_table(s.inRate)) set(ZU_PARAM_IN_RATE_HZ, s.inRate);
    if (!on_table(s.outRate)) set(ZU_PARAM_OUT_RATE_HZ, s.outRate);
    if (v.trimDelay) set(ZU_PARAM_TRIM_DELAY, 1);
    set(PARAM_IN_CHANNELS, s.inChannels);
    set(PARAM_OUT_CHANNELS, s.outChannels);
    set(PARAM_QUALITY, s.quality);
    set(PARAM_IN_SAMPLE_BYTES, s.sampleBytes);
    set(PARAM_CHANNEL_SELECT, static_cast<int32_t>(s.selectMask));
    if (v.outFormat != 0) set(ZU_PARAM_OUTPUT_FORMAT, v.outFormat);
    if (v.inputFloat != 0) set(ZU_PARAM_INPUT_FLOAT, v.inputFloat);
    if (v.ditherSeed != 0) set(ZU_PARAM_DITHER_SEED, static_cast<int32_t>(v.ditherSeed));
    if (v.dither != 0) set(ZU_PARAM_DITHER, v.dither);

    // Whole frames, then part of one more that ends inside a sample.
    const std::size_t frame = frame_bytes(s);
    const std::size_t frames = static_cast<std::size_t>(v.frames + 1) * frame_length(s);
    std::vector<uint8_t> input = zusignal::make_pcm(v.signal, frames, s.inChannels, s.sampleBytes, v.seed);
    if (v.inputFloat != 0) floats_from_pcm(input);
    input.resize(static_cast<std::size_t>(v.frames) * frame + frame / 2 + 1);

    const uint32_t ample = v.outFormat != 0 ? kAmpleWideRoom : kAmpleRoom;
    const uint32_t room = v.room != 0 ? v.room : ample;
    const std::size_t room_bytes = std::min<std::size_t>(room, ample);
    std::vector<uint8_t> out(room_bytes + kGuardBytes, kGuardPattern);
    ChunkSource chunks(v, frame);
    std::size_t pos = 0, next_event = 0;
    // Each successful call consumes a whole frame, 1024 bytes at the least: twice as many
    // calls as that allows is a generous bound.
    std::size_t budget = input.size() / 512 + 2 * v.events.size() + 8;
    for (;;) {
        while (next_event < v.events.size() && v.events[next_event].offset <= pos) {
            set(v.events[next_event].id, v.events[next_event].value);
            ++next_event;
        }
        if (pos >= input.size()) break;
        std::size_t n = chunks.next(input.size() - pos);
        if (next_event < v.events.size()) n = std::min(n, v.events[next_event].offset - pos);
        const CodecBuffer in{input.data() + pos, static_cast<uint32_t>(n)};
        const uint32_t in_rc = api.SetInputData(h, &in);
        trace.word(in_rc);
        if (log) std::fprintf(log, "SetInputData(%zu bytes at %zu) -> 0x%08x\n", n, pos, in_rc);
        pos += n;
        for (;;) {
            CodecBuffer ob{out.data(), room};
            OutputInfo info = kInfoSentinel;
            const uint32_t rc = api.GetOutputData(h, &ob, &info);
            trace.word(rc);
            trace.word(ob.length);
            trace.word(info.sampleRate);
            trace.word(info.channels);
            trace.word(info.sampleBits);
            trace.word(info.length);
            if (log) {
                std::fprintf(log,
                             "GetOutputData -> 0x%08x, length %u, info %d Hz %d ch %d bits %d\n",
                             rc, ob.length, info.sampleRate, info.channels,
                             info.sampleBits, info.length);
            }
            if (!std::all_of(out.begin() + static_cast<std::ptrdiff_t>(room_bytes), out.end(),
                             [](uint8_t b) { return b == kGuardPattern; })) {
                d.guardIntact = false;
                std::fill(out.begin() + static_cast<std::ptrdiff_t>(room_bytes), out.end(),
                          kGuardPattern);
            }
            if (rc == RESAMPLE_OK) {
                const std::size_t len = std::min<std::size_t>(ob.length, room_bytes);
                output.update(out.data(), len);
                d.outputBytes += len;
            }
            if (rc != RESAMPLE_OK && rc != RESAMPLE_ERR_OUTPUT_TOO_SMALL) break;
            if (budget-- == 0) {
                d.bounded = false;
                break;
            }
        }
        if (!d.bounded) break;
    }
    // The end of the stream through the extension, where the vector asks for it: the held
    // frame and the filters' tail, each call recorded like a GetOutputData.
    for (int call = 0; v.drain && d.bounded && call < 256; ++call) {
        CodecBuffer ob{out.data(), room};
        OutputInfo info = kInfoSentinel;
        const uint32_t rc = zuResampleDrain(h, &ob, &info);
        trace.word(rc);
        trace.word(ob.length);
        if (log) std::fprintf(log, "zuResampleDrain -> 0x%08x, length %u\n", rc, ob.length);
        if (rc != RESAMPLE_OK || ob.length == 0) break;
        const std::size_t len = std::min<std::size_t>(ob.length, room_bytes);
        output.update(out.data(), len);
        d.outputBytes += len;
    }
    trace.word(api.Uninit(h));
    d.output = output.hex();
    d.trace = trace.hex();
    return d;
}

}  // namespace zuconf
