// Entry point calls with every promise of the call checked. The instance record is public
// (zuResampleEngine.h), so the checks also read the stream state it keeps between calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/api_ops.h"
#include "fuzz/fuzz_table.h"
#include "pipeline/ladder.h"

namespace zufuzz {
namespace {

// Spare bytes placed after the room offered to GetOutputData. They are filled with kOutPattern
// like the room itself, so a write of up to 64 bytes past the end shows as a changed pattern.
constexpr std::size_t kGuard = 64;
constexpr uint8_t kOutPattern = 0xA5;
// Four bytes of 0x5A read as one int32_t: the memset of OutputInfo in checked_get_output and the
// comparisons with this value must stay in step.
constexpr int32_t kInfoPattern = 0x5A5A5A5A;

// Needs a Session named s in the enclosing scope for the operation number, and prints the text of
// the failed condition. The condition is evaluated exactly once, and several uses put the library
// call itself inside it (Uninit, for one), so compiling the macro out would drop those calls as
// well.
#define EXPECT(cond, what)                                                                 \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "api_fuzz: op %d: %s\n", s.op, #cond);                    \
            broken(what);                                                                  \
        }                                                                                  \
    } while (0)

bool usable_width(int32_t w) { return w >= 2 && w <= 4; }

bool known_rate(int32_t r) {
    for (int32_t v : sampRateTab) {
        if (v == r) return true;
    }
    return false;
}

// Both ends count as inside the range, so 1000 and 768000 are accepted and 999 is not.
bool in_any_rate_range(int32_t r) { return r >= 1000 && r <= 768000; }

// Quality 3 converts between any rates of the range, the others between table rates only.
bool rates_served(const ResampleInstance *h) {
    // Qualities 3 and 4 skip the table lookup; both rates must pass, so one rate off the range
    // refuses the pair.
    if (h->quality == 3 || h->quality == 4) return in_any_rate_range(h->inRate) && in_any_rate_range(h->outRate);
    return known_rate(h->inRate) && known_rate(h->outRate);
}

// The first factor is widened to 64 bits so that the whole product is computed without 32-bit
// overflow.
int64_t frame_bytes(const ResampleInstance *h) {
    return int64_t{h->inChannels} * h->frameLength * h->sampleBytes;
}

// What must hold between any two calls.
void check_instance(const Session &s) {
    // Run at the end of the checked calls and before Uninit. A session without an instance has
    // nothing to check, so callers need not test for it.
    const ResampleInstance *h = s.handle;
    if (h == nullptr) return;
    EXPECT(h->stagedBytes >= 0 && h->stagedBytes < ZU_STAGE_BYTES, "stage out of bounds");
    EXPECT(h->inRemaining >= 0, "negative input count");
    // The bound is strict: a stereo frame of 512 at two bytes is 2048 bytes, so at most 2047 may
    // wait in the stage. At an unusable width no frame size makes sense, and the stage must be
    // empty.
    if (usable_width(h->sampleBytes)) {
        EXPECT(h->stagedBytes < frame_bytes(h), "a whole frame left in the stage");
    } else {
        EXPECT(h->stagedBytes == 0, "bytes staged at an unusable width");
    }
    EXPECT(h->inChannels >= 1 && h->inChannels <= ZU_MAX_CHANNELS, "input channels");
    EXPECT(h->outChannels >= 1 && h->outChannels <= ZU_MAX_CHANNELS, "output channels");
    EXPECT(h->frameLength == 256 || h->frameLength == 512, "frame length");
    EXPECT((known_rate(h->inRate) || in_any_rate_range(h->inRate)) &&
               (known_rate(h->outRate) || in_any_rate_range(h->outRate)),
           "rates");
    // Work samples belong to a single call; a count left over here would run into the next frame.
    EXPECT(h->workCount == 0, "work left between calls");
    EXPECT(h->filter != nullptr, "FIR record lost");
    EXPECT(h->filter->histCount >= 0 && h->filter->histCount <= ZU_FIR_HIST_SAMPLES,
           "FIR history count out of its buffer");
    EXPECT(h->mixRows >= 0 && h->mixRows <= ZU_MAX_CHANNELS, "mixing rows");
    EXPECT(h->smoothCap >= 0, "smoothing capacity");
}

