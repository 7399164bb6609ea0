#include "vectors.h"

#include <cstdio>
#include <utility>

#include "zuResample/zuResample.h"

namespace zuconf {

std::size_t frame_length(const Settings &s) { return s.inChannels == 1 ? 512 : 256; }

std::size_t frame_bytes(const Settings &s) {
    return frame_length(s) * static_cast<std::size_t>(s.inChannels * s.sampleBytes);
}

namespace {

std::string chunk_name(const Vector &v) {
    if (v.chunkSeed != 0) return "rand" + std::to_string(v.chunkSeed);
    if (v.chunks.empty()) return "whole";
    std::string s;
    for (std::size_t c : v.chunks) {
        if (!s.empty()) s += '+';
        s += std::to_string(c);
    }
    return s;
}

std::string chunk_words(const Vector &v) {
    if (v.chunkSeed != 0) {
        return "in random pieces of 1 to 2 frames (seed " + std::to_string(v.chunkSeed) + ")";
    }
    if (v.chunks.empty()) return "all at once";
    return "in pieces of " + chunk_name(v) + " bytes";
}

// group/q<quality>/<in>-<out>/c<in>-<out>[s<mask>]/w<bytes>/<signal>/k<chunks>[/<tag>]
std::string make_name(const std::string &group, const Vector &v, const std::string &tag) {
    const Settings &s = v.settings;
    char sel[24] = "";
    if (s.selectMask != 0xFFFF) std::snprintf(sel, sizeof sel, "s%x", s.selectMask);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s/q%d/%d-%d/c%d-%d%s/w%d/%s/k%s", group.c_str(),
                  s.quality, s.inRate, s.outRate, s.inChannels, s.outChannels, sel,
                  s.sampleBytes, signal_name(v.signal), chunk_name(v).c_str());
    return tag.empty() ? std::string(buf) : std::string(buf) + "/" + tag;
}

uint32_t fnv1a(const std::string &s) {
    uint32_t h = 2166136261u;
    for (char ch : s) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    return h;
}

struct Builder {
    std::vector<Vector> out;

    Vector &add(const std::string &group, Vector v, const std::string &tag = "") {
        v.name = make_name(group, v, tag);
        // The seed follows from the name alone, so adding vectors leaves the others alone.
        v.seed = fnv1a(v.name);
        out.push_back(std::move(v));
        return out.back();
    }
};

Settings rates(int32_t in, int32_t out, int32_t quality, int32_t in_ch = 2, int32_t out_ch = 2,
               int32_t width = 2) {
    Settings s;
    s.inRate = in;
    s.outRate = out;
    s.quality = quality;
    s.inChannels = in_ch;
    s.outChannels = out_ch;
    s.sampleBytes = width;
    return s;
}

Vector vec(const Settings &s, Signal sig = Signal::Mix, std::vector<std::size_t> chunks = {1000}) {
    Vector v;
    v.settings = s;
    v.signal = sig;
    v.chunks = std::move(chunks);
    return v;
}

// Every ordered rate pair, equal rates included, at every quality: stereo 16-bit.
void rate_pairs(Builder &b) {
    for (int32_t q = 0; q <= 2; ++q) {
        for (int32_t in : sampRateTab) {
            for (int32_t out : sampRateTab) b.add("rate", vec(rates(in, out, q)));
        }
    }
}

// Down- and up-mixes over the default layouts, through the three kinds of path: equal
// rates, a fractional up, a down and the half-band ladder.
void channel_counts(Builder &b) {
    constexpr int32_t kPairs[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 2}, {4, 2},
                                     {5, 2}, {6, 2}, {6, 6}, {7, 2}, {8, 2}, {8, 6},
                                     {8, 7}, {2, 6}, {1, 6}, {6, 1}};
    constexpr int32_t kRates[][2] = {{48000, 48000}, {44100, 48000}, {48000, 22050},
                                     {8000, 48000}};
    for (const auto &r : kRates) {
        for (const auto &p : kPairs) b.add("chan", vec(rates(r[0], r[1], 1, p[0], p[1])));
    }
    for (int32_t q : {0, 2}) {
        b.add("chan", vec(rates(44100, 48000, q, 6, 2)));
        b.add("chan", vec(rates(44100, 48000, q, 8, 6)));
        b.add("chan", vec(rates(96000, 32000, q, 8, 2)));
    }
}

