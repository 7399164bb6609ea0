// Operations on two fresh instances of one configuration that must give equal output:
// - twin: one stream, given to one instance whole and to the other in pieces of fuzzed
//   sizes (splitting samples and frames anywhere); frames are the same bytes either way;
// - flush twin: one instance converts a stream, is flushed and converts a second stream,
//   which the other converts from the start; a flush returns the converter to the start
//   of a stream (the ladder's filters and continuous timing keep state, so those stay out).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/api_ops.h"
#include "fuzz/fuzz_table.h"

namespace zufuzz {
namespace {

constexpr std::size_t kGuard = 64;
constexpr uint8_t kPattern = 0xA5;

ResampleInstance *make(const Config &c) {
    ResampleInstance *h = nullptr;
    if (zuResampleInit(&h, 0, nullptr) != RESAMPLE_OK) broken("twin: Init failed");
    const int32_t values[][2] = {
        {PARAM_IN_CHANNELS, c.inChannels}, {PARAM_OUT_CHANNELS, c.outChannels},
        {PARAM_IN_SAMPLE_RATE, c.inRate},  {PARAM_OUT_SAMPLE_RATE, c.outRate},
        {PARAM_QUALITY, c.quality},        {PARAM_IN_SAMPLE_BYTES, c.width},
        {PARAM_CHANNEL_SELECT, c.mask},    {PARAM_CONTINUOUS_TIMING, c.continuous}};
    for (const auto &v : values) {
        if (zuResampleSetParam(h, v[0], &v[1]) != RESAMPLE_OK) broken("twin: SetParam");
    }
    return h;
}

// Converts every frame the instance can take now; appends the output and each frame's
// length. False once the frame budget is spent.
bool drain(ResampleInstance *h, std::vector<uint8_t> &out, std::vector<uint32_t> &lengths,
           int &framesLeft) {
    const uint32_t room = ample_room(h);
    std::vector<uint8_t> buf(room + kGuard);
    for (;;) {
        if (frame_due(h) && framesLeft-- <= 0) return false;
        std::memset(buf.data(), kPattern, buf.size());
        CodecBuffer ob{buf.data(), room};
        const uint32_t rc = zuResampleGetOutputData(h, &ob, nullptr);
        for (std::size_t i = room; i < buf.size(); ++i) {
            if (buf[i] != kPattern) broken("twin: a byte written past the output room");
        }
        if (rc == RESAMPLE_ERR_NEED_MORE_INPUT) return true;
        if (rc != RESAMPLE_OK) broken("twin: a frame with ample room failed");
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(ob.length));
        lengths.push_back(ob.length);
    }
}

// Frames the program can still afford for instances of this configuration.
int affordable_frames(const Session &s, ResampleInstance *h, int64_t &perFrame) {
    perFrame = ample_room(h) > 0 ? ample_room(h) : 1;
    const int64_t n = s.budget / perFrame;
    return static_cast<int>(n < s.framesLeft ? n : s.framesLeft);
}

void charge(Session &s, int frames, int64_t perFrame) {
    s.framesLeft = s.framesLeft > frames ? s.framesLeft - frames : 0;
    s.budget -= frames * perFrame;
}

bool feed_whole(ResampleInstance *h, uint8_t *bytes, uint32_t n, std::vector<uint8_t> &out,
                std::vector<uint32_t> &lengths, int &framesLeft) {
    CodecBuffer in{bytes, n};
    zuResampleSetInputData(h, &in);
    return drain(h, out, lengths, framesLeft);
}

}  // namespace

