// Operations on the extensions (zuResample.h):
// - ext calls: the query, the output count, error text, the extension table and every
//   extension function without an instance, on the program's instance; a reset of it, and
//   a drain of it to the end (which leaves it as reset, so the checks of the other
//   operations keep holding);
// - ext stream: a stream through a fresh instance in strict mode or not, with the delay
//   cut or not, its frames and its drain offered too little room first: refusals change
//   nothing, and the stream gives the length zuResampleOutputFrames promises; in a wider
//   output format, dithered or not, from float input of any bits or not; a wider
//   undithered conversion holds the 16-bit stream's samples widened.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/api_ops.h"
#include "fuzz/fuzz_table.h"

namespace zufuzz {
namespace {

constexpr std::size_t kGuard = 64;
constexpr uint8_t kPattern = 0xA5;

const int32_t kIds[] = {PARAM_FLUSH, PARAM_CHANNELS, PARAM_IN_SAMPLE_RATE, PARAM_OUT_SAMPLE_RATE,
                        PARAM_QUALITY, PARAM_CHANNEL_SELECT, PARAM_IN_CHANNELS,
                        PARAM_OUT_CHANNELS, PARAM_IN_SAMPLE_BYTES, PARAM_CONTINUOUS_TIMING,
                        ZU_PARAM_STRICT, ZU_PARAM_TRIM_DELAY, ZU_PARAM_IN_RATE_HZ,
                        ZU_PARAM_OUT_RATE_HZ};
constexpr int32_t kIdCount = sizeof kIds / sizeof kIds[0];
constexpr int32_t kFirstFact = ZU_QUERY_OUT_CHANNELS;
constexpr int32_t kLastFact = ZU_QUERY_DRAIN_FRAMES;

bool known_query(int32_t id) {
    if (id >= kFirstFact && id <= kLastFact) return true;
    if (id >= ZU_PARAM_OUTPUT_FORMAT && id <= ZU_PARAM_DITHER_SEED) return true;
    if (id == ZU_QUERY_OUTPUT_SAMPLE_BYTES || id == ZU_QUERY_OUTPUT_PRECISION) return true;
    for (int32_t k : kIds) {
        if (k == id) return id != PARAM_FLUSH && id != PARAM_CHANNELS;
    }
    return false;
}

void query_op(Program &p, const Session &s) {
    const uint8_t pick = p.u8();
    const int32_t id = pick < 128 ? kIds[pick % kIdCount]
                       : pick < 224 ? kFirstFact + pick % 12
                                    : static_cast<int32_t>(p.u32());
    int64_t v = 0x7777;
    const uint32_t rc = zuResampleQuery(s.handle, id, &v);
    trace(s, "query %#x -> %#x %lld", static_cast<unsigned>(id), rc, static_cast<long long>(v));
    if (s.handle == nullptr) {
        if (rc != RESAMPLE_ERR_NO_INSTANCE) broken("query without an instance");
    } else if (rc != (known_query(id) ? RESAMPLE_OK : RESAMPLE_ERR_WRONG_PARAM_ID)) {
        broken("query result");
    }
    if (rc != RESAMPLE_OK && v != 0x7777) broken("a failed query wrote its value");
    if (s.handle != nullptr && zuResampleQuery(s.handle, id, nullptr) != RESAMPLE_ERR_INVALID_ARG) {
        broken("query into no value");
    }
}

void count_op(Program &p, const Session &s) {
    const auto n = static_cast<int64_t>(static_cast<uint64_t>(p.u32()) << (p.u8() % 40));
    int64_t v = -7;
    const uint32_t rc = zuResampleOutputFrames(s.handle, n, &v);
    trace(s, "output frames %lld -> %#x %lld", static_cast<long long>(n), rc,
          static_cast<long long>(v));
    const bool valid = s.handle != nullptr && n >= 0 && n <= (int64_t{1} << 37);
    if (valid != (rc == RESAMPLE_OK)) broken("output frames result");
    if (rc != RESAMPLE_OK && v != -7) broken("a failed count wrote its value");
    if (rc == RESAMPLE_OK && (v < 0 || v > 30 * n + 64)) broken("an absurd output count");
}

void table_op(Program &p, const Session &s) {
    const uint32_t size = p.u8() % 64;
    uint8_t bytes[64 + sizeof(ZuResampleExtApi)];
    std::memset(bytes, kPattern, sizeof bytes);
    const uint32_t rc = zuGetResampleExtAPI(reinterpret_cast<ZuResampleExtApi *>(bytes), size);
    trace(s, "ext table %u -> %#x", size, rc);
    const uint32_t slot = sizeof(void (*)());
    if ((rc == RESAMPLE_OK) != (size >= slot)) broken("ext table result");
    const uint32_t filled = rc != RESAMPLE_OK ? 0 : size < sizeof(ZuResampleExtApi) ? size / slot * slot
                                                                                   : sizeof(ZuResampleExtApi);
    for (uint32_t i = filled; i < sizeof bytes; ++i) {
        if (bytes[i] != kPattern) broken("ext table wrote past the slots asked for");
    }
    const char *text = zuResampleErrorText(p.u32());
    if (text == nullptr || text[0] == '\0') broken("no error text");
}

void null_ext_calls(const Session &s) {
    trace(s, "ext calls without an instance");
    int64_t v = 0;
    uint8_t room[16];
    CodecBuffer out{room, sizeof room};
    if (zuResampleQuery(nullptr, PARAM_QUALITY, &v) != RESAMPLE_ERR_NO_INSTANCE ||
        zuResampleOutputFrames(nullptr, 1, &v) != RESAMPLE_ERR_NO_INSTANCE ||
        zuResampleDrain(nullptr, &out, nullptr) != RESAMPLE_ERR_NO_INSTANCE ||
        zuResampleReset(nullptr) != RESAMPLE_ERR_NO_INSTANCE) {
        broken("an extension accepted a null handle");
    }
}

// Output of one call into a guarded buffer of `room` bytes, appended to out on success.
uint32_t guarded(ResampleInstance *h, uint32_t room, bool drain, std::vector<uint8_t> &out) {
    std::vector<uint8_t> buf(room + kGuard, kPattern);
    CodecBuffer ob{buf.data(), room};
    const uint32_t rc = drain ? zuResampleDrain(h, &ob, nullptr) : zuResampleGetOutputData(h, &ob, nullptr);
    for (std::size_t i = room; i < buf.size(); ++i) {
        if (buf[i] != kPattern) broken("ext: a byte written past the output room");
    }
    if (rc == RESAMPLE_OK) {
        if (ob.length > room) broken("ext: more output than the room");
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(ob.length));
    } else if (ob.length != room) {
        broken("ext: output length written on a failure");
    }
    return rc;
}

int64_t fact(ResampleInstance *h, int32_t id) {
    int64_t v = 0;
    if (zuResampleQuery(h, id, &v) != RESAMPLE_OK) broken("ext: a fact could not be asked");
    return v;
}

// The program's own instance drained to its end, if only a few frames are pending.
void drain_session(Session &s) {
    ResampleInstance *h = s.handle;
    const int64_t frameBytes = h == nullptr ? 0 : fact(h, ZU_QUERY_FRAME_BYTES);
    if (h == nullptr || !settings_convert(h) || frameBytes == 0 || s.framesLeft < 8 ||
        h->stagedBytes + int64_t{h->inRemaining} > 4 * frameBytes) {
        return;
    }
    trace(s, "drain the instance");
    std::vector<uint8_t> out;
    for (int k = 0;; ++k) {
        if (s.budget <= 0) return;  // the program's output budget is spent, not a fault
        if (k == 80) broken("ext: the drain did not end");
        const auto room = static_cast<uint32_t>(fact(h, ZU_QUERY_OUTPUT_ROOM));
        const std::size_t before = out.size();
        const uint32_t rc = guarded(h, room, true, out);
        --s.framesLeft;
        s.budget -= room;
        if (rc == RESAMPLE_ERR_OUT_OF_MEMORY) {
            zuResampleReset(h);
            break;
        }
        if (rc != RESAMPLE_OK) broken("ext: a drain with the room asked for failed");
        if (out.size() == before) break;
    }
    if (h->stagedBytes != 0 || h->inRemaining != 0 || h->draining != 0) broken("ext: drain left input");
    std::free(s.input);
    s.input = nullptr;
}

}  // namespace