// Channel selections, including masks that select channels the input lacks and masks
// that cannot be honoured.
void selections(Builder &b) {
    struct Sel {
        int32_t inCh;
        uint32_t mask;
    };
    constexpr Sel kSel[] = {{6, 0x3},  {6, 0x30},    {8, 0x5},  {8, 0x81},
                            {2, 0x2},  {2, 0x1},     {1, 0x1},  {4, 0xF0},
                            {6, 0x0},  {6, 0x1FFFF}, {8, 0x100FF}, {3, 0x7}};
    for (const auto &r : {std::pair{48000, 48000}, std::pair{44100, 48000},
                          std::pair{16000, 11025}}) {
        for (const Sel &s : kSel) {
            Settings st = rates(r.first, r.second, 1, s.inCh, 2);
            st.selectMask = s.mask;
            b.add("sel", vec(st));
        }
    }
}

// 16-, 24- and 32-bit input, with full-scale signals so that narrowing and saturation show.
void widths(Builder &b) {
    const Settings kCases[] = {
        rates(48000, 48000, 1),       rates(48000, 48000, 1, 1, 2),
        rates(44100, 48000, 0),       rates(44100, 48000, 1),
        rates(44100, 48000, 2),       rates(96000, 8000, 1, 1, 1),
        rates(16000, 44100, 2),       rates(48000, 48000, 1, 6, 2),
        rates(32000, 48000, 1, 6, 2), rates(176400, 22050, 2, 8, 2),
    };
    for (int32_t w = 2; w <= 4; ++w) {
        for (Settings s : kCases) {
            s.sampleBytes = w;
            for (Signal sig : {Signal::Noise, Signal::Square}) b.add("width", vec(s, sig));
        }
    }
    Settings sel = rates(48000, 44100, 1, 8, 2, 3);
    sel.selectMask = 0x5;
    b.add("width", vec(sel, Signal::Square));
}

// The same streams cut into different pieces: single bytes, pieces that split samples
// and frames, and random lengths.
void chunkings(Builder &b) {
    const Settings kCases[] = {
        rates(44100, 48000, 1, 2, 2, 3), rates(16000, 44100, 2, 1, 1, 2),
        rates(48000, 48000, 1, 2, 2, 3), rates(48000, 22050, 2, 6, 2, 4),
    };
    for (const Settings &s : kCases) {
        const std::size_t fb = frame_bytes(s);
        const std::vector<std::vector<std::size_t>> kChunks = {
            {}, {1}, {2}, {5}, {7}, {255, 256, 257}, {fb - 1}, {fb + 1}, {fb}, {3 * fb + 5}};
        for (const auto &c : kChunks) b.add("chunk", vec(s, Signal::Mix, c));
        Vector r = vec(s, Signal::Mix, {});
        r.chunkSeed = 7;
        b.add("chunk", r);
    }
}

// Flushes and changes of rate, quality, channels and width in the middle of a stream.
void stream_control(Builder &b) {
    struct Case {
        Settings s;
        const char *tag;
        std::vector<Event> events;  // offsets in thousandths of a starting frame
    };
    const Case kCases[] = {
        {rates(44100, 48000, 1), "flush-at-frame", {{3000, PARAM_FLUSH, 1}}},
        {rates(44100, 48000, 1), "flush-mid-frame", {{2500, PARAM_FLUSH, 1}}},
        {rates(44100, 48000, 1), "flush-zero", {{2500, PARAM_FLUSH, 0}}},
        {rates(44100, 48000, 1), "flush-twice", {{2000, PARAM_FLUSH, 1}, {2000, PARAM_FLUSH, 1}}},
        {rates(48000, 44100, 2), "flush-at-frame", {{3000, PARAM_FLUSH, 1}}},
        {rates(8000, 48000, 0, 1, 1), "flush-mid-frame", {{1500, PARAM_FLUSH, 1}}},
        {rates(96000, 16000, 1, 6, 2), "flush-at-frame", {{2000, PARAM_FLUSH, 1}}},
        {rates(22050, 192000, 2), "flush-at-start", {{0, PARAM_FLUSH, 1}}},
        {rates(44100, 48000, 1), "out-rate-32000", {{3000, PARAM_OUT_SAMPLE_RATE, 32000}}},
        {rates(44100, 48000, 1), "out-rate-mid-frame", {{2500, PARAM_OUT_SAMPLE_RATE, 16000}}},
        {rates(48000, 44100, 1), "in-rate-11025", {{3000, PARAM_IN_SAMPLE_RATE, 11025}}},
        {rates(44100, 48000, 1), "quality-2", {{3000, PARAM_QUALITY, 2}}},
        {rates(48000, 22050, 2), "quality-0", {{2000, PARAM_QUALITY, 0}}},
        {rates(44100, 48000, 1), "to-equal-and-back",
         {{2000, PARAM_OUT_SAMPLE_RATE, 44100}, {4000, PARAM_OUT_SAMPLE_RATE, 48000}}},
        {rates(44100, 48000, 1), "rate-rejected", {{3000, PARAM_OUT_SAMPLE_RATE, 44000}}},
        {rates(44100, 48000, 1), "out-channels-1", {{3000, PARAM_OUT_CHANNELS, 1}}},
        {rates(48000, 48000, 1, 6, 2), "select-0x3", {{3000, PARAM_CHANNEL_SELECT, 0x3}}},
        {rates(44100, 48000, 1), "in-channels-1-mid-frame", {{2500, PARAM_IN_CHANNELS, 1}}},
        {rates(44100, 48000, 1, 2, 2, 3), "width-2-mid-frame",
         {{2500, PARAM_IN_SAMPLE_BYTES, 2}}},
        {rates(44100, 48000, 1), "width-0", {{3000, PARAM_IN_SAMPLE_BYTES, 0}}},
    };
    for (const Case &c : kCases) {
        Vector v = vec(c.s);
        const std::size_t fb = frame_bytes(c.s);
        for (const Event &e : c.events) v.events.push_back({e.offset * fb / 1000, e.id, e.value});
        b.add("ctl", v, c.tag);
    }
}