void op_flush_twin(Program &p, Session &s) {
    Config c = read_config(p);
    c.continuous = 0;
    if (c.inRate <= 32000 && c.inRate % 4000 == 0) c.inRate = 48000;  // no ladder
    const int before = 1 + p.u8() % 3, after = 1 + p.u8() % 3;
    const uint8_t kind = p.u8();
    trace(s, "flush twin %d -> %d Hz, %d -> %d ch, quality %d, width %d, select 0x%X, "
          "%d + %d frames", c.inRate, c.outRate, c.inChannels, c.outChannels, c.quality,
          c.width, static_cast<uint32_t>(c.mask), before, after);
    const int64_t frameBytes =
        int64_t{c.inChannels} * (c.inChannels == 1 ? 512 : 256) * c.width;
    const auto n1 = static_cast<uint32_t>(before * frameBytes);
    const auto n2 = static_cast<uint32_t>(after * frameBytes);
    uint8_t *first = synthetic(n1, kind, 1);
    uint8_t *second = synthetic(n2, kind, 2);

    ResampleInstance *flushed = make(c);
    ResampleInstance *fresh = make(c);
    int64_t perFrame = 1;
    int frames = affordable_frames(s, flushed, perFrame);
    const int start = frames;
    std::vector<uint8_t> ignored, outFlushed, outFresh;
    std::vector<uint32_t> lenIgnored, lenFlushed, lenFresh;
    const int32_t one = 1;
    const bool done = feed_whole(flushed, first, n1, ignored, lenIgnored, frames) &&
                      zuResampleSetParam(flushed, PARAM_FLUSH, &one) == RESAMPLE_OK &&
                      feed_whole(flushed, second, n2, outFlushed, lenFlushed, frames) &&
                      feed_whole(fresh, second, n2, outFresh, lenFresh, frames);
    if (done) {
        if (lenFlushed != lenFresh || outFlushed != outFresh) {
            broken("flush twin: a flushed converter differs from a fresh one");
        }
        trace(s, "  %zu frames alike after the flush", lenFresh.size());
    }
    charge(s, start - (frames > 0 ? frames : 0), perFrame);
    zuResampleUninit(flushed);
    zuResampleUninit(fresh);
    std::free(first);
    std::free(second);
}

void op_twin(Program &p, Session &s) {
    const Config c = read_config(p);
    const int64_t frames = 1 + p.u8() % 4;
    const int64_t extra = p.u8() % 64;
    const uint8_t kind = p.u8();
    uint32_t x = 0x2545F491u ^ (static_cast<uint32_t>(p.u8()) << 8);  // chunking seed
    trace(s, "twin %d -> %d Hz, %d -> %d ch, quality %d, width %d, select 0x%X%s, %lld frames",
          c.inRate, c.outRate, c.inChannels, c.outChannels, c.quality, c.width,
          static_cast<uint32_t>(c.mask), c.continuous != 0 ? ", continuous" : "",
          static_cast<long long>(frames));
    const int64_t frameBytes =
        int64_t{c.inChannels} * (c.inChannels == 1 ? 512 : 256) * c.width;
    const auto total = static_cast<uint32_t>(frames * frameBytes + extra);
    uint8_t *stream = synthetic(total, kind, kind);

    ResampleInstance *whole = make(c);
    ResampleInstance *pieces = make(c);
    std::vector<uint8_t> outWhole, outPieces;
    std::vector<uint32_t> lenWhole, lenPieces;
    // Each side may convert half of what the program has left.
    const int64_t perFrame = ample_room(whole) > 0 ? ample_room(whole) : 1;
    int64_t affordable = s.budget / perFrame;
    if (affordable > s.framesLeft) affordable = s.framesLeft;
    int framesWhole = static_cast<int>(affordable / 2), framesPieces = framesWhole;

    CodecBuffer in{stream, total};
    zuResampleSetInputData(whole, &in);
    const bool wholeDone = drain(whole, outWhole, lenWhole, framesWhole);

    bool piecesDone = wholeDone;
    for (uint32_t pos = 0; piecesDone && pos < total;) {
        x = x * 1664525u + 1013904223u;
        // Mostly small pieces, now and then up to two frames at once.
        const uint32_t r = x >> 8;
        uint32_t n = (x & 3) == 0 ? r % static_cast<uint32_t>(2 * frameBytes + 1) : 1 + r % 13;
        if (n > total - pos) n = total - pos;
        auto *piece = static_cast<uint8_t *>(std::malloc(n));
        if (n != 0) std::memcpy(piece, stream + pos, n);
        CodecBuffer pb{piece, n};
        zuResampleSetInputData(pieces, &pb);
        const bool more = drain(pieces, outPieces, lenPieces, framesPieces);
        std::free(piece);  // staged or consumed: the library is done with it
        piecesDone = more;
        pos += n;
    }
    if (wholeDone && piecesDone) {
        if (lenWhole != lenPieces) broken("twin: frame lengths differ whole and in pieces");
        if (outWhole != outPieces) broken("twin: output differs whole and in pieces");
        trace(s, "  %zu frames, %zu bytes alike", lenWhole.size(), outWhole.size());
    }
    const auto used = static_cast<int>(lenWhole.size() + lenPieces.size());
    s.framesLeft = s.framesLeft > used ? s.framesLeft - used : 0;
    s.budget -= used * perFrame;
    zuResampleUninit(whole);
    zuResampleUninit(pieces);
    std::free(stream);
}

}  // namespace zufuzz
