// The operations of a fuzz program. Choices lean toward valid identifiers, rates, channel
// counts, widths and frame-sized buffers, so that programs reach the conversion paths,
// while raw values keep every out-of-range input reachable as well.
#include "fuzz/api_ops.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_table.h"

namespace zufuzz {
namespace {

// Caps every length that pick_length and op_feed produce at 131072 bytes. It stays far below bit
// 31, so op_set_input can set that bit on top of a length without losing any of it.
constexpr uint32_t kLargestInput = 1u << 17;

// op_set_param indexes this table modulo its size, so adding, removing or moving an entry changes
// which parameter an existing program byte selects.
constexpr int32_t kParams[] = {PARAM_FLUSH,          PARAM_CHANNELS,     PARAM_IN_SAMPLE_RATE,
                               PARAM_OUT_SAMPLE_RATE, PARAM_QUALITY,      PARAM_CHANNEL_SELECT,
                               PARAM_IN_CHANNELS,    PARAM_OUT_CHANNELS, PARAM_IN_SAMPLE_BYTES,
                               PARAM_CONTINUOUS_TIMING, ZU_PARAM_IN_RATE_HZ, ZU_PARAM_OUT_RATE_HZ};
constexpr int kParamCount = sizeof kParams / sizeof kParams[0];

// Values worth trying per identifier: the valid ones first and most often, then the
// nearest invalid ones.
constexpr int32_t kRates[] = {192000, 176400, 96000, 88200, 64000, 48000, 44100, 32000,
                              24000,  22050,  16000, 12000, 11025, 8000,  44000, 0};
// Any rate: table rates, awkward ones, the range's ends and just past them.
constexpr int32_t kAnyRates[] = {44100, 37800, 44101, 22254, 1000, 768000, 11127, 48000,
                                 96000, 8000,  999,   768001, 0};
// Repeated entries in these lists are weights: a choice byte is reduced modulo the list length, so
// a value listed twice comes up about twice as often.
constexpr int32_t kInChannels[] = {1, 2, 2, 6, 8, 1, 3, 4, 5, 7, 0, 9};
constexpr int32_t kOutChannels[] = {1, 2, 2, 6, 1, 3, 4, 5, 7, 8, 0};
constexpr int32_t kBothChannels[] = {1, 2, 6, 7, 3, 0, 8};
constexpr int32_t kQualities[] = {0, 1, 2, 2, 1, 3, -1};
constexpr int32_t kWidths[] = {2, 3, 4, 2, 3, 4, 2, 0, 1, 5, -2};
// read_config indexes this list with a fixed modulo of 16, so it must keep at least sixteen
// entries.
constexpr int32_t kMasks[] = {0xFFFF, 0x3,  0x1,  0x2,  0x5,    0xFF, 0x100FF, 0x1FFFF,
                              0,      0x80, 0xF0, 0x7F, 0x41,   0xC,  0x3F,    -1};
constexpr int32_t kFlags[] = {1, 0, -1, 2};

// A view of one of the constant lists above. It owns nothing and stays valid because those arrays
// have static storage.
struct Choices {
    const int32_t *values;
    int count;
};

template <std::size_t N>
constexpr Choices of(const int32_t (&v)[N]) {
    return {v, static_cast<int>(N)};
}

// Identifiers without a list of their own share the flag values. That covers PARAM_FLUSH and
// PARAM_CONTINUOUS_TIMING as well as the arbitrary identifiers op_set_param can read.
Choices choices_for(int32_t id) {
    switch (id) {
    case PARAM_IN_SAMPLE_RATE: case PARAM_OUT_SAMPLE_RATE: return of(kRates);
    case ZU_PARAM_IN_RATE_HZ: case ZU_PARAM_OUT_RATE_HZ: return of(kAnyRates);
    case PARAM_IN_CHANNELS: return of(kInChannels);
    case PARAM_OUT_CHANNELS: return of(kOutChannels);
    case PARAM_CHANNELS: return of(kBothChannels);
    case PARAM_QUALITY: return of(kQualities);
    case PARAM_IN_SAMPLE_BYTES: return of(kWidths);
    case PARAM_CHANNEL_SELECT: return of(kMasks);
    default: return of(kFlags);
    }
}

// One choice byte: below 224 it picks from the list, otherwise four raw bytes follow.
int32_t pick_value(Program &p, int32_t id) {
    const uint8_t c = p.u8();
    // 32 of the 256 byte values lead here, so one choice in eight is an unrestricted 32-bit value.
    // Below that, byte 20 for PARAM_QUALITY gives 20 % 7 = 6, the list's last entry, -1.
    if (c >= 224) return static_cast<int32_t>(p.u32());
    const Choices ch = choices_for(id);
    return ch.values[c % ch.count];
}

// Bytes in one input frame under the instance's present settings, or the fallback when there is no
// instance or its width is outside 2 to 4. The product starts as int64_t, so it is not computed in
// 32 bits.
int64_t frame_bytes_or(const Session &s, int64_t otherwise) {
    const ResampleInstance *h = s.handle;
    if (h == nullptr || h->sampleBytes < 2 || h->sampleBytes > 4) return otherwise;
    return int64_t{h->inChannels} * h->frameLength * h->sampleBytes;
}

// Synthetic input: noise, near-full-scale runs of both signs, a ramp, or silence.
void fill(uint8_t *bytes, uint32_t n, uint8_t kind, uint8_t seed) {
    // The bytes depend only on n, kind and seed, so replaying a program gives the library the same
    // input again.
    uint32_t x = 0x9E3779B9u ^ seed;
    for (uint32_t i = 0; i < n; ++i) {
        switch (kind % 4) {
        case 0:
            x = x * 1664525u + 1013904223u;
            // The top byte is used because the low bits of a generator modulo a power of two
            // repeat after short periods.
            bytes[i] = static_cast<uint8_t>(x >> 24);
            break;
        // Runs of 96 bytes hold a whole number of 2, 3 or 4 byte samples, so the sign changes
        // between samples at each of these widths.
        case 1: bytes[i] = (i / 96) % 2 == 0 ? 0x7F : 0x80; break;
        // Setting the low bit keeps the step from being zero: with seed 0 the value still rises by
        // one every eight bytes.
        case 2: bytes[i] = static_cast<uint8_t>((i * (seed | 1u)) >> 3); break;
        default: bytes[i] = 0; break;
        }
    }
}

// A length: raw, around a whole number of frames, small, or moderate.
uint32_t pick_length(Program &p, const Session &s) {
    // The low two bits pick the form, and cases 1 and 2 reuse the bits above them as a frame count
    // or as the length itself.
    const uint8_t c = p.u8();
    int64_t n = 0;
    switch (c % 4) {
    case 0: n = p.u16(); break;
    // Zero to three frames, shifted by -128 to 127 bytes. With 1024-byte frames, c = 9 gives two
    // frames, and a following 0xFF gives 2048 - 1 = 2047, one byte short of a whole frame.
    case 1: n = (c >> 2) % 4 * frame_bytes_or(s, 1024) + static_cast<int8_t>(p.u8()); break;
    case 2: n = c >> 2; break;
    default: n = p.u16() % 4096; break;
    }
    // Zero frames with a negative shift end below zero, and the unsigned cast would turn that into
    // a huge length.
    if (n < 0) n = 0;
    return static_cast<uint32_t>(n > kLargestInput ? kLargestInput : n);
}

uint8_t *exact_copy(const uint8_t *src, uint32_t n) {
    auto *b = static_cast<uint8_t *>(std::malloc(n));  // exactly n bytes: ASan sees any overread
    // malloc(0) may return null, which memcpy must not be given even for zero bytes.
    if (n != 0) std::memcpy(b, src, n);
    return b;
}


// Ends the instance in hand, then tries one of seven ways to call Init and checks the result
// against what that way allows. Modes 2 and 3 arrange allocation failures, modes 0, 4 and 5 must
// leave the host table alone, and mode 6 passes no handle pointer.
void op_init(Program &p, Session &s) {
    if (s.handle != nullptr) checked_uninit(s);
    const uint8_t mode = p.u8() % 7;
    const int n = 1 + p.u8();
    trace(s, "init table mode %d n %d", mode, n);
    table::succeed();
    InitUserData user{0, table::get()};
    const InitUserData *userPtr = &user;
    // Records whether this mode should make the library allocate through the host table. The
    // checks below depend on it, and the session keeps it for a successful Init.
    bool host = true;
    switch (mode) {
    case 0: userPtr = nullptr; host = false; break;
    case 1: break;
    case 2: table::fail_at(n); user.memFlag = (n & 1) != 0 ? 0x10 : 0; break;
    case 3: table::fail_from(n); break;
    // The flag runs from 1 to 15, so some of its low four bits are set and the host table must go
    // unused. Mode 2 with an odd n sets 0x10 instead, which must still select the table.
    case 4: user.memFlag = 1 + static_cast<uint32_t>(n % 15); host = false; break;
    case 5: user.memOperator = nullptr; host = false; break;
    default: break;
    }
    // Read after the old instance has ended, so table calls made while ending it are not counted
    // against Init.
    const int callsBefore = table::calls();
    static char sentinelBytes;
    // An address no instance can have, used only for comparison. It tells a handle left untouched
    // from one overwritten, even with null.
    auto *sentinel = reinterpret_cast<ResampleInstance *>(&sentinelBytes);
    ResampleInstance *h = sentinel;
    if (mode == 6) {
        if (zuResampleInit(nullptr, 0, &user) != RESAMPLE_ERR_INVALID_ARG ||
            table::calls() != callsBefore) {
            broken("Init with no handle pointer");
        }
        return;
    }
    const uint32_t rc = zuResampleInit(&h, 0, userPtr);
    if (!host && table::calls() != callsBefore) broken("the host table used when not chosen");
    if (rc == RESAMPLE_OK) {
        if (h == sentinel || h == nullptr) broken("Init succeeded without a handle");
        s.handle = h;
        s.hostTable = host;
    } else if (rc == RESAMPLE_ERR_OUT_OF_MEMORY) {
        // Running out of memory is accepted only if the host table was in use and refused a
        // request. The failure must also leave the handle unwritten and no block live.
        if (!host || table::refused() == 0) broken("Init out of memory with memory to spare");
        if (h != sentinel) broken("Init wrote the handle on a failure");
        if (table::live() != 0) broken("Init failure kept blocks");
    } else {
        broken("unknown result of Init");
    }
}

void op_set_param(Program &p, Session &s) {
    const uint8_t which = p.u8();
    // Low nibbles 0 to 9 index with the whole byte, the rest with the high nibble. So 0x35 is 53 %
    // 12 = 5, PARAM_CHANNEL_SELECT, while 0x3C is entry 3, PARAM_OUT_SAMPLE_RATE, with a null
    // value pointer.
    int32_t id = kParams[(which % 16 < 10 ? which : which / 16) % kParamCount];
    bool nullValue = false;
    if (which % 16 == 10 || which % 16 == 11) {
        id = static_cast<int32_t>(p.u32());
    } else if (which % 16 == 12) {
        nullValue = true;
    }
    // The value is drawn even when a null pointer will be passed, so both forms use up program
    // bytes in the same way.
    const int32_t value = pick_value(p, id);
    trace(s, "set 0x%08X = %d%s", static_cast<uint32_t>(id), value,
          nullValue ? " (null value pointer)" : "");
    checked_set_param(s, id, value, nullValue);
}

void op_set_input(Program &p, Session &s) {
    const uint8_t kind = p.u8() % 9;
    uint32_t n = pick_length(p, s);
    const uint8_t seed = p.u8();
    trace(s, "input kind %d, %u bytes", kind, n);
    switch (kind) {
    case 0: {
        std::size_t m = n;
        const uint8_t *src = p.take(m);
        checked_set_input(s, exact_copy(src, static_cast<uint32_t>(m)),
                          static_cast<uint32_t>(m), false);
        break;
    }
    case 5: checked_set_input(s, nullptr, 0, false); break;
    // Setting the low bit keeps the length nonzero, so this never repeats the null and empty
    // buffer of case 5.
    case 6: checked_set_input(s, nullptr, n | 1u, false); break;
    case 7: checked_set_input(s, synthetic(n, seed, seed), n, true); break;
    // Claims more than 2 GiB while only n bytes are allocated: for n = 100 the length passed is
    // 0x80000064.
    case 8: checked_set_input(s, synthetic(n, seed, seed), 0x80000000u | n, false); break;
    // Kinds 1 to 4 reach fill, which reduces them modulo 4: runs, ramp, silence and noise in that
    // order.
    default: checked_set_input(s, synthetic(n, kind, seed), n, false); break;
    }
}

void op_get_output(Program &p, Session &s) {
    const uint8_t c = p.u8();
    uint32_t room = 0;
    bool nullRecord = false, nullBuffer = false;
    switch (c % 8) {
    case 0: room = 0; break;
    case 1: room = p.u8(); break;
    case 2: room = p.u16(); break;
    case 4: {
        // Moves the room from two bytes below the edge to two above it, to test both sides of the
        // limit.
        const int delta = p.u8() % 5 - 2;  // around the smallest room a frame accepts
        room = static_cast<uint32_t>(static_cast<int64_t>(edge_room(s.handle)) + delta);
        break;
    }
    case 5: nullRecord = true; room = ample_room(s.handle); break;
    case 6: nullBuffer = true; room = ample_room(s.handle); break;
    default: room = ample_room(s.handle); break;
    }
    const bool withInfo = (p.u8() & 1) == 0;
    const uint32_t rc = checked_get_output(s, room, nullRecord, nullBuffer, withInfo);
    // Traced after the call because it prints the result code, so a call that aborts leaves no
    // line for this operation.
    trace(s, "output room %u%s%s%s -> 0x%08X", room, nullRecord ? " null record" : "",
          nullBuffer ? " null buffer" : "", withInfo ? "" : " no info", rc);
}

// Asks for output until a call returns anything but RESAMPLE_OK or the count is reached.
// OutputInfo is requested on every other call, so both forms occur within one stream.
void drain(Session &s, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t rc =
            checked_get_output(s, ample_room(s.handle), false, false, i % 2 == 0);
        trace(s, "  drain -> 0x%08X", rc);
        if (rc != RESAMPLE_OK) break;
    }
}

void op_feed(Program &p, Session &s) {
    const int64_t frames = p.u8() % 6;
    const int64_t extra = p.u8() % 64;
    const uint8_t kind = p.u8();
    int64_t n = frames * frame_bytes_or(s, 1024) + extra;
    if (n > kLargestInput) n = kLargestInput;
    trace(s, "feed %lld frames + %lld bytes", static_cast<long long>(frames),
          static_cast<long long>(extra));
    const auto len = static_cast<uint32_t>(n);
    if (checked_set_input(s, synthetic(len, kind, kind), len, false) == RESAMPLE_OK) {
        // One call more than the number of frames fed, so that the stream is also asked for output
        // once those frames are used up.
        drain(s, static_cast<int>(frames) + 1);
    }
}

void op_get_param(Program &p, Session &s) {
    const auto id = static_cast<int32_t>(p.u32());
    uint8_t value[8];
    std::memset(value, 0x3C, sizeof value);
    trace(s, "get 0x%08X", static_cast<uint32_t>(id));
    // With an instance, any identifier must return RESAMPLE_OK and leave the buffer alone; the
    // 0x3C pattern reveals a write.
    const uint32_t rc = zuResampleGetParam(s.handle, id, value);
    if (rc != (s.handle != nullptr ? RESAMPLE_OK : RESAMPLE_ERR_NO_INSTANCE)) {
        broken("GetParam result");
    }
    for (uint8_t b : value) {
        if (b != 0x3C) broken("GetParam wrote a value");
    }
}

// Changes how the table answers from here on, so that a failure can fall on an allocation made
// after Init.
void op_memory(Program &p, Session &s) {
    const uint8_t mode = p.u8() % 3;
    const int n = 1 + p.u8() % 8;
    trace(s, "memory mode %d n %d", mode, n);
    if (mode == 0) table::fail_at(n);
    if (mode == 1) table::fail_from(n);
    if (mode == 2) table::succeed();
}

void op_null_calls(Session &s) {
    trace(s, "null handle calls");
    const int32_t v = 2;
    CodecBuffer b{nullptr, 0};
    // The two groups of entry points refuse a null handle with different codes. SetParam with both
    // pointers null must still report the missing instance, so the handle is judged before the
    // value.
    if (zuGetResampleAPI(nullptr) != RESAMPLE_ERR_INVALID_ARG ||
        zuResampleSetInputData(nullptr, &b) != RESAMPLE_ERR_INVALID_ARG ||
        zuResampleGetOutputData(nullptr, &b, nullptr) != RESAMPLE_ERR_INVALID_ARG ||
        zuResampleSetParam(nullptr, PARAM_IN_SAMPLE_BYTES, &v) != RESAMPLE_ERR_NO_INSTANCE ||
        zuResampleSetParam(nullptr, PARAM_IN_SAMPLE_BYTES, nullptr) != RESAMPLE_ERR_NO_INSTANCE ||
        zuResampleGetParam(nullptr, 0, nullptr) != RESAMPLE_ERR_NO_INSTANCE ||
        zuResampleUninit(nullptr) != RESAMPLE_ERR_NO_INSTANCE) {
        broken("a null handle not refused");
    }
}

void op_configure(Program &p, Session &s) {
    const Config c = read_config(p);
    trace(s, "configure %d -> %d Hz, %d -> %d ch, quality %d, width %d, select 0x%X%s",
          c.inRate, c.outRate, c.inChannels, c.outChannels, c.quality, c.width,
          static_cast<uint32_t>(c.mask), c.continuous != 0 ? ", continuous timing" : "");
    checked_set_param(s, PARAM_IN_CHANNELS, c.inChannels, false);
    checked_set_param(s, PARAM_OUT_CHANNELS, c.outChannels, false);
    checked_set_param(s, PARAM_IN_SAMPLE_RATE, c.inRate, false);
    checked_set_param(s, PARAM_OUT_SAMPLE_RATE, c.outRate, false);
    checked_set_param(s, PARAM_QUALITY, c.quality, false);
    checked_set_param(s, PARAM_IN_SAMPLE_BYTES, c.width, false);
    checked_set_param(s, PARAM_CHANNEL_SELECT, c.mask, false);
    checked_set_param(s, PARAM_CONTINUOUS_TIMING, c.continuous, false);
}

}  // namespace

