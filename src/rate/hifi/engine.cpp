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
    int16_t *hist;      // channels * cap, one plane per channel (16-bit history)
    int32_t *histWide;  // the same when the history keeps more than 16 bits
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
    const size_t samples = static_cast<size_t>(e->cap) * static_cast<size_t>(e->settings.channels);
    if (e->hist != nullptr) std::memset(e->hist, 0, samples * sizeof(int16_t));
    if (e->histWide != nullptr) std::memset(e->histWide, 0, samples * sizeof(int32_t));
}

Engine *create(MemOperator *mem, const Settings &s, Status *status) {
    Status dummy = Status::kOk;
    Status &result = status != nullptr ? *status : dummy;
    if (s.inRate < kMinRate || s.inRate > kMaxRate || s.outRate < kMinRate || s.outRate > kMaxRate ||
        s.channels < 1 || s.channels > kMaxChannels || s.maxBlock < 1 || s.maxBlock > 65536 ||
        s.dataBits < 16 || s.dataBits > 32 || s.outBits < 16 || s.outBits > 32) {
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
    e->kernel = s.dataBits > 16 ? select_wide_kernel() : select_kernel();
    const int32_t coef_bytes = rows * 2 * stride * static_cast<int32_t>(sizeof(int16_t));
    const bool wide = s.dataBits > 16;
    const int32_t hist_bytes = cap * s.channels * static_cast<int32_t>(wide ? sizeof(int32_t) : sizeof(int16_t));
    e->coef = static_cast<int16_t *>(zucallocAligned(mem, coef_bytes, kAlign));
    void *hist = zucallocAligned(mem, hist_bytes, kAlign);
    if (wide) {
        e->histWide = static_cast<int32_t *>(hist);
    } else {
        e->hist = static_cast<int16_t *>(hist);
    }
    e->bytes = static_cast<uint32_t>(sizeof(Engine)) + static_cast<uint32_t>(coef_bytes + hist_bytes + 2 * kAlign);
    if (e->coef == nullptr || hist == nullptr) {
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
                         kCoefBits + extra, kLoBits, kMaxChunkTaps, 0};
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
    const auto row_sum_bits = [interpolated](int32_t coef_bits) { return interpolated ? 31 : coef_bits + 16; };
    geometry.rowSumBits = row_sum_bits(geometry.coefBits);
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
        geometry.rowSumBits = row_sum_bits(geometry.coefBits);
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
    if (e->histWide != nullptr) zuFreeAligned(e->mem, e->histWide);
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
    s.dataBits = e->settings.dataBits;
    s.bytes = e->bytes;
    return s;
}

namespace {

// A sample left-justified in 32 bits (v, in int64) rounded to `bits` and saturated.
int32_t entering(int64_t v, int32_t bits) {
    const int32_t drop = 32 - bits;
    const int64_t y = drop > 0 ? (v + (int64_t{1} << (drop - 1))) >> drop : v;
    const int64_t top = (int64_t{1} << (bits - 1)) - 1;
    return narrow32(y > top ? top : y);
}

int64_t left_justified(int16_t v) { return int64_t{v} * 65536; }
int64_t left_justified(int32_t v) { return v; }

// Appends `frames` interleaved frames to the history's planes, each of type T.
template <typename T, typename In>
void append(T *hist, int32_t cap, int32_t held, int32_t channels, int32_t bits, const In *in, int32_t frames) {
    if constexpr (sizeof(T) == sizeof(In)) {
        if (bits == static_cast<int32_t>(8 * sizeof(T)) && channels <= 2) {
            // The common cases as plain copies, which the compiler turns into vector moves.
            T *left = hist + held;
            if (channels == 1) {
                std::memcpy(left, in, static_cast<size_t>(frames) * sizeof(T));
                return;
            }
            T *right = left + cap;
            for (int32_t f = 0; f < frames; ++f) {
                left[f] = in[2 * f];
                right[f] = in[2 * f + 1];
            }
            return;
        }
    }
    for (int32_t c = 0; c < channels; ++c) {
        T *plane = hist + int64_t{c} * cap + held;
        for (int32_t f = 0; f < frames; ++f) {
            const In v = in[int64_t{f} * channels + c];
            if constexpr (sizeof(T) == sizeof(In)) {
                if (bits == static_cast<int32_t>(8 * sizeof(T))) {
                    plane[f] = v;
                    continue;
                }
            }
            plane[f] = static_cast<T>(entering(left_justified(v), bits));
        }
    }
}

template <typename T>
void drop_front(T *hist, int32_t cap, int32_t channels, int32_t drop, int32_t keep) {
    for (int32_t c = 0; c < channels; ++c) {
        T *plane = hist + int64_t{c} * cap;
        std::memmove(plane, plane + drop, static_cast<size_t>(keep) * sizeof(T));
    }
}

template <typename In, typename Out>
int32_t convert(Engine *e, const In *in, int32_t frames, Out *out, int32_t room) {
    if (frames < 0 || frames > e->settings.maxBlock || room < outputs_for(e, frames)) return -1;
    const int32_t channels = e->settings.channels;
    const int32_t bits = e->settings.dataBits;
    if (e->histWide != nullptr) {
        append(e->histWide, e->cap, e->held, channels, bits, in, frames);
    } else {
        append(e->hist, e->cap, e->held, channels, bits, in, frames);
    }
    e->held += frames;
    // Every output whose window has arrived, in one run of the kernel; then the instant
    // moves on by as many steps.
    const int32_t count = outputs_for(e, 0);
    const int64_t first = e->pos - e->half + 1 - e->base;
    Run run{e->hist != nullptr ? e->hist + first : nullptr, e->cap, channels, e->coef, e->stride,
            e->phase, e->up, e->stepWhole, e->stepPart, e->interpolated ? e->phases : 0,
            e->coefBits, e->loBits, e->chunk, count, nullptr};
    if constexpr (sizeof(Out) == 2) {
        run.out = out;
    } else {
        run.outWide = out;
        run.outBits = e->settings.outBits;
    }
    if (e->histWide != nullptr) {
        run.dataBits = bits;
        run.xWide = e->histWide + first;
        e->kernel(run);
    } else {
        e->kernel(run);
    }
    const int64_t part = e->phase + int64_t{count} * e->stepPart;
    e->pos += int64_t{count} * e->stepWhole + part / e->up;
    e->phase = narrow32(part % e->up);
    // Keep the frames from the next output's window on.
    const int32_t drop = narrow32(e->pos - e->half + 1 - e->base);
    ZU_CHECK(drop <= e->held);
    if (drop > 0) {
        const int32_t keep = e->held - drop;
        if (e->histWide != nullptr) {
            drop_front(e->histWide, e->cap, channels, drop, keep);
        } else {
            drop_front(e->hist, e->cap, channels, drop, keep);
        }
        e->base += drop;
        e->held = keep;
    }
    return count;
}

}  // namespace

int32_t process(Engine *e, const int16_t *in, int32_t frames, int16_t *out, int32_t room) {
    return convert(e, in, frames, out, room);
}

int32_t process(Engine *e, const int32_t *in, int32_t frames, int32_t *out, int32_t room) {
    return convert(e, in, frames, out, room);
}

}  // namespace zu::hifi