// Output rooms at and just below what a frame needs.
void rooms(Builder &b) {
    struct Case {
        Settings s;
        uint32_t room;
    };
    const Case kCases[] = {
        {rates(48000, 44100, 1), 948},       {rates(48000, 44100, 1), 947},
        {rates(48000, 48000, 1), 1024},      {rates(48000, 48000, 1), 1023},
        {rates(48000, 88200, 1, 7, 7), 6594}, {rates(48000, 88200, 1, 7, 7), 6593},
        {rates(48000, 88200, 1, 7, 7), 6588}, {rates(44100, 48000, 1), 0xFFFFFFFFu},
    };
    for (const Case &c : kCases) {
        Vector v = vec(c.s);
        v.room = c.room;
        b.add("room", v, "room" + std::to_string(c.room));
    }
}

const char *const kFormatNames[] = {"s16", "s24", "s32", "f32"};

// Each path of the table in each wider output format, noise in, as vectors of `group`.
template <std::size_t N>
void add_wide_formats(Builder &b, const char *group, const Settings (&paths)[N]) {
    for (const Settings &s : paths) {
        for (int32_t f = ZU_FORMAT_S24; f <= ZU_FORMAT_F32; ++f) {
            Vector v = vec(s, Signal::Noise);
            v.outFormat = f;
            b.add(group, v, kFormatNames[f]);
        }
    }
}

// A dithered stream: its path, the dither's seed and the output format.
struct Dithered {
    Settings s;
    uint32_t seed;
    int32_t format;
};
template <std::size_t N>
void add_dithered(Builder &b, const char *group, const Dithered (&table)[N]) {
    for (const Dithered &d : table) {
        Vector v = vec(d.s, Signal::Mix);
        v.dither = 1;
        v.ditherSeed = d.seed;
        v.outFormat = d.format;
        b.add(group, v, std::string("seed") + std::to_string(d.seed) + "-" + kFormatNames[d.format]);
    }
}

// Output formats, float input and dither on a small table of paths: the pass-through, a
// direct up- and down-sampler, the half-band ladder and a down-mix.
void formats(Builder &b) {
    const Settings kPaths[] = {
        rates(48000, 48000, 1, 2, 2, 3), rates(44100, 48000, 0, 2, 2, 3),
        rates(96000, 44100, 2, 6, 2, 4), rates(8000, 48000, 1, 1, 2, 2),
    };
    add_wide_formats(b, "format", kPaths);
    const Settings kFloat[] = {rates(48000, 48000, 1, 2, 2, 4), rates(44100, 48000, 1, 2, 2, 4),
                               rates(22050, 48000, 2, 1, 1, 4)};
    for (const Settings &s : kFloat) {
        for (int32_t f : {ZU_FORMAT_S16, ZU_FORMAT_S32, ZU_FORMAT_F32}) {
            Vector v = vec(s, Signal::Noise);
            v.inputFloat = 1;
            v.outFormat = f;
            b.add("format", v, std::string("float-in-") + kFormatNames[f]);
        }
    }
    const Dithered kDither[] = {
        {rates(48000, 48000, 1, 2, 2, 3), 0, ZU_FORMAT_S16},
        {rates(48000, 48000, 1, 1, 1, 4), 77, ZU_FORMAT_S16},
        {rates(96000, 48000, 2, 2, 2, 3), 0, ZU_FORMAT_S16},
        {rates(96000, 48000, 2, 2, 2, 3), 77, ZU_FORMAT_S24},
        {rates(22050, 44100, 0, 1, 2, 3), 5, ZU_FORMAT_S16},
        {rates(48000, 44100, 1, 6, 2, 4), 0, ZU_FORMAT_F32},
        {rates(44100, 48000, 1, 2, 2, 2), 0, ZU_FORMAT_S16},  // 16-bit input: no dither
    };
    add_dithered(b, "dither", kDither);
    // The room check at the width: 24-bit stereo 48000 to 44100 Hz asks 948 x 3 / 2 bytes.
    for (uint32_t room : {1422u, 1421u}) {
        Vector v = vec(rates(48000, 44100, 1));
        v.outFormat = ZU_FORMAT_S24;
        v.room = room;
        b.add("format", v, "s24-room" + std::to_string(room));
    }
}