// Compared in blocks with memcmp: a byte loop here would cost more than the conversion.
bool untouched(const uint8_t *bytes, std::size_t n) {
    static uint8_t pattern[4096];
    // The static block starts as zeros, so its first byte differs from kOutPattern until the first
    // call fills it; later calls skip the fill.
    if (pattern[0] != kOutPattern) std::memset(pattern, kOutPattern, sizeof pattern);
    for (std::size_t done = 0; done < n;) {
        const std::size_t k = n - done < sizeof pattern ? n - done : sizeof pattern;
        if (std::memcmp(bytes + done, pattern, k) != 0) return false;
        done += k;
    }
    return true;
}

// Identifiers that SetParam must accept whatever the value is; checked_set_param expects
// RESAMPLE_OK for each of them.
bool known_param(int32_t id) {
    switch (id) {
    case PARAM_FLUSH: case PARAM_CHANNELS: case PARAM_IN_SAMPLE_RATE:
    case PARAM_OUT_SAMPLE_RATE: case PARAM_QUALITY: case PARAM_CHANNEL_SELECT:
    case PARAM_IN_CHANNELS: case PARAM_OUT_CHANNELS: case PARAM_IN_SAMPLE_BYTES:
    case PARAM_CONTINUOUS_TIMING:
        return true;
    default:
        return false;
    }
}

bool any_rate_param(int32_t id) { return id == ZU_PARAM_IN_RATE_HZ || id == ZU_PARAM_OUT_RATE_HZ; }

// These parameters alter how many bytes make a frame, so bytes already staged may lose their
// meaning. Only for them may SetParam empty the stage.
bool may_drop_stage(int32_t id) {
    return id == PARAM_CHANNELS || id == PARAM_IN_CHANNELS || id == PARAM_IN_SAMPLE_BYTES;
}

}  // namespace

bool settings_convert(const ResampleInstance *h) {
    return usable_width(h->sampleBytes) && (h->inputFloat == 0 || h->sampleBytes == 4) && rates_served(h);
}

// Half-band doublings ahead of the converter: none at quality 3, which takes every rate
// as it is.
int32_t doublings_of(const ResampleInstance *h) {
    // The result is used as a shift count on both the frame length and the input rate, so one
    // doubling turns 512 frames into 1024.
    return h->quality == 3 || h->quality == 4 ? 0 : zu::ladder::doublings(h->inRate);
}

// The smallest room a converted frame is accepted with, once configured: the rounded
// frame count with the margin of four samples or of one frame, whichever is larger.
bool takes_pass_through(const ResampleInstance *h) {
    // mixMode counts only once the instance is configured; before that, equal rates and channel
    // counts are enough.
    return h->inRate == h->outRate && h->inChannels == h->outChannels &&
           !(h->configured != 0 && h->mixMode == ZU_MIX_SELECT);
}

uint32_t edge_room(const ResampleInstance *h) {
    // With no instance, or before configuration, there is no frame size to work from, so a single
    // 16-bit sample stands as the limit.
    if (h == nullptr) return 2;
    // Tested before the configured flag, because this size needs neither the ladder nor outPerIn:
    // two channels of 512 frames give 2048 bytes.
    if (takes_pass_through(h)) {
        return 2u * static_cast<uint32_t>(h->inChannels * h->frameLength);
    }
    if (h->configured == 0) return 2;
    const int32_t doublings = doublings_of(h);
    const int64_t frames = int64_t{h->frameLength} << doublings;
    if (h->quality == 3 || h->quality == 4) {  // the exact bound, one frame over the block's span
        // Rounds the ratio up and adds one frame. For 512 frames from 44100 to 48000 the quotient
        // is 557.3, so the bound is 558 + 1 = 559 frames, or 2236 bytes in stereo.
        const int64_t bound = (frames * h->outRate + h->inRate - 1) / h->inRate + 1;
        return static_cast<uint32_t>(2 * h->outChannels * bound);
    }
    // outPerIn is a fixed-point ratio with 20 fraction bits, and 0x80000 is one half, so the shift
    // rounds to nearest. A ratio of 1.5 is 1572864, which makes 768 frames out of 512.
    const int64_t out = (int64_t{h->outPerIn} * frames + 0x80000) >> 20;
    const int64_t c = h->outChannels;
    // Both margins are in bytes of 16-bit samples. For 768 stereo frames a is 3080 and b is 3076,
    // so four samples win; the two meet at four channels, and above that one whole frame is
    // larger.
    const int64_t a = 2 * (c * out + 4), b = 2 * c * (out + 1);
    return static_cast<uint32_t>(a > b ? a : b);
}