void op_ext_calls(Program &p, Session &s) {
    switch (p.u8() % 6) {
    case 0: query_op(p, s); break;
    case 1: count_op(p, s); break;
    case 2: table_op(p, s); break;
    case 3: null_ext_calls(s); break;
    case 4:
        trace(s, "reset");
        if (zuResampleReset(s.handle) != (s.handle ? RESAMPLE_OK : RESAMPLE_ERR_NO_INSTANCE)) {
            broken("reset result");
        }
        if (s.handle != nullptr) {
            std::free(s.input);  // dropped by the reset
            s.input = nullptr;
        }
        break;
    default: drain_session(s); break;
    }
}

namespace {

// The sample format of a stream, from the shape's upper bits: 8 set, the output format from
// bits 4 and 5, dither from bit 6 (its seed the shape), float input from bit 7 (4-byte
// samples only).
struct Format {
    int32_t output = ZU_FORMAT_S16, dither = 0, inputFloat = 0;
};
Format format_of(uint8_t shape, int32_t width) {
    Format f;
    if ((shape & 8) == 0) return f;
    f.output = (shape >> 4) & 3;
    f.dither = (shape >> 6) & 1;
    f.inputFloat = width == 4 ? shape >> 7 : 0;
    return f;
}

int32_t sample_at(const uint8_t *b, int32_t bytes) {
    int32_t v = 0;
    if (bytes == 2) {
        int16_t x;
        std::memcpy(&x, b, 2);
        v = x;
    } else if (bytes == 3) {
        v = static_cast<int32_t>((uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16) << 8) >> 8;
    } else {
        std::memcpy(&v, b, 4);
    }
    return v;
}

// Each sample of `wide` (the output format f) is the 16-bit stream's sample widened; or,
// where the converter rounds its result at the output's bits (`rounded`), that result
// rounded to 16 bits lies within a few steps of the 16-bit stream's (which rounds once at
// the end, and at 16 bits between its half-band stages), unless the stream comes near
// full scale, where those stages may clip at one width and not at the other.
void expect_widened(const std::vector<uint8_t> &narrow, const std::vector<uint8_t> &wide, int32_t f,
                    bool rounded) {
    const int32_t bytes = f == ZU_FORMAT_S24 ? 3 : 4;
    const std::size_t n = narrow.size() / 2;
    if (wide.size() != n * static_cast<std::size_t>(bytes)) broken("ext: the wider stream's length");
    for (std::size_t i = 0; rounded && i < n; ++i) {
        if (std::abs(sample_at(narrow.data() + 2 * i, 2)) > 28672) return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t v = sample_at(narrow.data() + 2 * i, 2);
        const uint8_t *at = wide.data() + i * static_cast<std::size_t>(bytes);
        bool same = false;
        if (rounded) {
            double x;
            if (f == ZU_FORMAT_F32) {
                float y;
                std::memcpy(&y, at, 4);
                x = double{y} * 32768.0;
            } else {
                x = sample_at(at, bytes) / (bytes == 3 ? 256.0 : 65536.0);
            }
            const double r = std::floor(x + 0.5);
            same = std::fabs((r > 32767.0 ? 32767.0 : r) - v) <= 8.0;
        } else if (f == ZU_FORMAT_F32) {
            float x;
            std::memcpy(&x, at, 4);
            same = x == static_cast<float>(v) / 32768.0f;
        } else {
            same = sample_at(at, bytes) == v * (bytes == 3 ? 256 : 65536);
        }
        if (!same) broken("ext: a wider sample is not the 16-bit one widened");
    }
}

// The stream of `input` through a fresh instance set by `values`, taken with the room
// asked for until the drain ends; false if it could not be run to the end.
bool whole_stream(const int32_t (*values)[2], std::size_t count, uint8_t *input, uint32_t bytes,
                  std::vector<uint8_t> &out) {
    ResampleInstance *h = nullptr;
    InitUserData user{0, table::get()};
    if (zuResampleInit(&h, 0, &user) != RESAMPLE_OK) return false;
    for (std::size_t i = 0; i < count; ++i) zuResampleSetParam(h, values[i][0], &values[i][1]);
    CodecBuffer in{input, bytes};
    zuResampleSetInputData(h, &in);
    bool ended = false;
    for (int call = 0; call < 64 && !ended; ++call) {
        const bool drain = fact(h, ZU_QUERY_FRAME_BYTES) > h->stagedBytes + int64_t{h->inRemaining};
        const std::size_t had = out.size();
        const uint32_t rc = guarded(h, static_cast<uint32_t>(fact(h, ZU_QUERY_OUTPUT_ROOM)), drain, out);
        if (rc != RESAMPLE_OK) break;
        ended = drain && out.size() == had;
    }
    zuResampleUninit(h);
    return ended;
}

}  // namespace

