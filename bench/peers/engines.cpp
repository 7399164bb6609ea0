#include "engines.h"

#include <soxr.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/pcm.h"

namespace zubench {

namespace {

const int16_t *as_pcm16(const uint8_t *in) { return reinterpret_cast<const int16_t *>(in); }

int16_t saturate(float v) {
    const float r = std::nearbyint(v);
    return static_cast<int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

// Feeds `frames` interleaved frames of `ch` channels, `in_size` bytes a sample, through a
// peer that takes what it can per call: step(src, frames left, dst, room left in frames,
// used, made) converts, sets the frames it used and made, and returns false on an error.
// `out_size` bytes a sample go out. Returns the samples written, or -1 on an error or when
// a call neither uses nor makes a frame.
template <class Step>
long feed(const void *in, std::size_t frames, void *out, std::size_t room, std::size_t ch, std::size_t in_size,
          std::size_t out_size, Step step) {
    const auto *src = static_cast<const uint8_t *>(in);
    auto *dst = static_cast<uint8_t *>(out);
    std::size_t written = 0;
    while (frames > 0) {
        std::size_t used = 0, made = 0;
        if (!step(src, frames, dst + written * out_size, (room - written) / ch, used, made)) return -1;
        if (used == 0 && made == 0) return -1;
        src += used * ch * in_size;
        frames -= used;
        written += made * ch;
    }
    return static_cast<long>(written);
}

// The scratch of a peer that takes and gives wider samples than packed 24 bits: 24-bit
// input widened to 32 bits before the peer sees it, 32-bit output rounded to 24 after.
struct Widths {
    explicit Widths(const Format &f) : in(f.sampleBytes), out(f.outBytes) {}
    int in, out;
    bool usable() const { return (in >= 2 && in <= 4) && (out >= 2 && out <= 4); }
};

class SoxrEngine final : public Engine {
public:
    // soxr dithers 16-bit output by default; `dither` false rounds it plainly, as every
    // other converter measured here does.
    SoxrEngine(const Format &f, unsigned long recipe, bool dither) : channels_(f.inChannels), w_(f) {
        if (!w_.usable()) return;
        soxr_io_spec_t io = soxr_io_spec(w_.in == 2 ? SOXR_INT16_I : SOXR_INT32_I,
                                         w_.out == 2 ? SOXR_INT16_I : SOXR_INT32_I);
        if (!dither) io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
        soxr_error_t err = nullptr;
        soxr_ = soxr_create(f.inRate, f.outRate, static_cast<unsigned>(f.inChannels), &err, &io,
                            &q, &rt);
        if (err != nullptr) soxr_ = nullptr;
    }
    ~SoxrEngine() override {
        if (soxr_ != nullptr) soxr_delete(soxr_);
    }
    long process(const uint8_t *in, std::size_t frames, void *out, std::size_t room) override {
        if (soxr_ == nullptr) return -1;
        const auto ch = static_cast<std::size_t>(channels_);
        const void *src = in;
        if (w_.in == 3) {
            in32_.resize(frames * ch);
            for (std::size_t i = 0; i < in32_.size(); ++i) in32_[i] = load_left(in + 3 * i, 3);
            src = in32_.data();
        }
        void *dst = out;
        if (w_.out == 3) {
            out32_.resize(room);
            dst = out32_.data();
        }
        const long n = feed(src, frames, dst, room, ch, w_.in == 2 ? 2 : 4, w_.out == 2 ? 2 : 4,
                            [this](const uint8_t *s, std::size_t avail, uint8_t *d, std::size_t space,
                                   std::size_t &used, std::size_t &made) {
                                return soxr_process(soxr_, s, avail, &used, d, space, &made) == nullptr;
                            });
        if (w_.out == 3) {
            for (long i = 0; i < n; ++i) store_left(static_cast<uint8_t *>(out) + 3 * i, 3, out32_[static_cast<std::size_t>(i)]);
        }
        return n;
    }

private:
    int channels_;
    Widths w_;
    soxr_t soxr_ = nullptr;
    std::vector<int32_t> in32_, out32_;
};

// Integer samples of any width into floats of full scale 1.0 and back, for the float
// interfaces; 16-bit samples through libsamplerate's own conversions, so the speed of the
// 16-bit cases counts what a host of it runs.
void to_float(const uint8_t *in, std::size_t n, int bytes, float *x) {
    if (bytes == 2) {
        src_short_to_float_array(as_pcm16(in), x, static_cast<int>(n));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(unit_of(in + i * static_cast<std::size_t>(bytes), bytes));
}

void from_float(const float *x, std::size_t n, int bytes, void *out) {
    if (bytes == 2) {
        src_float_to_short_array(x, static_cast<int16_t *>(out), static_cast<int>(n));
        return;
    }
    auto *dst = static_cast<uint8_t *>(out);
    for (std::size_t i = 0; i < n; ++i) store_unit(dst + i * static_cast<std::size_t>(bytes), bytes, x[i]);
}

class SrcEngine final : public Engine {
public:
    SrcEngine(const Format &f, int type)
        : channels_(f.inChannels), w_(f),
          ratio_(static_cast<double>(f.outRate) / static_cast<double>(f.inRate)) {
        if (!w_.usable()) return;
        int err = 0;
        state_ = src_new(type, f.inChannels, &err);
        const std::size_t in_samples = kChunkFrames * static_cast<std::size_t>(f.inChannels);
        fin_.resize(in_samples);
        fout_.resize(output_bound(f, kChunkFrames));
    }
    ~SrcEngine() override {
        if (state_ != nullptr) src_delete(state_);
    }
    long process(const uint8_t *in, std::size_t frames, void *out, std::size_t room) override {
        if (state_ == nullptr) return -1;
        const auto ch = static_cast<std::size_t>(channels_);
        if (frames * ch > fin_.size()) fin_.resize(frames * ch);
        if (room > fout_.size()) fout_.resize(room);
        to_float(in, frames * ch, w_.in, fin_.data());
        std::size_t used_total = 0, written = 0;
        while (used_total < frames) {
            SRC_DATA d{};
            d.data_in = fin_.data() + used_total * ch;
            d.input_frames = static_cast<long>(frames - used_total);
            d.data_out = fout_.data() + written;
            d.output_frames = static_cast<long>((room - written) / ch);
            d.src_ratio = ratio_;
            if (src_process(state_, &d) != 0) return -1;
            if (d.input_frames_used == 0 && d.output_frames_gen == 0) return -1;
            used_total += static_cast<std::size_t>(d.input_frames_used);
            written += static_cast<std::size_t>(d.output_frames_gen) * ch;
        }
        from_float(fout_.data(), written, w_.out, out);
        return static_cast<long>(written);
    }

private:
    int channels_;
    Widths w_;
    double ratio_;
    SRC_STATE *state_ = nullptr;
    std::vector<float> fin_, fout_;
};

// 16-bit in and out through speexdsp's integer interface; other widths through its float
// one (full scale 1.0), converted at the edge.
class SpeexEngine final : public Engine {
public:
    SpeexEngine(const Format &f, int quality) : channels_(f.inChannels), w_(f) {
        if (!w_.usable()) return;
        int err = 0;
        state_ = speex_resampler_init(static_cast<spx_uint32_t>(f.inChannels),
                                      static_cast<spx_uint32_t>(f.inRate),
                                      static_cast<spx_uint32_t>(f.outRate), quality, &err);
        if (err != RESAMPLER_ERR_SUCCESS) state_ = nullptr;
    }
    ~SpeexEngine() override {
        if (state_ != nullptr) speex_resampler_destroy(state_);
    }

private:
    // One call of speexdsp's interleaved interface for samples of type T, as feed() takes it.
    template <class T, class Process>
    auto step(Process call) {
        return [this, call](const uint8_t *src, std::size_t avail, uint8_t *dst, std::size_t space,
                            std::size_t &used, std::size_t &made) {
            auto u = static_cast<spx_uint32_t>(avail);
            auto m = static_cast<spx_uint32_t>(space);
            const int err = call(state_, reinterpret_cast<const T *>(src), &u, reinterpret_cast<T *>(dst), &m);
            used = u;
            made = m;
            return err == RESAMPLER_ERR_SUCCESS;
        };
    }

public:
    long process(const uint8_t *in, std::size_t frames, void *out, std::size_t room) override {
        if (state_ == nullptr) return -1;
        const auto ch = static_cast<std::size_t>(channels_);
        if (w_.in == 2 && w_.out == 2) {
            return feed(in, frames, out, room, ch, 2, 2, step<int16_t>(speex_resampler_process_interleaved_int));
        }
        fin_.resize(frames * ch);
        fout_.resize(room);
        to_float(in, fin_.size(), w_.in, fin_.data());
        const long n = feed(fin_.data(), frames, fout_.data(), room, ch, sizeof(float), sizeof(float),
                            step<float>(speex_resampler_process_interleaved_float));
        if (n > 0) from_float(fout_.data(), static_cast<std::size_t>(n), w_.out, out);
        return n;
    }

private:
    int channels_;
    Widths w_;
    SpeexResamplerState *state_ = nullptr;
    std::vector<float> fin_, fout_;
};

// Output frame j sits at input position j * in/out; the step is held in Q32 so the
// position never drifts. buf_ keeps the last three input frames of the previous chunk in
// front of the current one, so every output sees p0..p3 around its position.
class CatmullRomEngine final : public Engine {
public:
    explicit CatmullRomEngine(const Format &f)
        : channels_(static_cast<std::size_t>(f.inChannels)),
          step_q32_(static_cast<uint64_t>(std::llround(
              std::ldexp(static_cast<double>(f.inRate) / static_cast<double>(f.outRate), 32)))),
          pos_q32_(uint64_t{1} << 32),
          buf_((kHistory + kChunkFrames) * channels_, 0.0f), sixteen_(f.sampleBytes == 2 && f.outBytes == 2) {}

    long process(const uint8_t *in, std::size_t frames, void *output, std::size_t room) override {
        if (!sixteen_) return -1;
        auto *out = static_cast<int16_t *>(output);
        const std::size_t ch = channels_;
        const std::size_t len = kHistory + frames;
        if (buf_.size() < len * ch) buf_.resize(len * ch);
        const int16_t *src = as_pcm16(in);
        for (std::size_t i = 0; i < frames * ch; ++i) buf_[kHistory * ch + i] = src[i];
        std::size_t written = 0;
        for (;;) {
            const std::size_t i = static_cast<std::size_t>(pos_q32_ >> 32);
            if (i + 2 >= len || written + ch > room) break;
            const float t = static_cast<float>(pos_q32_ & 0xFFFFFFFFu) * 0x1p-32f;
            const float *p = &buf_[(i - 1) * ch];
            for (std::size_t c = 0; c < ch; ++c) {
                const float p0 = p[c], p1 = p[ch + c], p2 = p[2 * ch + c], p3 = p[3 * ch + c];
                const float v =
                    p1 + 0.5f * t *
                             (p2 - p0 +
                              t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 +
                                   t * (3.0f * (p1 - p2) + p3 - p0)));
                out[written + c] = saturate(v);
            }
            written += ch;
            pos_q32_ += step_q32_;
        }
        const std::size_t consumed = len - kHistory;
        pos_q32_ -= static_cast<uint64_t>(consumed) << 32;
        std::memmove(buf_.data(), buf_.data() + consumed * ch, kHistory * ch * sizeof(float));
        return static_cast<long>(written);
    }

private:
    static constexpr std::size_t kHistory = 3;
    std::size_t channels_;
    uint64_t step_q32_, pos_q32_;
    std::vector<float> buf_;
    bool sixteen_;  // 16-bit in and out only
};

class MemcpyEngine final : public Engine {
public:
    explicit MemcpyEngine(const Format &f)
        : frame_bytes_(static_cast<std::size_t>(f.inChannels * f.sampleBytes)),
          samples_per_frame_(static_cast<std::size_t>(f.inChannels)),
          out_bytes_(static_cast<std::size_t>(f.outBytes)) {}
    long process(const uint8_t *in, std::size_t frames, void *out, std::size_t room) override {
        const std::size_t bytes = std::min(frames * frame_bytes_, room * out_bytes_);
        std::memcpy(out, in, bytes);
        return static_cast<long>(frames * samples_per_frame_);
    }

private:
    std::size_t frame_bytes_, samples_per_frame_, out_bytes_;
};

class NarrowEngine final : public Engine {
public:
    explicit NarrowEngine(const Format &f)
        : width_(static_cast<std::size_t>(f.sampleBytes)),
          samples_per_frame_(static_cast<std::size_t>(f.inChannels)), sixteen_out_(f.outBytes == 2) {}
    long process(const uint8_t *in, std::size_t frames, void *output, std::size_t room) override {
        if (!sixteen_out_) return -1;
        auto *out = static_cast<int16_t *>(output);
        const std::size_t n = std::min(frames * samples_per_frame_, room);
        for (std::size_t i = 0; i < n; ++i) {
            // The two top bytes of a little-endian sample are its 16-bit value.
            const uint8_t *s = in + i * width_ + width_ - 2;
            out[i] = static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
        }
        return static_cast<long>(n);
    }

private:
    std::size_t width_, samples_per_frame_;
    bool sixteen_out_;
};

// Front left/right, centre, LFE, back left/right into two channels; the centre and the
// back channels at -3 dB, the LFE dropped, scaled so a full-scale sum stays in range.
class DownmixEngine final : public Engine {
public:
    explicit DownmixEngine(const Format &f) : sixteen_(f.sampleBytes == 2 && f.outBytes == 2) {}
    long process(const uint8_t *in, std::size_t frames, void *output, std::size_t room) override {
        if (!sixteen_) return -1;
        auto *out = static_cast<int16_t *>(output);
        const int16_t *s = as_pcm16(in);
        const std::size_t n = std::min(frames, room / 2);
        constexpr float kSide = 0.70710678f, kNorm = 1.0f / (1.0f + 2.0f * kSide);
        for (std::size_t i = 0; i < n; ++i, s += 6) {
            const float centre = kSide * static_cast<float>(s[2]);
            out[2 * i] = saturate(kNorm * (static_cast<float>(s[0]) + centre +
                                           kSide * static_cast<float>(s[4])));
            out[2 * i + 1] = saturate(kNorm * (static_cast<float>(s[1]) + centre +
                                               kSide * static_cast<float>(s[5])));
        }
        return static_cast<long>(2 * n);
    }

private:
    bool sixteen_;
};

template <class E, class... A>
std::function<std::unique_ptr<Engine>(const Format &)> factory(A... args) {
    return [=](const Format &f) { return std::unique_ptr<Engine>(new E(f, args...)); };
}

}  // namespace

EngineSpec soxr_spec(const std::string &recipe) {
    const unsigned long r = recipe == "QQ"   ? SOXR_QQ
                            : recipe == "LQ" ? SOXR_LQ
                            : recipe == "MQ" ? SOXR_MQ
                            : recipe == "VHQ" ? SOXR_VHQ
                                             : SOXR_HQ;
    // The long filters stand beside qualities 3 and 4, which round plainly: so do they.
    const bool dither = r != SOXR_HQ && r != SOXR_VHQ;
    return {"soxr " + recipe, false, -1, factory<SoxrEngine>(r, dither)};
}

EngineSpec src_spec(const std::string &kind) {
    const int type = kind == "zoh"      ? SRC_ZERO_ORDER_HOLD
                     : kind == "linear" ? SRC_LINEAR
                     : kind == "sinc-best" ? SRC_SINC_BEST_QUALITY
                                        : SRC_SINC_FASTEST;
    return {"samplerate " + kind, false, -1, factory<SrcEngine>(type)};
}

EngineSpec speex_spec(int quality) {
    return {"speexdsp " + std::to_string(quality), false, -1, factory<SpeexEngine>(quality)};
}

EngineSpec catmull_rom_spec() {
    return {"plain Catmull-Rom", false, -1, factory<CatmullRomEngine>()};
}

EngineSpec memcpy_spec() {
    return {"memcpy", false, -1, factory<MemcpyEngine>()};
}

EngineSpec narrow_spec() {
    return {"plain narrowing loop", false, -1, factory<NarrowEngine>()};
}

EngineSpec downmix_spec() {
    return {"plain float 5.1 down-mix", false, -1, factory<DownmixEngine>()};
}

std::vector<EngineSpec> engines_for(const Case &c) {
    std::vector<EngineSpec> e;
    if (c.high_fidelity) {
        // Quality 4 where the library has it; the float converters with 16-bit samples only
        // (their 32-bit figures would time our conversion of the samples to float).
        e.push_back(ours_spec(3));
        if (accepts_quality(4)) e.push_back(ours_spec(4));
        e.push_back(soxr_spec("HQ"));
        e.push_back(soxr_spec("VHQ"));
        if (c.format.sampleBytes == 2) {
            e.push_back(speex_spec(10));
            e.push_back(src_spec("sinc-best"));
        }
        return e;
    }
    if (!c.rate_change()) {
        e.push_back(ours_spec(c.format.quality));
        if (c.format.inChannels != c.format.outChannels) {
            e.push_back(downmix_spec());
        } else {
            if (c.format.sampleBytes != 2) e.push_back(narrow_spec());
        }
        e.push_back(memcpy_spec());
        return e;
    }
    for (int q = 0; q <= 2; ++q) e.push_back(ours_spec(q));
#ifdef ZU_PARAM_IN_RATE_HZ
    // Quality 3, where the entry table reaches it (a tree without it would take the value
    // and run another quality under its name).
    e.push_back(ours_spec(3));
#endif
    for (const char *r : {"QQ", "LQ", "MQ", "HQ", "VHQ"}) e.push_back(soxr_spec(r));
    for (const char *k : {"zoh", "linear", "sinc-fastest", "sinc-best"}) e.push_back(src_spec(k));
    for (int q : {0, 3, 5, 10}) e.push_back(speex_spec(q));
    e.push_back(catmull_rom_spec());
    e.push_back(memcpy_spec());
    return e;
}

std::vector<EngineSpec> like_for_like_peers() {
    return {soxr_spec("QQ"), src_spec("linear"), speex_spec(0)};
}

}  // namespace zubench