// Deliberately generous, unlike edge_room: it must cover a frame before the instance is
// configured, so it reads only the rates, the quality and the frame length. checked_get_output
// also charges it to the program's budget.
uint32_t ample_room(const ResampleInstance *h) {
    if (h == nullptr) return 0;
    const int32_t doublings = doublings_of(h);
    const int32_t raised = h->inRate << doublings;
    // The raised rate is the divisor below, so zero or a negative value has to leave here.
    if (raised <= 0) return 0;
    // Frames per channel reaching the converter, and what it may make of them: the exact
    // ratio, the rounding of ratios taken from rates in hundreds of hertz (under 1/64) and
    // a few frames of margin, for as many output channels as a selection can give.
    const int64_t frames = int64_t{h->frameLength} << doublings;
    // For 512 frames from 44100 to 48000 without doublings this is 557 + 8 + 16 = 581 frames per
    // channel.
    const int64_t out = frames * h->outRate / raised + frames / 64 + 16;
    const int64_t converted = 2 * ZU_MAX_CHANNELS * out;
    const int64_t passed = 2 * int64_t{h->inChannels} * h->frameLength;
    return static_cast<uint32_t>(converted > passed ? converted : passed);
}

bool frame_due(const ResampleInstance *h) {
    // The width is tested first because it is the divisor below.
    if (h == nullptr || !usable_width(h->sampleBytes)) return false;
    const int64_t available = int64_t{h->stagedBytes} + h->inRemaining;
    // Dividing by the width drops a trailing partial sample: 2047 bytes of two-byte stereo are
    // 1023 samples, one short of a 512-frame block, so no frame is due.
    return available / h->sampleBytes >= int64_t{h->inChannels} * h->frameLength;
}

