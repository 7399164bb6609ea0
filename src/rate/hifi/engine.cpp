// The high-fidelity engine: configuration, the streaming loop and the stream state.
//
// A pair whose input is the higher rate by 12 or more (or whose single stage would hold
// many coefficients: kMinDecimation) first halves it in half-band decimators while the
// polyphase stage's ratio stays above about 1.15; one whose output is higher by more than
// 2.29 runs the polyphase stage up to a rate within that of the input and doubles it in
// half-band interpolators. A prototype whose stop band is deeper than theirs (quality 4),
// whose aliases and images they would leave above it, keeps the single stage, decimating
// only where that stage would hold too many coefficients. The polyphase stage holds the
// sharp filter; the half-bands only keep what it passes free of what they fold or image
// onto it, so they are short. Between stages the samples keep kExtraBits more than the
// history (int32), rounded once at each stage's output.
#include <cstring>

#include "fixed_point.h"
#include "mem/mem.h"
#include "rate/hifi/coefficients.h"
#include "rate/hifi/halfband.h"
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
// Exact rows beyond the prototype's interpolated ones are made only while the table holds
// at most this many coefficients: designing them takes some 15-20 ns each, and a host
// opens a stream at any pair within 2 ms (768000 -> 1001 held 1001 rows of 160, 2.3 ms).
// Every table pair stays below it (at most 640 rows of 112).
constexpr int64_t kMaxExactCoefficients = int64_t{1} << 17;
// The coefficient table an engine may hold, in bytes.
constexpr int64_t kMaxTableBytes = int64_t{16} << 20;
constexpr int32_t kAlign = 32;
// What the samples between stages keep beyond the history's bits (at most kMaxHalfbandBits).
constexpr int32_t kExtraBits = 8;
// Samples a vector kernel may read past the last one it uses.
constexpr int32_t kSlack = 8;
// 768000 -> 1000 halves 9 times.
constexpr int32_t kMaxStages = 10;
// When the decimators run. The polyphase stage after them reads their wider samples in
// four 16-bit products a tap where a 16-bit history takes two (kernel.h), so they pay in
// speed from a ratio of about 12 down (measured: 192000 -> 8000 runs 1.4 times as fast
// with them, 96000 -> 8000 as fast, 48000 -> 8000 0.8 times); below it they run only
// where a single stage would hold more than kMaxSingleStageCoefficients coefficients
// (their design takes some 14 ns each, 64000 -> 11025 3.4 ms alone).
constexpr int64_t kMinDecimation = 12;
constexpr int64_t kMaxSingleStageCoefficients = int64_t{1} << 16;
// Output frames the interpolators make at a time at most (the input comes in pieces that
// give no more), so that their scratch stays small whatever the ratio.
constexpr int32_t kPieceOutputs = 2048;

int32_t round_up(int32_t x, int32_t step) { return (x + step - 1) / step * step; }