// Returns a malloc block of exactly n bytes that the caller must see freed. Any kind is accepted,
// since fill reduces it modulo 4.
uint8_t *synthetic(uint32_t n, uint8_t kind, uint8_t seed) {
    auto *b = static_cast<uint8_t *>(std::malloc(n));
    fill(b, n, kind, seed);
    return b;
}

// Always reads eight bytes, one per field in this order; changing the order or number gives
// existing programs another meaning.
Config read_config(Program &p) {
    Config c;
    // Modulo 14 leaves out the last two entries of kRates, 44000 and 0, so those two must stay at
    // the end.
    c.inRate = kRates[p.u8() % 14];
    c.outRate = kRates[p.u8() % 14];
    c.inChannels = 1 + p.u8() % 8;
    c.outChannels = 1 + p.u8() % 7;
    c.quality = p.u8() % 5;
    c.width = 2 + p.u8() % 3;
    const uint8_t m = p.u8();
    // 160 of the 256 byte values keep the full mask, and the other 96 cover each list entry six
    // times. For example, 165 % 16 = 5 selects 0xFF.
    c.mask = m < 160 ? 0xFFFF : kMasks[m % 16];
    c.continuous = p.u8() & 1;
    return c;
}

// Supplies the operation number and the newline itself, so formats carry neither.
void trace(const Session &s, const char *fmt, ...) {
    if (!s.trace) return;
    std::fprintf(stderr, "op %3d: ", s.op);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void run_op(Program &p, Session &s) {
    // The opcode is reduced modulo kOps, so every byte names an operation. Changing kOps or the
    // opcode values makes existing programs run different operations.
    switch (p.u8() % kOps) {
    case kInit: op_init(p, s); break;
    case kSetParam: op_set_param(p, s); break;
    case kSetInput: op_set_input(p, s); break;
    case kGetOutput: op_get_output(p, s); break;
    case kDrain: {
        const int count = 1 + p.u8() % 8;
        trace(s, "drain %d", count);
        drain(s, count);
        break;
    }
    case kFeed: op_feed(p, s); break;
    case kFlush: {
        const uint8_t v = p.u8();
        // One byte in four sends zero and the others send themselves: 8 becomes 0, 9 stays 9.
        trace(s, "flush %d", v % 4 == 0 ? 0 : v);
        checked_set_param(s, PARAM_FLUSH, v % 4 == 0 ? 0 : v, false);
        break;
    }
    case kGetParam: op_get_param(p, s); break;
    case kMemory: op_memory(p, s); break;
    case kUninit: trace(s, "uninit"); checked_uninit(s); break;
    case kNullCalls: op_null_calls(s); break;
    case kConfigure: op_configure(p, s); break;
    case kTwin: op_twin(p, s); break;
    case kFlushTwin: op_flush_twin(p, s); break;
    case kExtCalls: op_ext_calls(p, s); break;
    default: op_ext_stream(p, s); break;
    }
}

// The instance is ended first, while its input buffer and the table's records still exist.
// Clearing the pointer after the free keeps the session from holding a dangling buffer, and the
// table is reset last.
void finish(Session &s) {
    checked_uninit(s);
    table::succeed();
    std::free(s.input);
    s.input = nullptr;
    table::reset();
}

}  // namespace zufuzz