// Copies the instance's stream state, makes the call into a guarded buffer, then compares the
// result and the new state with what the copy predicts. The result is the library's, except when
// the program's budget is spent.
uint32_t checked_get_output(Session &s, uint32_t room, bool nullRecord, bool nullBuffer,
                            bool withInfo) {
    // Only a call that would convert is charged; one with too little input or without a buffer is
    // free.
    if (frame_due(s.handle) && !nullRecord && !nullBuffer) {
        // The library is not called here, so nothing was staged and s.input stays held. A caller
        // looping while it gets RESAMPLE_OK stops on this result.
        if (s.framesLeft == 0 || s.budget <= 0) return RESAMPLE_ERR_NEED_MORE_INPUT;
        --s.framesLeft;
        // Charged in full whatever room was offered or result comes back, so the cost does not
        // depend on the outcome.
        s.budget -= ample_room(s.handle);
    }
    auto *bytes = static_cast<uint8_t *>(std::malloc(room + kGuard));
    std::memset(bytes, kOutPattern, room + kGuard);
    CodecBuffer out{nullBuffer ? nullptr : bytes, room};
    OutputInfo info;
    // When withInfo is false the record is never handed over, so the later test for an untouched
    // record holds by itself.
    std::memset(&info, 0x5A, sizeof info);
    OutputInfo *infoPtr = withInfo ? &info : nullptr;
    CodecBuffer *outPtr = nullRecord ? nullptr : &out;

    ResampleInstance *h = s.handle;
    // The checks below read the instance, so this case ends here and releases its own buffer.
    if (h == nullptr) {
        EXPECT(zuResampleGetOutputData(nullptr, outPtr, infoPtr) == RESAMPLE_ERR_INVALID_ARG,
               "GetOutputData without an instance");
        std::free(bytes);
        return RESAMPLE_ERR_INVALID_ARG;
    }
    // Everything the checks predict from is copied before the call, which moves the input and may
    // configure the instance. edge_room is the exception: it is read afterwards, because it gives
    // only 2 for an unconfigured converting instance.
    const int32_t width = h->sampleBytes;
    const int32_t staged = h->stagedBytes;
    const int32_t remaining = h->inRemaining;
    const uint8_t *inPtr = h->inPtr;
    const int32_t inRate = h->inRate, inChannels = h->inChannels, outRate = h->outRate;
    const int64_t frameSamples = int64_t{h->inChannels} * h->frameLength;
    const bool passThrough = takes_pass_through(h);
    // The length word of a converted frame: four bytes per sample after the mono
    // duplication and the ladder's doublings.
    const int64_t convertedWord = (int64_t{4} * (inChannels == 1 ? 2 : inChannels) *
                                   h->frameLength) << doublings_of(h);
    // The counter is compared before and after, so only a refusal during this very call counts.
    const int refusedBefore = table::refused();
    const uint32_t ample = ample_room(h);

    const uint32_t rc = zuResampleGetOutputData(h, outPtr, infoPtr);
    const bool refusedNow = table::refused() != refusedBefore;
    const int64_t available = int64_t{staged} + remaining;

    EXPECT(untouched(bytes + room, kGuard), "a byte written past the output room");
    EXPECT(h->inRate == inRate && h->inChannels == inChannels, "rate or channels not restored");
    EXPECT(h->outRate == outRate, "output rate changed by a call");
    // The order of these branches is the order in which the call must refuse: width, rates, too
    // little input, missing buffer. A null buffer with less than a frame available must therefore
    // still stage the bytes and report RESAMPLE_ERR_NEED_MORE_INPUT.
    if (!usable_width(width)) {
        EXPECT(rc == RESAMPLE_ERR_INVALID_ARG, "unusable width accepted");
    } else if (!rates_served(h)) {
        EXPECT(rc == ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH, "a rate off the table below quality 3");
        EXPECT(h->stagedBytes == staged && h->inRemaining == remaining && h->inPtr == inPtr,
               "a refused rate consumed input");
    } else if (available / width < frameSamples) {
        EXPECT(rc == RESAMPLE_ERR_NEED_MORE_INPUT, "less than a frame not staged");
        EXPECT(h->stagedBytes == available && h->inRemaining == 0, "staging lost bytes");
    } else if (nullRecord || nullBuffer) {
        EXPECT(rc == RESAMPLE_ERR_INVALID_ARG, "a frame converted into no buffer");
    } else {
        EXPECT(rc == RESAMPLE_OK || rc == RESAMPLE_ERR_OUTPUT_TOO_SMALL ||
                   rc == RESAMPLE_ERR_OUT_OF_MEMORY,
               "unknown result of a frame");
        // The frame is consumed even when the result is too little room or no memory, so the same
        // frame cannot be offered again. With 100 bytes staged, 4000 unread and a 2048-byte frame,
        // 2052 must remain.
        EXPECT(h->stagedBytes == 0 &&
                   h->inRemaining == available - frameSamples * width,
               "a frame did not consume exactly one frame of input");
        // Staged bytes go first and do not move the pointer: in the same example it advances by
        // 1948, not 2048.
        EXPECT(inPtr + (remaining - h->inRemaining) == h->inPtr, "input pointer astray");
        // Holds in both directions: a refused allocation may not be hidden behind another result,
        // and out of memory may not be reported without one.
        EXPECT((rc == RESAMPLE_ERR_OUT_OF_MEMORY) == refusedNow,
               "a refused allocation and the result disagree");
        EXPECT(rc != RESAMPLE_ERR_OUTPUT_TOO_SMALL || room < ample,
               "ample room reported too small");
    }
    // Staging may move the input pointer, a rejected argument may not; that is why the two results
    // part here.
    if (rc == RESAMPLE_ERR_INVALID_ARG || rc == RESAMPLE_ERR_NEED_MORE_INPUT) {
        EXPECT(h->inPtr == inPtr || rc == RESAMPLE_ERR_NEED_MORE_INPUT, "input moved");
        if (rc == RESAMPLE_ERR_INVALID_ARG) {
            EXPECT(h->stagedBytes == staged && h->inRemaining == remaining,
                   "a rejected call consumed input");
        }
    }
    if (rc == RESAMPLE_OK) {
        // On success the call has replaced the room in out.length with the bytes it wrote.
        const uint32_t n = out.length;
        const uint32_t frameOut = 2u * static_cast<uint32_t>(h->outChannels);
        EXPECT(n <= room, "more bytes reported than the room");
        EXPECT(n % frameOut == 0, "output not a whole number of frames");
        if (passThrough) {
            EXPECT(n == 2 * frameSamples, "pass-through not one sample out per sample in");
        } else {
            // What the room check accepted is what a frame may write: more would overrun
            // a host that gave exactly the room asked for.
            EXPECT(n <= edge_room(h), "more output than the room check allows for");
        }
        if (withInfo) {
            EXPECT(info.sampleBits == 16, "OutputInfo sample bits");
            EXPECT(info.channels == h->outChannels, "OutputInfo channels");
            EXPECT(info.sampleRate == h->outRate, "OutputInfo rate");
            // The length word of a converted frame is not the byte count in out.length. A
            // 512-frame block, mono or stereo, gives 4 * 2 * 512 = 4096 without doublings and 8192
            // with one; a pass-through gives the bytes written.
            EXPECT(info.length == (passThrough ? static_cast<int64_t>(n) : convertedWord),
                   "OutputInfo length word");
        }
    } else {
        EXPECT(out.length == room, "output length written on a failure");
        EXPECT(info.sampleRate == kInfoPattern && info.channels == kInfoPattern &&
                   info.sampleBits == kInfoPattern && info.length == kInfoPattern,
               "OutputInfo written on a failure");
        // Out of memory is left out because this check does not require the room to be untouched
        // after a failed allocation.
        if (rc != RESAMPLE_ERR_OUT_OF_MEMORY) {
            EXPECT(untouched(bytes, room), "output written by a call that converted nothing");
        }
    }
    check_instance(s);
    std::free(bytes);
    if (rc == RESAMPLE_ERR_NEED_MORE_INPUT) {
        // Everything left has been staged: the host may release its buffer now, and any
        // later read of it is a use after free.
        std::free(s.input);
        s.input = nullptr;
    }
    return rc;
}

