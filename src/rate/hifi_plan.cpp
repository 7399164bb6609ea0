// The high-fidelity quality as an engine of the plan: its converter (rate/hifi/hifi.h) made
// at configuration in a block of its own, each block converted through it, and its delay
// and bounds stated for the stream's counts.
#include "fixed_point.h"
#include "mem/mem.h"
#include "rate/hifi/hifi.h"
#include "rate/plan.h"
#include "rate/rate.h"

namespace zu::rate {
namespace {

// The instance's block: the converter and what it was made for.
struct HifiState {
    hifi::Engine *engine;
    int32_t inRate;
    int32_t outRate;
    int32_t channels;
    int32_t dataBits;
    int32_t outBits;
    const hifi::Prototype *prototype;
};

// The longest block the pipeline hands over: a mono frame (512 frames, doubled to two
// channels). Longer blocks of a host that calls RateCore itself go through in pieces.
constexpr int32_t kMaxBlock = 512;

HifiState *state_of(const ResampleInstance *inst) {
    return static_cast<HifiState *>(inst->hifi);
}

// Quality 3's low-pass, or quality 4's longer one.
const hifi::Prototype *prototype_for(int32_t quality) {
    return quality == kQualityVeryHigh ? &hifi::kHifiPrototypeVeryHigh : &hifi::kHifiPrototypeHigh;
}

hifi::Settings settings_for(int32_t inRate, int32_t outRate, int32_t channels, int32_t block,
                            const hifi::Prototype *prototype) {
    hifi::Settings s;
    s.inRate = inRate;
    s.outRate = outRate;
    s.channels = channels;
    s.maxBlock = block;
    s.prototype = prototype;
    return s;
}


// The instance's converter: quality 3's history keeps 16 bits (wider input rounded to
// them), quality 4's the input's own width where it takes wide input; the result is rounded
// once at the output's bits.
hifi::Settings settings_of(const ResampleInstance *inst, int32_t channels) {
    hifi::Settings s = settings_for(inst->inRate, inst->outRate, channels, kMaxBlock,
                                    prototype_for(inst->quality));
    s.outBits = hifi_output_bits(inst);
    const bool wide = inst->quality == kQualityVeryHigh && hifi_takes_width(inst);
    s.dataBits = wide ? 8 * inst->sampleBytes : 16;
    return s;
}

bool made_for(const HifiState *s, const hifi::Settings &settings) {
    return s != nullptr && s->inRate == settings.inRate && s->outRate == settings.outRate &&
           s->channels == settings.channels && s->dataBits == settings.dataBits &&
           s->outBits == settings.outBits && s->prototype == settings.prototype;
}

bool made_for(const ResampleInstance *inst, int32_t channels) {
    return made_for(state_of(inst), settings_of(inst, channels));
}

// Equal rates are only mixed or selected (the pipeline copies them past the converter), so
// they hold no converter and have no delay.
bool converts(const ResampleInstance *inst) { return inst->inRate != inst->outRate; }

void choose(const ResampleInstance *, Plan *plan) {
    plan->run = nullptr;  // the process
    plan->resample = nullptr;
    plan->smooth = nullptr;
    plan->min_frames = 1;
}

// The room check reads outPerIn: the exact ratio rounded up bounds what a block gives (at
// most ceil(F O / I) frames).
void set_exact_ratio(ResampleInstance *inst) {
    const int64_t in = inst->inRate, out = inst->outRate;
    if (in < 1 || out < 1) return;
    inst->outPerIn = narrow32(ceil_div64(out << 20, in));
    inst->inPerOut = narrow32(ceil_div64(in << 20, out));
}

// The converter for the channels left after mixing or selection; the one held is kept
// (back at the start of a stream) when it was made for the same rates and channels.
bool configure(ResampleInstance *inst) {
    set_exact_ratio(inst);
    if (!converts(inst)) {
        release_hifi(inst);
        return true;
    }
    const hifi::Settings settings = settings_of(inst, inst->outChannels);
    if (HifiState *held = state_of(inst); made_for(held, settings)) {
        hifi::reset(held->engine);
        return true;
    }
    release_hifi(inst);
    auto *s = calloc_array<HifiState>(inst->memOp, 1);
    if (s == nullptr) return false;
    s->engine = hifi::create(inst->memOp, settings, nullptr);
    if (s->engine == nullptr) {
        release(inst->memOp, s);
        return false;
    }
    s->inRate = settings.inRate;
    s->outRate = settings.outRate;
    s->channels = settings.channels;
    s->dataBits = settings.dataBits;
    s->outBits = settings.outBits;
    s->prototype = settings.prototype;
    inst->hifi = s;
    return true;
}

bool ready(const ResampleInstance *inst) {
    return !converts(inst) || made_for(inst, inst->outChannels);
}

int32_t process(ResampleInstance *inst, const Plan &plan, const int16_t *input, int32_t frames,
                int32_t channels, int16_t *output) {
    HifiState *s = state_of(inst);
    if (!plan.ready || !made_for(inst, channels)) return -1;
    int32_t written = 0;
    for (int32_t done = 0; done < frames;) {
        const int32_t n = frames - done < kMaxBlock ? frames - done : kMaxBlock;
        const int32_t count =
            hifi::process(s->engine, input + int64_t{done} * channels, n,
                          output + int64_t{written} * channels, hifi::outputs_for(s->engine, n));
        if (count < 0) return -1;
        done += n;
        written += count;
    }
    return written;
}

int64_t delay_q20(const ResampleInstance *inst) {
    const int64_t in = inst->inRate, out = inst->outRate;
    if (in < 1 || out < 1) return 0;
    const int64_t delay = hifi_delay_frames(inst, inst->inRate, inst->outRate);
    return round_div64((delay * in) << 20, out);
}

// At most ceil(F O / I) output instants fall in a block of F input frames.
int64_t max_frames(const ResampleInstance *inst, int32_t frames) {
    if (frames < 1 || inst->inRate < 1 || inst->outRate < 1) return 0;
    return ceil_div64(int64_t{frames} * inst->outRate, inst->inRate);
}

}  // namespace

const Engine kHifiEngine{&choose,       &configure, &ready,     &process,
                         &release_hifi, &delay_q20, &max_frames};

}  // namespace zu::rate