int64_t gcd64(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A half-band stage and its stream: hist[0] holds the stage's input frame `base`; `next` is
// its next output (decimating) or pair of outputs (interpolating).
struct Halfband {
    const HalfbandFilter *filter;
    int32_t inBits;
    int32_t *hist;  // channels planes of cap samples
    int32_t cap;
    int32_t maxIn;  // input frames a call may bring
    int64_t base;
    int32_t held;
    int64_t next;
};

// What a pair of settings makes, before anything is allocated.
struct Layout {
    int32_t downStages = 0, upStages = 0;
    const HalfbandFilter *filters[kMaxStages] = {};  // in the order samples pass them
    int32_t up = 1, down = 1;                        // the polyphase stage's ratio
    bool lowerOut = false;
    int32_t taps = 0;
    int32_t lead = 0;  // frames before the polyphase stage's input frame 0 that may be sound
    int32_t polyDelay = 0;  // the polyphase stage's outputs before its input instant 0
    int32_t delay = 0;
    // With stages: input frames past an output's instant by which every stage has what it
    // needs for it (at least).
    int64_t lag = 0;
};

bool valid(const Settings &s) {
    return s.inRate >= kMinRate && s.inRate <= kMaxRate && s.outRate >= kMinRate && s.outRate <= kMaxRate &&
           s.channels >= 1 && s.channels <= kMaxChannels && s.maxBlock >= 1 && s.maxBlock <= 65536 &&
           s.dataBits >= 16 && s.dataBits <= 32 && s.outBits >= 16 && s.outBits <= 32;
}

// The stages of a pair. A half-band halves (or doubles) while the polyphase stage's ratio
// stays above 1 and a filter of the table passes 1.05 of the lower Nyquist
// (21 / 40 of the lower rate) at the stage's higher rate.
Layout layout_for(const Settings &s, const Prototype &proto) {
    Layout l;
    const int64_t in = s.inRate, out = s.outRate;
    const int64_t g0 = gcd64(in, out);
    const int64_t rows0 = out / g0 > kMaxExactPhases ? kInterpolatedPhases + 1 : out / g0;
    const int64_t taps0 = 2 * ceil_div64(int64_t{proto.taps} * (in / g0), 2 * (out / g0));
    // The half-bands fold and image at kHalfbandStopDb: a deeper prototype takes them only
    // where its single stage would be too large.
    const bool shallow = proto.stopDb <= kHalfbandStopDb;
    const bool decimates = (shallow && in >= kMinDecimation * out) ||
                           rows0 * (taps0 + kStepTaps) > kMaxSingleStageCoefficients;
    while (decimates && l.downStages < kMaxStages && in > (out << (l.downStages + 1))) {
        const HalfbandFilter *f = halfband_for(21 * (out << l.downStages), 40 * in);
        if (f == nullptr) break;
        l.filters[l.downStages++] = f;
    }
    int32_t ups = 0;
    const HalfbandFilter *up_filters[kMaxStages] = {};
    while (shallow && ups < kMaxStages && out > (in << (ups + 1))) {
        const HalfbandFilter *f = halfband_for(21 * (in << ups), 40 * out);
        if (f == nullptr) break;
        up_filters[ups++] = f;
    }
    // The interpolators run from the lowest rate up: the last made comes first.
    for (int32_t t = 0; t < ups; ++t) l.filters[t] = up_filters[ups - 1 - t];
    l.upStages = ups;
    const int64_t poly_in = in << l.upStages;
    const int64_t poly_out = out << l.downStages;
    const int64_t g = gcd64(poly_in, poly_out);
    l.up = narrow32(poly_out / g);
    l.down = narrow32(poly_in / g);
    l.lowerOut = s.outRate < s.inRate;
    // Input frames under the filter: its support in lower-rate periods, stretched to the
    // input rate when the output is the lower one; even, so that the window is centred.
    // Equal rates pass every frame through unchanged (one tap of 1.0, a window of two).
    const int64_t taps64 = l.up == l.down ? 2
                           : l.lowerOut   ? 2 * ceil_div64(int64_t{proto.taps} * l.down, 2 * int64_t{l.up})
                                          : proto.taps;
    l.taps = taps64 > (int64_t{1} << 24) ? (1 << 24) : static_cast<int32_t>(taps64);
    // Decimator i's output j lies at its input frame 2j; those from -lead_i on may hold sound.
    for (int32_t i = 0; i < l.downStages; ++i) l.lead = (l.lead + 2 * l.filters[i]->pairs - 1) / 2;
    // The first polyphase output is the first whose window reaches the first frame of sound.
    const int32_t half = l.taps / 2;
    int64_t delay = ceil_div64((int64_t{half} + l.lead) * l.up, l.down);
    l.polyDelay = narrow32(delay);
    // An interpolator's first output lies 2 pairs - 1 of its outputs before its input's first.
    for (int32_t t = 0; t < l.upStages; ++t) delay = 2 * delay + 2 * l.filters[t]->pairs - 1;
    l.delay = narrow32(delay);
    // A polyphase output needs its input up to half a window past its instant. A decimator's
    // output needs 2 pairs - 1 of its input frames past its own (2^i frames of the input
    // each, at stage i), an interpolator's at most pairs - 1/2 of its input frames (in / its
    // input rate frames each).
    if (l.downStages > 0) {
        l.lag = int64_t{half} << l.downStages;
        for (int32_t i = 0; i < l.downStages; ++i) l.lag += int64_t{2 * l.filters[i]->pairs - 1} << i;
    }
    if (l.upStages > 0) {
        int64_t sum = 0;  // in units of 1 / (2 out) input frames
        for (int32_t t = 0; t < l.upStages; ++t) sum += int64_t{2 * l.filters[t]->pairs - 1} * (in << (l.upStages - t));
        l.lag = half + ceil_div64(sum, 2 * out);
    }
    return l;
}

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
    int32_t polyDelay;  // the same of the polyphase stage, before the interpolators
    int32_t lead;   // frames before the polyphase stage's input frame 0 that may be sound
    int16_t *coef;  // rows * 2 * stride
    bool wholeRows;  // coef holds rows of stride whole coefficients (int32) instead
    int16_t *hist;      // channels * cap, one plane per channel (16-bit history)
    int32_t *histWide;  // the same when the history keeps more than 16 bits
    int32_t cap;
    int32_t polyMaxIn;  // frames a call brings the polyphase stage
    int32_t piece;      // input frames converted at a time
    int32_t polyBits;   // the bits of its history
    uint32_t bytes;
    RunKernel kernel;
    HalfbandKernels halfbands;
    int32_t downStages, upStages;
    int32_t midBits;  // the bits of the samples between stages
    Halfband stages[kMaxStages];
    void *work;             // the stages' histories and the scratch, one block
    int32_t *polyOut;       // the polyphase stage's interleaved outputs, before the interpolators
    int32_t *lastOut;       // the last interpolator's planes
    int32_t lastStride;
    // With stages, outputs are given once the input is `lag` frames past their instant, so
    // that a block gives as many as the ratio says (the stages complete theirs in bursts):
    // the outputs made before are held in `pending` (interleaved, left-justified).
    bool staged;
    int64_t lag;
    int32_t ratioOut, ratioIn;  // out / in in lowest terms
    int64_t arrived;            // input frames since the start of the stream
    int64_t emitted;            // output frames given
    int32_t *pending;
    int32_t pendingCount;
    int32_t pendingCap;
    // Stream state of the polyphase stage. The next output's instant is input frame
    // pos + phase / up; hist[0] holds stream frame `base` (frames before the stream's
    // first are silence).
    int64_t pos;
    int32_t phase;
    int64_t base;
    int32_t held;
};