// Makes the call even without an instance, so the copies of the stream state fall back to zero and
// null. A missing instance is expected to be reported ahead of a missing value.
uint32_t checked_set_param(Session &s, int32_t id, int32_t value, bool nullValue) {
    ResampleInstance *h = s.handle;
    const int32_t *valuePtr = nullValue ? nullptr : &value;
    const int32_t staged = h != nullptr ? h->stagedBytes : 0;
    const int32_t remaining = h != nullptr ? h->inRemaining : 0;
    const uint8_t *inPtr = h != nullptr ? h->inPtr : nullptr;
    const uint32_t rc = zuResampleSetParam(h, id, valuePtr);
    if (h == nullptr) {
        EXPECT(rc == RESAMPLE_ERR_NO_INSTANCE, "SetParam without an instance");
        return rc;
    }
    // A missing value is expected to be refused before the identifier is looked at, so unknown
    // identifiers belong here too.
    if (nullValue) {
        EXPECT(rc == RESAMPLE_ERR_INVALID_ARG, "SetParam with no value");
    } else if (id >= ZU_PARAM_OUTPUT_FORMAT && id <= ZU_PARAM_DITHER_SEED) {
        // The sample formats and the dither are driven by the extension stream
        // (ext_ops.cpp); a raw identifier that meets one is taken back, so that the
        // session's checks of 16-bit output keep holding.
        const int32_t none = 0;
        EXPECT(zuResampleSetParam(h, id, &none) == RESAMPLE_OK, "a sample format's default refused");
    } else if (any_rate_param(id)) {
        EXPECT(rc == (in_any_rate_range(value) ? RESAMPLE_OK : RESAMPLE_ERR_INVALID_ARG),
               "any-rate parameter: range");
        // The field is compared only after success; a refused rate has nothing to match.
        if (rc == RESAMPLE_OK) {
            EXPECT((id == ZU_PARAM_IN_RATE_HZ ? h->inRate : h->outRate) == value,
                   "any-rate parameter not taken");
        }
    } else if (known_param(id)) {
        // Even a senseless value must give RESAMPLE_OK. check_instance below then verifies that
        // channel counts and rates still lie within their limits.
        EXPECT(rc == RESAMPLE_OK, "SetParam refused a known identifier");
    } else {
        EXPECT(rc == RESAMPLE_ERR_WRONG_PARAM_ID, "SetParam accepted an unknown identifier");
    }
    EXPECT(h->inPtr == inPtr && h->inRemaining == remaining, "SetParam moved the input");
    EXPECT(h->stagedBytes == staged || (rc == RESAMPLE_OK && may_drop_stage(id) &&
                                        h->stagedBytes == 0),
           "SetParam changed the stage");
    check_instance(s);
    return rc;
}