void op_ext_stream(Program &p, Session &s) {
    const Config c = read_config(p);
    const uint8_t shape = p.u8();
    const bool strict = shape & 1, trim = shape & 2, small_first = shape & 4;
    const Format format = format_of(shape, c.width);
    const int liveBefore = table::live();
    ResampleInstance *h = nullptr;
    InitUserData user{0, table::get()};
    if (zuResampleInit(&h, 0, &user) != RESAMPLE_OK) return;
    const int32_t values[][2] = {
        {PARAM_IN_CHANNELS, c.inChannels}, {PARAM_OUT_CHANNELS, c.outChannels},
        {PARAM_IN_SAMPLE_RATE, c.inRate},  {PARAM_OUT_SAMPLE_RATE, c.outRate},
        {PARAM_QUALITY, c.quality},        {PARAM_IN_SAMPLE_BYTES, c.width},
        {PARAM_CHANNEL_SELECT, c.mask},    {PARAM_CONTINUOUS_TIMING, c.continuous},
        {ZU_PARAM_STRICT, strict},         {ZU_PARAM_TRIM_DELAY, trim},
        {ZU_PARAM_OUTPUT_FORMAT, format.output}, {ZU_PARAM_DITHER_SEED, shape},
        {ZU_PARAM_DITHER, format.dither},  {ZU_PARAM_INPUT_FLOAT, format.inputFloat}};
    for (const auto &v : values) {
        const uint32_t rc = zuResampleSetParam(h, v[0], &v[1]);
        if (rc != RESAMPLE_OK && !(strict && v[0] == PARAM_CHANNEL_SELECT)) broken("ext: SetParam");
    }
    if ((shape & 8) != 0) {
        // A rate off the table: quality 3 converts it, the others refuse every frame.
        constexpr int32_t kAny[] = {37800, 44101, 22254, 11127, 1000, 96001};
        const int32_t rate = kAny[p.u8() % 6];
        const int32_t id = (shape & 16) != 0 ? ZU_PARAM_OUT_RATE_HZ : ZU_PARAM_IN_RATE_HZ;
        if (zuResampleSetParam(h, id, &rate) != RESAMPLE_OK) broken("ext: an any-rate value refused");
        if (c.quality != 3 && c.quality != 4) {
            uint8_t one[64] = {};
            CodecBuffer in{one, sizeof one};
            zuResampleSetInputData(h, &in);
            std::vector<uint8_t> none;
            const ResampleInstance before = *h;
            if (guarded(h, 1 << 16, false, none) != ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH ||
                guarded(h, 1 << 16, true, none) != ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH) {
                broken("ext: a rate off the table converted below quality 3");
            }
            if (std::memcmp(&before, h, sizeof before) != 0) broken("ext: a refused rate changed the instance");
            zuResampleUninit(h);
            return;
        }
    }
    const int64_t frameLength = fact(h, ZU_QUERY_FRAME_LENGTH);
    const auto frames = static_cast<int64_t>(p.u8() % 4) * frameLength + p.u8() % 200;
    const int64_t room = fact(h, ZU_QUERY_OUTPUT_ROOM);
    const int64_t frameCost = (frames / frameLength + 4) * room;
    if (s.framesLeft < frames / frameLength + 4 || s.budget < frameCost) {
        zuResampleUninit(h);
        return;
    }
    s.framesLeft -= static_cast<int>(frames / frameLength + 4);
    s.budget -= frameCost;
    trace(s, "ext stream %d->%d %d->%d q%d w%d mask %#x cont %d strict %d trim %d format %d "
          "dither %d float %d: %lld frames",
          h->inRate, h->outRate, c.inChannels, c.outChannels, c.quality, c.width, c.mask,
          c.continuous, strict, trim, format.output, format.dither, format.inputFloat,
          static_cast<long long>(frames));
    int64_t expected = 0;
    if (zuResampleOutputFrames(h, frames, &expected) != RESAMPLE_OK) broken("ext: output frames");
    if (!trim && frames > 0) expected += fact(h, ZU_QUERY_DELAY_FRAMES);
    const int64_t channels = fact(h, ZU_QUERY_OUT_CHANNELS);
    const int64_t sampleBytes = fact(h, ZU_QUERY_OUTPUT_SAMPLE_BYTES);
    const bool passThrough = fact(h, ZU_QUERY_PASS_THROUGH) != 0;
    const auto bytes = static_cast<uint32_t>(frames * c.inChannels * c.width);
    // Float input from bytes of any kind: NaNs, infinities and values far beyond full scale.
    uint8_t *input = synthetic(bytes, format.inputFloat ? 0 : 1, shape);
    CodecBuffer in{input, bytes};
    if (zuResampleSetInputData(h, &in) != RESAMPLE_OK) broken("ext: SetInputData");
    if (fact(h, ZU_QUERY_DRAIN_FRAMES) != (frames > 0 ? expected : 0)) broken("ext: drain frames");
    std::vector<uint8_t> out;
    bool ended = false;
    for (int call = 0; call < 16 && !ended; ++call) {
        const bool drain = fact(h, ZU_QUERY_FRAME_BYTES) > h->stagedBytes + int64_t{h->inRemaining} ||
                           call % 3 == 2;
        const auto need = static_cast<uint32_t>(fact(h, ZU_QUERY_OUTPUT_ROOM));
        if (small_first && (strict || drain) && need > 0) {
            const ResampleInstance before = *h;
            if (guarded(h, need - 1, drain, out) != RESAMPLE_ERR_OUTPUT_TOO_SMALL) {
                broken("ext: too little room accepted");
            }
            if (std::memcmp(&before, h, sizeof before) != 0) broken("ext: a refusal changed the instance");
        }
        const std::size_t had = out.size();
        const uint32_t rc = guarded(h, need, drain, out);
        if (rc == RESAMPLE_ERR_OUT_OF_MEMORY) break;
        if (rc == RESAMPLE_ERR_NEED_MORE_INPUT && !drain) continue;
        if (rc != RESAMPLE_OK) broken("ext: the room asked for was refused");
        ended = drain && out.size() == had;
    }
    trace(s, "ext stream %s: %zu bytes, %lld expected", ended ? "ended" : "cut short", out.size(),
          static_cast<long long>(expected * channels * sampleBytes));
    if (ended && static_cast<int64_t>(out.size()) != expected * channels * sampleBytes) {
        broken("ext: the stream's length is not the one promised");
    }
    if (ended && (fact(h, ZU_QUERY_STREAM_IN_FRAMES) != 0 || fact(h, ZU_QUERY_HELD_FRAMES) != 0)) {
        broken("ext: a drained instance holds input");
    }
    const int32_t inRate = h->inRate, outRate = h->outRate;  // any-rate streams' own
    // Qualities 3 and 4 carry their result to the wider output; quality 4 from the input's
    // width where it takes the samples unmixed or mixes mono to mono (its 16-bit output then
    // rounds that result).
    const bool converted = (c.quality == 3 || c.quality == 4) && inRate != outRate;
    const bool monoToMono = c.inChannels == 1 && c.outChannels == 1 && h->mixMode == ZU_MIX_MATRIX;
    const bool ownWidth = converted && c.quality == 4 && c.width > 2 && (h->mixMode == ZU_MIX_NONE || monoToMono);
    zuResampleUninit(h);
    if (ended && format.output != ZU_FORMAT_S16 && format.dither == 0 && !passThrough && !ownWidth &&
        s.budget >= frameCost) {
        s.budget -= frameCost;
        std::vector<uint8_t> narrow;
        const int32_t plain[10][2] = {
            {PARAM_IN_CHANNELS, c.inChannels}, {PARAM_OUT_CHANNELS, c.outChannels},
            {ZU_PARAM_IN_RATE_HZ, inRate},     {ZU_PARAM_OUT_RATE_HZ, outRate},
            {PARAM_QUALITY, c.quality},        {PARAM_IN_SAMPLE_BYTES, c.width},
            {PARAM_CHANNEL_SELECT, c.mask},    {PARAM_CONTINUOUS_TIMING, c.continuous},
            {ZU_PARAM_TRIM_DELAY, trim},       {ZU_PARAM_INPUT_FLOAT, format.inputFloat}};
        if (whole_stream(plain, 10, input, bytes, narrow)) expect_widened(narrow, out, format.output, converted);
    }
    std::free(input);
    if (table::live() != liveBefore) broken("ext: blocks left behind");
}

}  // namespace zufuzz