// The high-fidelity qualities' result carried to each wider output format, and dithered to
// 16 bits, on a table of paths: 16-bit input, 24- and 32-bit input (quality 4 keeps them at
// their width), a 24-bit down-mix (the mixer's 16 bits); a change of format in the middle
// of a stream.
void high_quality_formats(Builder &b, int32_t quality) {
    const Settings kPaths[] = {
        rates(44100, 48000, quality, 2, 2, 2), rates(96000, 44100, quality, 2, 2, 3),
        rates(48000, 44100, quality, 1, 1, 4), rates(48000, 32000, quality, 6, 2, 3),
    };
    add_wide_formats(b, "hq-format", kPaths);
    const Dithered kDither[] = {
        {kPaths[1], 0, ZU_FORMAT_S16},  {kPaths[2], 77, ZU_FORMAT_S16},
        {kPaths[3], 5, ZU_FORMAT_S16},  // dithered where the mixer narrows
        {kPaths[1], 77, ZU_FORMAT_S24},  // quality 3's history dithered; quality 4 as undithered
        {kPaths[0], 0, ZU_FORMAT_S16},   // 16-bit input: no dither
    };
    add_dithered(b, "hq-dither", kDither);
    Vector change = vec(kPaths[1], Signal::Mix);
    change.events.push_back({2500 * frame_bytes(kPaths[1]) / 1000, ZU_PARAM_OUTPUT_FORMAT, ZU_FORMAT_S24});
    b.add("hq-format", change, "s24-mid-stream");
}

// Quality 3 on a table of its path classes: up, down and equal rates, rates the half-band
// ladder would raise, mixing, selection, 24- and 32-bit input, rates off the table, input in
// pieces, changes in the middle of a stream, and the engine's half-band stages (decimating,
// interpolating, with mixing, wide input and the drain).
void high_quality(Builder &b) {
    const Settings kCases[] = {
        rates(44100, 48000, 3),          rates(48000, 44100, 3),
        rates(8000, 48000, 3, 1, 1),     rates(16000, 44100, 3),
        rates(96000, 8000, 3, 1, 1),     rates(192000, 44100, 3),
        rates(48000, 96000, 3, 1, 2),    rates(48000, 48000, 3, 6, 2),
        rates(44100, 44100, 3),          rates(44100, 48000, 3, 6, 2),
        rates(48000, 32000, 3, 8, 6),    rates(44100, 37800, 3),
        rates(22254, 44100, 3, 1, 1),    rates(48000, 44101, 3),
        rates(1000, 8000, 3, 1, 1),      rates(88200, 11127, 3, 2, 1),
        rates(96000, 1000, 3, 1, 1),     rates(11025, 96000, 3, 6, 2),
    };
    for (const Settings &s : kCases) b.add("hq", vec(s));
    Settings sel = rates(44100, 48000, 3, 8, 2);
    sel.selectMask = 0x5;
    b.add("hq", vec(sel));
    for (int32_t w : {3, 4}) {
        for (Settings s : {rates(44100, 48000, 3), rates(48000, 22050, 3, 6, 2), rates(16000, 48000, 3)}) {
            s.sampleBytes = w;
            b.add("hq", vec(s, Signal::Square));
        }
    }
    Vector pieces = vec(rates(48000, 44100, 3, 2, 2, 3), Signal::Mix, {});
    pieces.chunkSeed = 11;
    b.add("hq", pieces);
    struct Case {
        Settings s;
        const char *tag;
        Event event;  // offset in thousandths of a starting frame
    };
    const Case kEvents[] = {
        {rates(44100, 48000, 3), "flush-mid-frame", {2500, PARAM_FLUSH, 1}},
        {rates(44100, 48000, 1), "quality-3", {3000, PARAM_QUALITY, 3}},
        {rates(44100, 48000, 3), "out-rate-37800", {3000, ZU_PARAM_OUT_RATE_HZ, 37800}},
        {rates(44100, 48000, 3), "quality-1-off-table",
         {2000, ZU_PARAM_OUT_RATE_HZ, 37800}},
    };
    for (const Case &c : kEvents) {
        Vector v = vec(c.s);
        v.events.push_back({c.event.offset * frame_bytes(c.s) / 1000, c.event.id, c.event.value});
        if (std::string(c.tag) == "quality-1-off-table") {
            v.events.push_back({3000 * frame_bytes(c.s) / 1000, PARAM_QUALITY, 1});
        }
        b.add("hq", v, c.tag);
    }
    // Streams ended by the drain, with and without the delay cut.
    for (const Settings &s : {rates(44100, 48000, 3), rates(96000, 8000, 3, 1, 1),
                              rates(22254, 48000, 3, 6, 2), rates(16000, 48000, 3, 2, 2)}) {
        for (bool trim : {false, true}) {
            Vector v = vec(s);
            v.drain = true;
            v.trimDelay = trim;
            b.add("hq", v, trim ? "drain-trimmed" : "drain");
        }
    }
    // The room every frame asks for (ceil(256 x 44100 / 48000) + 1 frames), and a byte less.
    for (uint32_t room : {2u * 5 * 237, 2u * 5 * 237 - 1}) {
        Vector v = vec(rates(48000, 44100, 3, 5, 5));
        v.room = room;
        b.add("hq", v, "room" + std::to_string(room));
    }
    high_quality_formats(b, 3);
}