namespace {

int32_t pairs_of(const Halfband &h) { return h.filter->pairs; }

// Decimator: frames under one output's window less one (its centre 2 pairs - 1 from each end).
int32_t reach(const Halfband &h) { return 2 * pairs_of(h) - 1; }

// Outputs a decimator gives once `frames` more have arrived.
int32_t decimated_for(const Halfband &h, int32_t frames) {
    const int64_t last = h.base + h.held + frames - 1;
    const int64_t n = floor_div64(last - reach(h), 2) - h.next + 1;
    return n > 0 ? narrow32(n) : 0;
}

// Pairs of outputs an interpolator gives once `frames` more have arrived: pair q needs its
// input frames up to q + pairs.
int32_t interpolated_for(const Halfband &h, int32_t frames) {
    const int64_t n = h.base + h.held + frames - 1 - pairs_of(h) - h.next + 1;
    return n > 0 ? narrow32(n) : 0;
}

// Polyphase outputs once `frames` more have arrived at it.
int32_t poly_outputs_for(const Engine *e, int32_t frames) {
    // Output k from the next one is ready once its window's last frame,
    // pos + (phase + k * down) / up + half, has arrived.
    const int64_t last = e->base + e->held + frames - 1;
    const int64_t room = last - e->half - e->pos;  // whole frames the instant may advance
    if (room < 0) return 0;
    return narrow32(ceil_div64((room + 1) * e->up - e->phase, e->down));
}

void reset_stages(Engine *e) {
    const size_t channels = static_cast<size_t>(e->settings.channels);
    int64_t lead = 0;  // frames before the stage's input frame 0 that may be sound
    for (int32_t i = 0; i < e->downStages; ++i) {
        Halfband &h = e->stages[i];
        const int64_t first = -floor_div64(lead + reach(h), 2);
        h.next = first;
        h.base = 2 * first - reach(h);
        h.held = narrow32(-lead - h.base);
        lead = -first;
        std::memset(h.hist, 0, static_cast<size_t>(h.cap) * channels * sizeof(int32_t));
    }
    for (int32_t t = 0; t < e->upStages; ++t) {
        Halfband &h = e->stages[e->downStages + t];
        // The first pair's odd output is the first whose window reaches input frame 0.
        h.next = -pairs_of(h);
        h.base = h.next - pairs_of(h) + 1;
        h.held = narrow32(-h.base);
        std::memset(h.hist, 0, static_cast<size_t>(h.cap) * channels * sizeof(int32_t));
    }
}

}  // namespace

