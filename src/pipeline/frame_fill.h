// Fetching one frame from the stage and the host's input through a sink: completing a
// sample split across buffers, and each sample widened to int32 or narrowed to 16 bits on
// its way. Templates, so that each caller's fetch is compiled with its sink.
#pragma once

#include "pipeline/frame.h"
#include "pipeline/simd/fetch.h"

namespace zu::frame_fill {

// Stores whole samples from bytes through the sink until limit samples are held or fewer
// than one sample's bytes remain; returns the bytes consumed.
// Float input (4-byte samples) is read as Q31 integers on its way.
template <int32_t Width, typename Sink, bool Float = false>
[[gnu::always_inline]] inline int32_t fetch_samples(const uint8_t *bytes, int32_t available,
                                                   int32_t &count, int32_t limit, Sink sink) {
    int32_t n = available / Width;
    if (n > limit - count) {
        n = limit - count;
    }
    if (n > 0) {
        sink.template put<Width, Float>(bytes, count, n);
    }
    count += n;
    return n * Width;
}

// Fetched samples into `to`: int32 at the input's width (work), or narrowed to 16 bits
// (straight into the host's buffer for the pass-through, or into work for a conversion that
// takes them so).
template <typename T>
struct Into {
    T *to;
    template <int32_t Width, bool Float>
    void put(const uint8_t *bytes, int32_t at, int32_t n) const {
        zu::fetch::fetch<Width, Float>(bytes, to + at, n);
    }
};
using ToWork = Into<int32_t>;
using Narrowed = Into<int16_t>;

// Fetched samples are consumed without being stored (a frame that is dropped).
struct Discard {
    template <int32_t Width, bool Float>
    void put(const uint8_t *, int32_t, int32_t) const {}
};

template <typename Sink>
[[gnu::always_inline]] inline int32_t fetch(const uint8_t *bytes, int32_t available,
                                           ResampleInstance *inst, int32_t limit, Sink sink) {
    switch (inst->sampleBytes) {
    case 2:
        return fetch_samples<2>(bytes, available, inst->workCount, limit, sink);
    case 3:
        return fetch_samples<3>(bytes, available, inst->workCount, limit, sink);
    default:
        if (inst->inputFloat != 0) {
            return fetch_samples<4, Sink, true>(bytes, available, inst->workCount, limit, sink);
        }
        return fetch_samples<4>(bytes, available, inst->workCount, limit, sink);
    }
}

template <typename Sink>
void fill_frame(ResampleInstance *inst, Sink sink) {
    const int32_t n = frame_samples(inst);
    const int32_t width = inst->sampleBytes;
    inst->workCount = 0;
    if (inst->stagedBytes > 0) {
        // Complete the staged samples with the bytes that finish the last one (a whole
        // sample when none is split), so that the stage holds whole samples only.
        const int32_t c = width - inst->stagedBytes % width;
        for (int32_t i = 0; i < c; ++i) inst->stage[inst->stagedBytes + i] = inst->inPtr[i];
        inst->stagedBytes += c;
        consume_input(inst, c);
        const int32_t used = fetch(inst->stage, inst->stagedBytes, inst, n, sink);
        inst->stagedBytes -= used;
    }
    consume_input(inst, fetch(inst->inPtr, inst->inRemaining, inst, n, sink));
}

}  // namespace zu::frame_fill