// Quality 4 on a table of its path classes: up and down, 16-, 24- and 32-bit input (kept at
// its width for 16-bit output too), a rate off the table, mono, a down-mix, a drained
// stream with the delay cut; then its formats and dither as quality 3's.
void very_high_quality(Builder &b) {
    const Settings kCases[] = {
        rates(44100, 48000, 4),          rates(48000, 44100, 4, 2, 2, 3),
        rates(96000, 44100, 4, 2, 2, 4), rates(8000, 48000, 4, 1, 1, 3),
        rates(192000, 48000, 4, 2, 2, 3), rates(44100, 37800, 4, 2, 2, 3),
        rates(48000, 96000, 4, 1, 2, 3), rates(48000, 32000, 4, 6, 2, 3),
    };
    for (const Settings &s : kCases) b.add("vhq", vec(s, Signal::Square));
    Vector drained = vec(rates(48000, 44100, 4, 2, 2, 3));
    drained.drain = true;
    drained.trimDelay = true;
    b.add("vhq", drained, "drain-trimmed");
    high_quality_formats(b, 4);
}

std::vector<Vector> build() {
    Builder b;
    rate_pairs(b);
    channel_counts(b);
    selections(b);
    widths(b);
    chunkings(b);
    stream_control(b);
    rooms(b);
    formats(b);
    high_quality(b);
    very_high_quality(b);
    return b.out;
}

}  // namespace

const std::vector<Vector> &all_vectors() {
    static const std::vector<Vector> vectors = build();
    return vectors;
}

std::string describe(const Vector &v) {
    const Settings &s = v.settings;
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "%d Hz -> %d Hz, quality %d, %d -> %d channels, select mask 0x%x, %d-byte "
                  "samples, signal %s (seed %u), %d frames and a half, input %s",
                  s.inRate, s.outRate, s.quality, s.inChannels, s.outChannels, s.selectMask,
                  s.sampleBytes, signal_name(v.signal), v.seed, v.frames,
                  chunk_words(v).c_str());
    std::string d = buf;
    if (v.room != 0) d += ", room " + std::to_string(v.room) + " bytes";
    if (v.outFormat != 0) d += ", output format " + std::to_string(v.outFormat);
    if (v.inputFloat != 0) d += ", float input";
    if (v.dither != 0) d += ", dither seed " + std::to_string(v.ditherSeed);
    if (v.trimDelay) d += ", delay cut";
    if (v.drain) d += ", drained at the end";
    for (const Event &e : v.events) {
        std::snprintf(buf, sizeof buf, ", at input byte %zu SetParam(0x%08x, %d)", e.offset,
                      static_cast<uint32_t>(e.id), e.value);
        d += buf;
    }
    return d;
}

}  // namespace zuconf