void reset(Engine *e) {
    // Output `delay` falls on input instant 0: output n on (n - delay) * down / up, at the
    // polyphase stage's rates.
    const int64_t start = -int64_t{e->polyDelay} * e->down;
    e->pos = floor_div64(start, e->up);
    e->phase = narrow32(start - e->pos * e->up);
    e->base = e->pos - e->half + 1;
    e->held = narrow32(-e->lead - e->base);
    const size_t samples = static_cast<size_t>(e->cap) * static_cast<size_t>(e->settings.channels);
    if (e->hist != nullptr) std::memset(e->hist, 0, samples * sizeof(int16_t));
    if (e->histWide != nullptr) std::memset(e->histWide, 0, samples * sizeof(int32_t));
    reset_stages(e);
    e->arrived = 0;
    e->emitted = 0;
    e->pendingCount = 0;
}

int32_t delay_for(const Settings &s) {
    if (!valid(s)) return 0;
    return layout_for(s, s.prototype != nullptr ? *s.prototype : kHifiPrototypeHigh).delay;
}

Engine *create(MemOperator *mem, const Settings &s, Status *status) {
    Status dummy = Status::kOk;
    Status &result = status != nullptr ? *status : dummy;
    if (!valid(s)) {
        result = Status::kBadSettings;
        return nullptr;
    }
    const Prototype &proto = s.prototype != nullptr ? *s.prototype : kHifiPrototypeHigh;
    const Layout l = layout_for(s, proto);
    const int32_t up = l.up;
    const int32_t down = l.down;
    const bool lower_out = l.lowerOut;
    const bool equal = up == down;
    const bool interpolated =
        up > kMaxExactPhases ||
        (up > proto.interpolatedPhases && int64_t{up} * (l.taps + kStepTaps) > kMaxExactCoefficients);
    int32_t phases = interpolated ? kInterpolatedPhases : up;
    // A prototype may ask for more rows to interpolate between (the interpolation's error
    // falls by 12 dB for each doubling) as far as the table's bound allows.
    while (interpolated && phases < proto.interpolatedPhases &&
           int64_t{2 * phases + 1} * 2 * (int64_t{l.taps} + kStepTaps) * 2 <= kMaxTableBytes) {
        phases *= 2;
    }
    const int32_t rows = interpolated ? phases + 1 : phases;
    const int64_t table_bytes = int64_t{rows} * 2 * (int64_t{l.taps} + kStepTaps) * 2;
    if (table_bytes > kMaxTableBytes) {
        result = Status::kTooLarge;
        return nullptr;
    }
    const int32_t taps = l.taps;
    const int32_t stride = round_up(taps, kStepTaps);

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
    e->delay = l.delay;
    e->polyDelay = l.polyDelay;
    e->lead = l.lead;
    e->halfbands = select_halfband();
    e->downStages = l.downStages;
    e->upStages = l.upStages;
    e->staged = l.downStages + l.upStages > 0;
    e->lag = l.lag;
    {
        const int32_t g = gcd32(s.inRate, s.outRate);
        e->ratioOut = s.outRate / g;
        e->ratioIn = s.inRate / g;
    }
    e->midBits = s.dataBits + kExtraBits < kMaxHalfbandBits ? s.dataBits + kExtraBits : kMaxHalfbandBits;
    // The frames each stage may be brought by a call, and the room its history needs.
    int64_t work_samples = 0;
    int32_t arriving = s.maxBlock;
    for (int32_t i = 0; i < l.downStages; ++i) {
        Halfband &h = e->stages[i];
        h.filter = l.filters[i];
        h.inBits = i == 0 ? (s.dataBits < kMaxHalfbandBits ? s.dataBits : kMaxHalfbandBits) : e->midBits;
        h.maxIn = arriving;
        h.cap = round_up(4 * h.filter->pairs + arriving + kSlack, kStepTaps);
        work_samples += int64_t{h.cap} * s.channels;
        arriving = (4 * h.filter->pairs + arriving) / 2 + 1;
    }
    e->piece = s.maxBlock;
    if (l.upStages > 0) {
        const int64_t piece = (int64_t{kPieceOutputs} * down / up) >> l.upStages;
        e->piece = piece < 1 ? 1 : piece < s.maxBlock ? narrow32(piece) : s.maxBlock;
        arriving = e->piece;
    }
    e->polyMaxIn = arriving;
    e->polyBits = l.downStages > 0 ? e->midBits : s.dataBits;
    e->kernel = e->polyBits > 16 ? select_wide_kernel() : select_kernel();
    e->cap = round_up(2 * stride + arriving + 2, kStepTaps);
    // Every output the frames brought complete has its window's end among them (or, right
    // after a reset, among the silence before the stream: at most 2 more).
    const int32_t poly_max_out = narrow32(ceil_div64(int64_t{arriving + 1} * up, down) + 3);
    arriving = poly_max_out;
    if (l.upStages > 0) work_samples += int64_t{poly_max_out} * s.channels;
    for (int32_t t = 0; t < l.upStages; ++t) {
        Halfband &h = e->stages[l.downStages + t];
        h.filter = l.filters[t];
        h.inBits = e->midBits;
        h.maxIn = arriving;
        h.cap = round_up(2 * h.filter->pairs + arriving + kSlack, kStepTaps);
        work_samples += int64_t{h.cap} * s.channels;
        arriving *= 2;  // each frame brought completes one pair
    }
    if (l.upStages > 0) {
        e->lastStride = round_up(arriving, kStepTaps);
        work_samples += int64_t{e->lastStride} * s.channels;
    }
    if (e->staged) {
        // What a call (or piece) makes, and what may wait past it: the outputs whose needs
        // fall short of the lag, at most 2 ratio + 2^(stages + 1) + 3.
        const int64_t made = l.upStages > 0 ? arriving : ceil_div64(int64_t{s.maxBlock} * e->ratioOut, e->ratioIn) + 1;
        const int64_t waiting = 2 * ceil_div64(e->ratioOut, e->ratioIn) + (int64_t{2} << (l.downStages + l.upStages)) + 8;
        e->pendingCap = narrow32(made + waiting);
        work_samples += int64_t{e->pendingCap} * s.channels;
    }
    const int32_t coef_bytes = rows * 2 * stride * static_cast<int32_t>(sizeof(int16_t));
    const bool wide = e->polyBits > 16;
    const int32_t hist_bytes = e->cap * s.channels * static_cast<int32_t>(wide ? sizeof(int32_t) : sizeof(int16_t));
    const int64_t work_bytes = work_samples * static_cast<int64_t>(sizeof(int32_t));
    e->coef = static_cast<int16_t *>(zucallocAligned(mem, coef_bytes, kAlign));
    void *hist = zucallocAligned(mem, hist_bytes, kAlign);
    if (wide) {
        e->histWide = static_cast<int32_t *>(hist);
    } else {
        e->hist = static_cast<int16_t *>(hist);
    }
    if (work_bytes > 0) e->work = zucallocAligned(mem, narrow32(work_bytes), kAlign);
    e->bytes = static_cast<uint32_t>(sizeof(Engine)) +
               static_cast<uint32_t>(coef_bytes + hist_bytes + work_bytes + 3 * kAlign);
    if (e->coef == nullptr || hist == nullptr || (work_bytes > 0 && e->work == nullptr)) {
        destroy(e);
        result = Status::kOutOfMemory;
        return nullptr;
    }
    int32_t *next_block = static_cast<int32_t *>(e->work);
    const auto take = [&](int32_t samples) {
        int32_t *p = next_block;
        next_block += samples;
        return p;
    };
    for (int32_t i = 0; i < l.downStages; ++i) e->stages[i].hist = take(e->stages[i].cap * s.channels);
    if (l.upStages > 0) e->polyOut = take(poly_max_out * s.channels);
    for (int32_t t = 0; t < l.upStages; ++t) {
        Halfband &h = e->stages[l.downStages + t];
        h.hist = take(h.cap * s.channels);
    }
    if (l.upStages > 0) e->lastOut = take(e->lastStride * s.channels);
    if (e->staged) e->pending = take(e->pendingCap * s.channels);
    // More fraction bits when the output is the lower rate by a large ratio: the rounding
    // of the row's down / up * 96 taps, each about up / down, leaves a floor near
    // 8 (down / up)^2 2^-(44 + 2 extra) beside the tone, kept below -115 dB by the smallest
    // extra with 2.64 * 2^extra >= down / up (up to kMaxExtraBits). They come in the
    // longest chunks the kernels' bound allows with them; fewer bits when no chunk does. A
    // failing design shows in its first row, so a try is cheap.
    int32_t extra = proto.extraBits;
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
    e->chunk = equal ? geometry.chunk : longest_chunk(e->coef, rows, stride, geometry.chunk);
    // A wider history whose every sum fits int64 takes the kernels that sum there, over
    // whole coefficients (kernel.h), in a table of their own; the halves' otherwise.
    // A refusal fails the configuration like any other (retried at the next frame), rather
    // than keeping the halves: the host learns of it, and an instance's table does not
    // depend on what memory happened to be free.
    if (wide && whole_sums_fit(e->coef, rows, stride, e->loBits, e->polyBits)) {
        auto *whole = static_cast<int32_t *>(zucallocAligned(mem, coef_bytes, kAlign));
        if (whole == nullptr) {
            destroy(e);
            result = Status::kOutOfMemory;
            return nullptr;
        }
        to_whole_rows(e->coef, rows, stride, e->loBits, whole);
        zuFreeAligned(mem, e->coef);
        e->coef = reinterpret_cast<int16_t *>(whole);
        e->wholeRows = true;
        e->kernel = select_whole_kernel();
    }
    reset(e);
    result = Status::kOk;
    return e;
}