// Takes over bytes in every case: an accepted buffer becomes s.input, a refused one is freed here.
// The caller must not use or free it afterwards.
uint32_t checked_set_input(Session &s, uint8_t *bytes, uint32_t length, bool nullRecord) {
    ResampleInstance *h = s.handle;
    CodecBuffer in{bytes, length};
    const int32_t staged = h != nullptr ? h->stagedBytes : 0;
    const uint32_t rc = zuResampleSetInputData(h, nullRecord ? nullptr : &in);
    // A null pointer is valid only with length 0. The upper limit comes from inRemaining, a signed
    // 32-bit count that could not hold more.
    const bool valid = h != nullptr && !nullRecord && (bytes != nullptr || length == 0) &&
                       length <= 0x7FFFFFFFu;
    if (valid) {
        EXPECT(rc == RESAMPLE_OK, "SetInputData refused a buffer");
        EXPECT(h->inPtr == bytes && h->inRemaining == static_cast<int32_t>(length),
               "SetInputData did not take the buffer");
        std::free(s.input);  // its unread bytes are dropped
        s.input = bytes;
    } else {
        EXPECT(rc == RESAMPLE_ERR_INVALID_ARG, "SetInputData accepted a bad buffer");
        std::free(bytes);
    }
    // A new buffer replaces the unread input but not the staged bytes, so one frame may start in
    // the old buffer and end in the new one.
    if (h != nullptr) {
        EXPECT(h->stagedBytes == staged, "SetInputData touched the stage");
    }
    check_instance(s);
    return rc;
}

void checked_uninit(Session &s) {
    if (s.handle == nullptr) {
        EXPECT(zuResampleUninit(nullptr) == RESAMPLE_ERR_NO_INSTANCE, "Uninit of nothing");
        return;
    }
    check_instance(s);
    EXPECT(zuResampleUninit(s.handle) == RESAMPLE_OK, "Uninit failed");
    s.handle = nullptr;
    // The count of live blocks says something about this instance only if its memory came from the
    // fuzz table. The flag is cleared afterwards, ready for the next Init.
    if (s.hostTable) {
        EXPECT(table::live() == 0, "blocks not given back at Uninit");
    }
    s.hostTable = false;
    // Released after Uninit, so the instance's input pointer stays valid for as long as the
    // instance exists.
    std::free(s.input);
    s.input = nullptr;
}

}  // namespace zufuzz