namespace zu {

void release_hifi(ResampleInstance *inst) {
    auto *s = static_cast<rate::HifiState *>(inst->hifi);
    if (s == nullptr) return;
    hifi::destroy(s->engine);
    release(inst->memOp, s);
    inst->hifi = nullptr;
}

void restart_hifi(ResampleInstance *inst) {
    if (auto *s = static_cast<rate::HifiState *>(inst->hifi)) hifi::reset(s->engine);
}

bool hifi_takes_width(const ResampleInstance *inst) {
    const bool mono_to_mono = inst->mixMode == ZU_MIX_MATRIX && inst->cfgInChannels == 1 && inst->outChannels == 1;
    return inst->sampleBytes > 2 && inst->sampleBytes <= 4 && (inst->mixMode == ZU_MIX_NONE || mono_to_mono);
}

int32_t hifi_output_bits(const ResampleInstance *inst) {
    switch (inst->outFormat) {
    case ZU_FORMAT_S24: return 24;
    case ZU_FORMAT_S32:
    case ZU_FORMAT_F32: return 32;
    default:
        return inst->quality == kQualityVeryHigh && inst->dither != 0 && hifi_takes_width(inst)
                   ? 32
                   : 16;
    }
}

namespace {

template <typename In>
int32_t process_wide(ResampleInstance *inst, const In *in, int32_t frames, int32_t channels,
                     int32_t *scratch, int32_t scratchSamples, uint8_t *out, HifiSink sink) {
    auto *s = static_cast<rate::HifiState *>(inst->hifi);
    if (!rate::made_for(inst, channels)) return -1;
    const int32_t capacity = scratchSamples / channels;  // output frames a piece may give
    int32_t written = 0;
    for (int32_t done = 0; done < frames;) {
        int32_t n = frames - done < rate::kMaxBlock ? frames - done : rate::kMaxBlock;
        while (n > 1 && hifi::outputs_for(s->engine, n) > capacity) n /= 2;
        const int32_t count = hifi::process(s->engine, in + int64_t{done} * channels, n, scratch,
                                            capacity);
        if (count < 0) return -1;
        out = sink(inst, scratch, count * channels, out);
        done += n;
        written += count;
    }
    return written;
}

}  // namespace

int32_t hifi_process_wide(ResampleInstance *inst, const int32_t *in, int32_t frames,
                          int32_t channels, int32_t *scratch, int32_t scratchSamples,
                          uint8_t *out, HifiSink sink) {
    return process_wide(inst, in, frames, channels, scratch, scratchSamples, out, sink);
}

int32_t hifi_process_wide(ResampleInstance *inst, const int16_t *in, int32_t frames,
                          int32_t channels, int32_t *scratch, int32_t scratchSamples,
                          uint8_t *out, HifiSink sink) {
    return process_wide(inst, in, frames, channels, scratch, scratchSamples, out, sink);
}

int64_t hifi_delay_frames(const ResampleInstance *inst, int32_t inRate, int32_t outRate) {
    if (inRate == outRate) return 0;
    if (const auto *s = static_cast<const rate::HifiState *>(inst->hifi);
        s != nullptr && s->inRate == inRate && s->outRate == outRate &&
        s->prototype == rate::prototype_for(inst->quality)) {
        return hifi::delay_frames(s->engine);
    }
    return hifi::delay_for(
        rate::settings_for(inRate, outRate, 1, 1, rate::prototype_for(inst->quality)));
}

}  // namespace zu