void destroy(Engine *e) {
    if (e == nullptr) return;
    if (e->coef != nullptr) zuFreeAligned(e->mem, e->coef);
    if (e->hist != nullptr) zuFreeAligned(e->mem, e->hist);
    if (e->histWide != nullptr) zuFreeAligned(e->mem, e->histWide);
    if (e->work != nullptr) zuFreeAligned(e->mem, e->work);
    release(e->mem, e);
}

namespace {

// With stages: the outputs due once `arrived` input frames are in, those whose instant
// (k - delay) in / out lies `lag` frames before the last.
int64_t due(const Engine *e, int64_t arrived) {
    const int64_t n = e->delay + floor_div64((arrived - 1 - e->lag) * e->ratioOut, e->ratioIn) + 1;
    return n > 0 ? n : 0;
}

}  // namespace

int32_t outputs_for(const Engine *e, int32_t frames) {
    if (e->staged) return narrow32(due(e, e->arrived + frames) - e->emitted);
    return poly_outputs_for(e, frames);
}

int32_t max_outputs(const Engine *e) {
    if (e->staged) return narrow32(ceil_div64(int64_t{e->settings.maxBlock} * e->ratioOut, e->ratioIn) + 1);
    // At most taps - 1 frames are held between calls, so a block can complete at most
    // the outputs of those frames and its own.
    return narrow32(ceil_div64(int64_t{e->polyMaxIn + e->taps} * e->up, e->down) + 1);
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
    s.midBits = e->downStages + e->upStages > 0 ? e->midBits : 0;
    s.bytes = e->bytes;
    s.downStages = e->downStages;
    s.upStages = e->upStages;
    for (int32_t i = 0; i < e->downStages + e->upStages; ++i) s.halfbandTaps += 4 * pairs_of(e->stages[i]) - 1;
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

// Appends `frames` interleaved frames to the history's planes, each of type T, rounded to
// `bits` (right-justified).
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
    if constexpr (sizeof(In) == 2) {
        if (bits >= 16) {
            // 16-bit samples into a wider history: exact, shifted.
            const int32_t shift = bits - 16;
            for (int32_t c = 0; c < channels; ++c) {
                T *plane = hist + int64_t{c} * cap + held;
                for (int32_t f = 0; f < frames; ++f) plane[f] = static_cast<T>(in[int64_t{f} * channels + c] * (1 << shift));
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

// Keeps a stage's frames from `first` on.
void keep_from(Halfband &h, int32_t channels, int64_t first) {
    const int32_t drop = narrow32(first - h.base);
    ZU_CHECK(drop <= h.held);
    if (drop <= 0) return;
    drop_front(h.hist, h.cap, channels, drop, h.held - drop);
    h.base += drop;
    h.held -= drop;
}

// Runs a decimator over what it holds; its outputs go to `out` (planes outStride apart).
int32_t run_decimator(const Engine *e, Halfband &h, int32_t out_bits, int32_t *out, int32_t out_stride) {
    const int32_t channels = e->settings.channels;
    const int32_t count = decimated_for(h, 0);
    const HalfbandRun run{h.hist + (2 * h.next - reach(h) - h.base), h.cap, channels, h.filter->taps,
                          h.filter->pairs, count, kHalfbandTapBits + h.inBits - out_bits, out_bits, out, out_stride};
    if (count > 0) e->halfbands.decimate(run);
    h.next += count;
    keep_from(h, channels, 2 * h.next - reach(h));
    return count;
}

int32_t run_interpolator(const Engine *e, Halfband &h, int32_t out_bits, int32_t *out, int32_t out_stride) {
    const int32_t channels = e->settings.channels;
    const int32_t count = interpolated_for(h, 0);
    const HalfbandRun run{h.hist + (h.next - pairs_of(h) + 1 - h.base), h.cap, channels, h.filter->taps,
                          h.filter->pairs, count, kHalfbandTapBits + h.inBits - out_bits, out_bits, out, out_stride};
    if (count > 0) e->halfbands.interpolate(run);
    h.next += count;
    keep_from(h, channels, h.next - pairs_of(h) + 1);
    return 2 * count;
}

// The polyphase stage over what it holds, into `out` (16-bit, or 32-bit left-justified at
// out_bits when Out is int32_t).
template <typename Out>
int32_t run_poly(Engine *e, Out *out, int32_t out_bits) {
    const int32_t channels = e->settings.channels;
    // Every output whose window has arrived, in one run of the kernel; then the instant
    // moves on by as many steps.
    const int32_t count = poly_outputs_for(e, 0);
    const int64_t first = e->pos - e->half + 1 - e->base;
    Run run{e->hist != nullptr ? e->hist + first : nullptr, e->cap, channels, e->coef, e->stride,
            e->phase, e->up, e->stepWhole, e->stepPart, e->interpolated ? e->phases : 0,
            e->coefBits, e->loBits, e->chunk, count, nullptr};
    if constexpr (sizeof(Out) == 2) {
        run.out = out;
    } else {
        run.outWide = out;
        run.outBits = out_bits;
    }
    if (e->histWide != nullptr) {
        run.dataBits = e->polyBits;
        run.xWide = e->histWide + first;
    }
    if (e->wholeRows) run.coefWhole = reinterpret_cast<const int32_t *>(e->coef);
    e->kernel(run);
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

// The polyphase stage at the samples' bits between stages, then the interpolators, into
// `out` (interleaved, left-justified at out_bits).
int32_t interpolators(Engine *e, int32_t *out, int32_t out_bits) {
    const int32_t channels = e->settings.channels;
    const int32_t n = run_poly(e, e->polyOut, e->midBits);
    Halfband &first = e->stages[e->downStages];
    ZU_CHECK(first.held + n <= first.cap);
    const int32_t drop = 32 - e->midBits;
    // Local copies of what the loops read: a store may alias the engine's fields as far as
    // the compiler knows (the library is built without strict aliasing), and it would load
    // them again for every sample.
    const int32_t *const poly = e->polyOut;
    if (channels == 1) {
        // One plane is the interleaved order: the loops run over contiguous samples.
        int32_t *plane = first.hist + first.held;
        for (int32_t f = 0; f < n; ++f) plane[f] = poly[f] >> drop;
    } else {
        for (int32_t c = 0; c < channels; ++c) {
            int32_t *plane = first.hist + int64_t{c} * first.cap + first.held;
            for (int32_t f = 0; f < n; ++f) plane[f] = poly[int64_t{f} * channels + c] >> drop;
        }
    }
    first.held += n;
    // Mono: the last interpolator writes its outputs in place, left-justified after.
    int32_t *last_out = channels == 1 ? out : e->lastOut;
    int32_t count = 0;
    for (int32_t t = 0; t < e->upStages; ++t) {
        Halfband &s = e->stages[e->downStages + t];
        const bool last = t + 1 == e->upStages;
        Halfband *to = last ? nullptr : &e->stages[e->downStages + t + 1];
        count = run_interpolator(e, s, last ? out_bits : e->midBits, last ? last_out : to->hist + to->held,
                                 last ? e->lastStride : to->cap);
        if (!last) to->held += count;
    }
    const int32_t justify = 32 - out_bits;
    if (channels == 1) {
        for (int32_t f = 0; f < count; ++f) out[f] = static_cast<int32_t>(static_cast<uint32_t>(out[f]) << justify);
        return count;
    }
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t *plane = e->lastOut + int64_t{c} * e->lastStride;
        for (int32_t f = 0; f < count; ++f) {
            out[int64_t{f} * channels + c] = static_cast<int32_t>(static_cast<uint32_t>(plane[f]) << justify);
        }
    }
    return count;
}

// Appends input frames to the polyphase stage's history, through the decimators if any.
template <typename In>
void bring(Engine *e, const In *in, int32_t frames) {
    const int32_t channels = e->settings.channels;
    if (e->downStages == 0) {
        if (e->histWide != nullptr) {
            append(e->histWide, e->cap, e->held, channels, e->settings.dataBits, in, frames);
        } else {
            append(e->hist, e->cap, e->held, channels, e->settings.dataBits, in, frames);
        }
        e->held += frames;
        return;
    }
    Halfband &h = e->stages[0];
    append(h.hist, h.cap, h.held, channels, h.inBits, in, frames);
    h.held += frames;
    for (int32_t i = 0; i < e->downStages; ++i) {
        const bool last = i + 1 == e->downStages;
        Halfband *to = last ? nullptr : &e->stages[i + 1];
        int32_t *dst = last ? e->histWide + e->held : to->hist + to->held;
        const int32_t n = run_decimator(e, e->stages[i], e->midBits, dst, last ? e->cap : to->cap);
        if (last) {
            e->held += n;
        } else {
            to->held += n;
        }
    }
}

// With stages: the outputs made so far into `pending`, and those due given to `out`.
template <typename Out>
int32_t give_due(Engine *e, int32_t made, Out *out) {
    const int32_t channels = e->settings.channels;
    e->pendingCount += made;
    const int32_t n = narrow32(due(e, e->arrived) - e->emitted);
    ZU_CHECK(n <= e->pendingCount && e->pendingCount <= e->pendingCap);
    const int64_t samples = int64_t{n} * channels;
    const int32_t *const pending = e->pending;  // a local copy, as in interpolators()
    for (int64_t i = 0; i < samples; ++i) {
        if constexpr (sizeof(Out) == 2) {
            out[i] = static_cast<Out>(pending[i] >> 16);
        } else {
            out[i] = pending[i];
        }
    }
    e->pendingCount -= n;
    std::memmove(e->pending, e->pending + samples, static_cast<size_t>(e->pendingCount) * static_cast<size_t>(channels) * sizeof(int32_t));
    e->emitted += n;
    return n;
}

template <typename In, typename Out>
int32_t convert(Engine *e, const In *in, int32_t frames, Out *out, int32_t room) {
    if (frames < 0 || frames > e->settings.maxBlock || room < outputs_for(e, frames)) return -1;
    const int32_t out_bits = sizeof(Out) == 2 ? 16 : e->settings.outBits;
    if (!e->staged) {
        bring(e, in, frames);
        return run_poly(e, out, out_bits);
    }
    const int32_t channels = e->settings.channels;
    int32_t written = 0;
    for (int32_t done = 0; done < frames; done += e->piece) {
        const int32_t n = frames - done < e->piece ? frames - done : e->piece;
        bring(e, in + int64_t{done} * channels, n);
        e->arrived += n;
        int32_t *made_at = e->pending + int64_t{e->pendingCount} * channels;
        const int32_t made = e->upStages > 0 ? interpolators(e, made_at, out_bits) : run_poly(e, made_at, out_bits);
        written += give_due(e, made, out + int64_t{written} * channels);
    }
    return written;
}

}  // namespace

int32_t process(Engine *e, const int16_t *in, int32_t frames, int16_t *out, int32_t room) {
    return convert(e, in, frames, out, room);
}

int32_t process(Engine *e, const int32_t *in, int32_t frames, int32_t *out, int32_t room) {
    return convert(e, in, frames, out, room);
}

int32_t process(Engine *e, const int16_t *in, int32_t frames, int32_t *out, int32_t room) {
    return convert(e, in, frames, out, room);
}

}  // namespace zu::hifi
