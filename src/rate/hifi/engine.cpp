// The high-fidelity engine: configuration, the streaming loop and the stream state.
#include <cstring>

#include "fixed_point.h"
#include "mem/mem.h"
#include "rate/hifi/coefficients.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"
#include "rate/hifi/prototype.h"

namespace zu::hifi {

namespace {

// Ratios whose output phases number at most this many get one exact row per phase; others
// interpolate linearly between kInterpolatedPhases + 1 rows (the error of that
// interpolation is measured in the bench, beside the exact rows).
constexpr int32_t kMaxExactPhases = 1024;
constexpr int32_t kInterpolatedPhases = 512;
// The coefficient table an engine may hold, in bytes.
constexpr int64_t kMaxTableBytes = int64_t{16} << 20;
constexpr int32_t kAlign = 32;

int32_t round_up(int32_t x, int32_t step) { return (x + step - 1) / step * step; }

}  // namespace

struct Engine {
    MemOperator *mem;
    Settings settings;
    int32_t up, down;             // `down` input frames per `up` output frames, lowest terms
    int32_t stepWhole, stepPart;  // down / up and down % up
    int32_t taps, half, stride;
    int32_t phases, rows;
    bool interpolated;
    int32_t coefBits;
    int32_t loBits;
    int32_t chunk;
    int32_t delay;  // output frames before the one at input instant 0
    int16_t *coef;  // rows * 2 * stride
    int16_t *hist;  // channels * cap, one plane per channel
    int32_t cap;
    uint32_t bytes;
    RunKernel kernel;
    // Stream state. The next output's instant is input frame pos + phase / up; hist[0]
    // holds stream frame `base` (frames before the stream's first are silence).
    int64_t pos;
    int32_t phase;
    int64_t base;
    int32_t held;
};

void reset(Engine *e) {
    // Output `delay` falls on input instant 0: output n on (n - delay) * down / up.
    const int64_t start = -int64_t{e->delay} * e->down;
    e->pos = floor_div64(start, e->up);
    e->phase = narrow32(start - e->pos * e->up);
    e->base = e->pos - e->half + 1;
    e->held = narrow32(-e->base);
    std::memset(e->hist, 0, static_cast<size_t>(e->cap) * static_cast<size_t>(e->settings.channels) * sizeof(int16_t));
}

Engine *create(MemOperator *mem, const Settings &s, Status *status) {
    Status dummy = Status::kOk;
    Status &result = status != nullptr ? *status : dummy;
    if (s.inRate < kMinRate || s.inRate > kMaxRate || s.outRate < kMinRate || s.outRate > kMaxRate ||
        s.channels < 1 || s.channels > kMaxChannels || s.maxBlock < 1 || s.maxBlock > 65536) {
        result = Status::kBadSettings;
        return nullptr;
    }
    const Prototype &proto = s.prototype != nullptr ? *s.prototype : kHifiPrototypeHigh;
    const int32_t g = gcd32(s.inRate, s.outRate);
    const int32_t up = s.outRate / g;
    const int32_t down = s.inRate / g;
    const bool lower_out = s.outRate < s.inRate;
    // Input frames under the filter: its support in lower-rate periods, stretched to the
    // input rate when the output is the lower one; even, so that the window is centred.
    // Equal rates pass every frame through unchanged (one tap of 1.0, a window of two).
    const bool equal = up == down;
    const int64_t taps64 = equal       ? 2
                           : lower_out ? 2 * ceil_div64(int64_t{proto.taps} * down, 2 * int64_t{up})
                                       : proto.taps;
    const bool interpolated = up > kMaxExactPhases;
    const int32_t phases = interpolated ? kInterpolatedPhases : up;
    const int32_t rows = interpolated ? phases + 1 : phases;
    const int64_t table_bytes = int64_t{rows} * 2 * (taps64 + kStepTaps) * 2;
    if (table_bytes > kMaxTableBytes) {
        result = Status::kTooLarge;
        return nullptr;
    }
    const auto taps = static_cast<int32_t>(taps64);
    const int32_t stride = round_up(taps, kStepTaps);
    const int32_t cap = round_up(2 * stride + s.maxBlock + 2, kStepTaps);

    auto *e = static_cast<Engine *>(zuauCalloc(mem, sizeof(Engine)));
    if (e == nullptr) {
        result = Status::kOutOfMemory;
        return nullptr;
    }
    e->mem = mem;
    e->settings = s;
    e->up = up;
    e->down = down;
    e->stepWhole = down / up;
    e->stepPart = down % up;
    e->taps = taps;
    e->half = taps / 2;
    e->stride = stride;
    e->phases = phases;
    e->rows = rows;
    e->interpolated = interpolated;
    e->delay = narrow32(ceil_div64(int64_t{e->half} * up, down));
    e->cap = cap;
    e->kernel = select_kernel();
    const int32_t coef_bytes = rows * 2 * stride * static_cast<int32_t>(sizeof(int16_t));
    const int32_t hist_bytes = cap * s.channels * static_cast<int32_t>(sizeof(int16_t));
    e->coef = static_cast<int16_t *>(zucallocAligned(mem, coef_bytes, kAlign));
    e->hist = static_cast<int16_t *>(zucallocAligned(mem, hist_bytes, kAlign));
    e->bytes = static_cast<uint32_t>(sizeof(Engine)) + static_cast<uint32_t>(coef_bytes + hist_bytes + 2 * kAlign);
    if (e->coef == nullptr || e->hist == nullptr) {
        destroy(e);
        result = Status::kOutOfMemory;
        return nullptr;
    }
    // More fraction bits when the output is the lower rate by a large ratio: the rounding
    // of the row's down / up * 96 taps, each about up / down, leaves a floor near
    // 8 (down / up)^2 2^-(44 + 2 extra) beside the tone, kept below -115 dB by the smallest
    // extra with 2.64 * 2^extra >= down / up (up to kMaxExtraBits). They come in the
    // longest chunks the kernels' bound allows with them; fewer bits when no chunk does. A
    // failing design shows in its first row, so a try is cheap.
    int32_t extra = 0;
    while (lower_out && extra < kMaxExtraBits && (int64_t{up} << extra) * 264 < int64_t{down} * 100) ++extra;
    // Short rows take the bits anyway while their low halves still sum in one chunk
    // (2^(7 + extra) * stride below 2^16): the rounding of the coefficients then stays far
    // below the images and aliases of the phases' differences, at no cost.
    while (extra < kMaxExtraBits && (int64_t{stride} << (7 + extra + 1)) < (int64_t{1} << 16)) ++extra;
    RowGeometry geometry{phases, rows, taps, stride, lower_out ? up : 1, lower_out ? down : 1,
                         kCoefBits + extra, kLoBits, kMaxChunkTaps, interpolated ? 31 : 46};
    // The low halves take as many of the bits as their own bound lets them in the chunk
    // (at most 2^(loBits - 1) each, the sum of a chunk at 2^16 only if every one were at
    // the limit: design_rows checks the real sums), the high halves the rest.
    const auto low_bits_for = [stride](int32_t coef_bits, int32_t chunk) {
        const int64_t n = chunk < stride ? chunk : stride;
        int32_t b = kLoBits;
        while (b < kLoBits + (coef_bits - kCoefBits) && (n << (b + 1)) <= (int64_t{1} << 17)) ++b;
        return b;
    };
    geometry.loBits = low_bits_for(geometry.coefBits, geometry.chunk);
    while (!equal && !design_rows(proto, geometry, e->coef)) {
        if (geometry.chunk > kMinChunkTaps) {
            geometry.chunk /= 2;
        } else if (geometry.coefBits > kCoefBits) {
            --geometry.coefBits;
            geometry.chunk = kMaxChunkTaps;
        } else {
            destroy(e);
            result = Status::kTooLarge;
            return nullptr;
        }
        geometry.loBits = low_bits_for(geometry.coefBits, geometry.chunk);
    }
    if (equal) e->coef[0] = static_cast<int16_t>(1 << (geometry.coefBits - geometry.loBits));  // tap 0: this frame
    e->coefBits = geometry.coefBits;
    e->loBits = geometry.loBits;
    e->chunk = geometry.chunk;
    reset(e);
    result = Status::kOk;
    return e;
}

void destroy(Engine *e) {
    if (e == nullptr) return;
    if (e->coef != nullptr) zuFreeAligned(e->mem, e->coef);
    if (e->hist != nullptr) zuFreeAligned(e->mem, e->hist);
    release(e->mem, e);
}

int32_t outputs_for(const Engine *e, int32_t frames) {
    // Output k from the next one is ready once its window's last frame,
    // pos + (phase + k * down) / up + half, has arrived.
    const int64_t last = e->base + e->held + frames - 1;
    const int64_t room = last - e->half - e->pos;  // whole frames the instant may advance
    if (room < 0) return 0;
    return narrow32(ceil_div64((room + 1) * e->up - e->phase, e->down));
}

int32_t max_outputs(const Engine *e) {
    // At most taps - 1 frames are held between calls, so a block can complete at most
    // the outputs of those frames and its own.
    return narrow32(ceil_div64(int64_t{e->settings.maxBlock + e->taps} * e->up, e->down) + 1);
}

int32_t delay_frames(const Engine *e) { return e->delay; }

Shape shape(const Engine *e) {
    Shape s;
    s.up = e->up;
    s.down = e->down;
    s.rows = e->rows;
    s.interpolated = e->interpolated;
    s.taps = e->taps;
    s.stride = e->stride;
    s.coefBits = e->coefBits;
    s.loBits = e->loBits;
    s.chunk = e->chunk;
    s.bytes = e->bytes;
    return s;
}

int32_t process(Engine *e, const int16_t *in, int32_t frames, int16_t *out, int32_t room) {
    if (frames < 0 || frames > e->settings.maxBlock || room < outputs_for(e, frames)) return -1;
    const int32_t channels = e->settings.channels;
    for (int32_t c = 0; c < channels; ++c) {
        int16_t *plane = e->hist + int64_t{c} * e->cap + e->held;
        for (int32_t f = 0; f < frames; ++f) plane[f] = in[int64_t{f} * channels + c];
    }
    e->held += frames;
    // Every output whose window has arrived, in one run of the kernel; then the instant
    // moves on by as many steps.
    const int32_t count = outputs_for(e, 0);
    const Run run{e->hist + (e->pos - e->half + 1 - e->base), e->cap, channels, e->coef, e->stride,
                  e->phase, e->up, e->stepWhole, e->stepPart, e->interpolated ? e->phases : 0,
                  e->coefBits, e->loBits, e->chunk, count, out};
    e->kernel(run);
    const int64_t part = e->phase + int64_t{count} * e->stepPart;
    e->pos += int64_t{count} * e->stepWhole + part / e->up;
    e->phase = narrow32(part % e->up);
    // Keep the frames from the next output's window on.
    const int32_t drop = narrow32(e->pos - e->half + 1 - e->base);
    ZU_CHECK(drop <= e->held);
    if (drop > 0) {
        const int32_t keep = e->held - drop;
        for (int32_t c = 0; c < channels; ++c) {
            int16_t *plane = e->hist + int64_t{c} * e->cap;
            std::memmove(plane, plane + drop, static_cast<size_t>(keep) * sizeof(int16_t));
        }
        e->base += drop;
        e->held = keep;
    }
    return count;
}

}  // namespace zu::hifi
