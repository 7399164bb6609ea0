/*
 * Drives the resampler through its function table while recording how it uses memory and output
 * buffers. A Converter is initialised and configured, then passed to stream() or
 * expect_refused_output(), which offer it buffers with a patterned guard behind the usable room.
 * CountingTable can supply the memory callbacks; these are static and find their object through
 * tl_current, so the table must be built on the thread that makes the calls and must outlive any
 * instance still using it.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "pipeline/ladder.h"

#include <algorithm>
#include <cstdlib>

namespace zutest {

// The table's functions are plain C functions with no user pointer; they find their
// CountingTable through a per-thread pointer, so one table is live at a time per thread.
thread_local CountingTable *tl_current = nullptr;

CountingTable::CountingTable() {
    table_.Alloc = &CountingTable::Alloc;
    table_.Free = &CountingTable::Free;
    table_.Set = &CountingTable::Other;
    table_.Copy = &CountingTable::OtherCopy;
    table_.Check = &CountingTable::OtherCheck;
    table_.Compare = &CountingTable::OtherCompare;
    table_.Move = &CountingTable::OtherCopy;
    tl_current = this;
}

CountingTable::~CountingTable() {
    // blocks_ holds just what Free has not taken back, so blocks a test left live are released
    // here without a double free.
    for (void *b : blocks_) std::free(b);
    // A table built later on this thread may have taken over the pointer; it must stay registered
    // when this one goes.
    if (tl_current == this) tl_current = nullptr;
}

uint32_t CountingTable::Alloc(uint32_t id, MemInfo *info) {
    CountingTable *t = tl_current;
    ++t->allocs_;
    // A wrong module id or a null info also raises bad_free_, so that flag reports misuse of Alloc
    // as well as of Free.
    if (id != MODULE_ID_RESAMPLE || info == nullptr) {
        t->bad_free_ = true;
        return RESAMPLE_ERR_INVALID_ARG;
    }
    // allocs_ already includes this call: after three calls fail_at(2) stores 5, and the fifth
    // call fails. The status is still OK, so the caller can see the failure only in the buffer
    // pointer.
    if (t->fail_all_ || t->allocs_ == t->fail_at_) {
        return RESAMPLE_OK;  // leaves buffer as the library preset it
    }
    // malloc(0) may return null, which would look like a failed allocation, so an empty request
    // gets one byte.
    void *b = std::malloc(info->size == 0 ? 1 : info->size);
    // Fill with a pattern so that code relying on cleared memory without clearing it shows.
    std::memset(b, 0xCD, info->size);
    info->buffer = b;
    t->blocks_.push_back(b);
    // Unlike blocks_, allocated_ and sizes_ are never shortened; the same index in both describes
    // the same block.
    t->allocated_.push_back(b);
    t->sizes_.push_back(info->size);
    ++t->handed_out_;
    return RESAMPLE_OK;
}

uint32_t CountingTable::Free(uint32_t id, void *block) {
    CountingTable *t = tl_current;
    ++t->frees_;
    // The search covers live blocks only, so a second free, a foreign pointer or null is flagged
    // and never reaches std::free.
    auto it = std::find(t->blocks_.begin(), t->blocks_.end(), block);
    if (id != MODULE_ID_RESAMPLE || it == t->blocks_.end()) {
        t->bad_free_ = true;
        return RESAMPLE_OK;
    }
    t->blocks_.erase(it);
    t->freed_.push_back(block);
    std::free(block);
    return RESAMPLE_OK;
}

// This and the three stubs below only count the call: nothing is set, copied or checked, and a
// comparison always reports equal.
uint32_t CountingTable::Other(uint32_t, void *, int32_t, uint32_t) {
    ++tl_current->other_calls_;
    return RESAMPLE_OK;
}
uint32_t CountingTable::OtherCopy(uint32_t, void *, const void *, uint32_t) {
    ++tl_current->other_calls_;
    return RESAMPLE_OK;
}
uint32_t CountingTable::OtherCheck(uint32_t, void *, uint32_t) {
    ++tl_current->other_calls_;
    return RESAMPLE_OK;
}
int32_t CountingTable::OtherCompare(uint32_t, const void *, const void *, uint32_t) {
    ++tl_current->other_calls_;
    return 0;
}

std::vector<uint8_t> random_pcm(std::size_t samples, int width, uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    // Independent uniform bytes make every code of the width equally likely.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(samples * static_cast<std::size_t>(width));
    for (auto &b : out) b = static_cast<uint8_t>(rng());
    return out;
}

Instance::Instance() {
    zuGetResampleAPI(&api);
    api.Init(&h, 0, nullptr);
}

Instance::~Instance() { api.Uninit(h); }

Converter::Converter(const Settings &s, MemOperator *table) {
    zuGetResampleAPI(&api);
    InitUserData user{0, table};
    init_result = api.Init(&handle, 0, table ? &user : nullptr);
    // After a failed Init no parameter is set, and the test reads the code from init_result.
    if (init_result != RESAMPLE_OK) return;
    set(PARAM_IN_SAMPLE_RATE, s.inRate);
    set(PARAM_OUT_SAMPLE_RATE, s.outRate);
    set(PARAM_IN_CHANNELS, s.inChannels);
    set(PARAM_OUT_CHANNELS, s.outChannels);
    set(PARAM_QUALITY, s.quality);
    set(PARAM_IN_SAMPLE_BYTES, s.sampleBytes);
    set(PARAM_CHANNEL_SELECT, static_cast<int32_t>(s.selectMask));
}

Converter::~Converter() {
    if (handle != nullptr) api.Uninit(handle);
}

uint32_t Converter::set(int32_t id, int32_t value) { return api.SetParam(handle, id, &value); }

void expect_refused_output(Converter &c, std::size_t room, uint32_t code) {
    GuardedOutput out(room);
    CodecBuffer ob = out.buffer();
    // Four distinct values, so that a write to any field, or a swap of two, shows in the checks
    // below.
    OutputInfo info{1, 2, 3, 4};
    EXPECT_EQ(c.api.GetOutputData(c.handle, &ob, &info), code);
    EXPECT_EQ(ob.length, room);
    EXPECT_EQ(info.sampleRate, 1);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleBits, 3);
    EXPECT_EQ(info.length, 4);
    EXPECT_TRUE(std::all_of(out.data(), out.data() + room + GuardedOutput::kGuard,
                            [](uint8_t b) { return b == GuardedOutput::kPattern; }))
        << "a refused call wrote into the buffer";
}

StreamResult stream(Converter &c, const std::vector<uint8_t> &input,
                    const std::vector<std::size_t> &chunks, std::size_t room) {
    StreamResult r;
    std::size_t pos = 0, k = 0;
    while (pos < input.size()) {
        // With 10 bytes of input and chunks {3, 5} the pieces are 3, 5 and 2: the list starts over
        // and the last piece is cut to what is left.
        std::size_t n = chunks.empty() || chunks[0] == 0 ? input.size() : chunks[k++ % chunks.size()];
        n = std::min(n, input.size() - pos);
        CodecBuffer in{const_cast<uint8_t *>(input.data() + pos), static_cast<uint32_t>(n)};
        c.api.SetInputData(c.handle, &in);
        pos += n;
        for (;;) {
            // A fresh buffer for each call keeps an overrun or leftover bytes of one call from
            // affecting the check of the next.
            GuardedOutput out(room);
            CodecBuffer ob = out.buffer();
            OutputInfo info{};
            const uint32_t rc = c.api.GetOutputData(c.handle, &ob, &info);
            r.codes.push_back(rc);
            r.guard_ok = r.guard_ok && out.guard_intact();
            if (rc == RESAMPLE_OK) {
                // On success ob.length no longer means the room offered but the bytes produced,
                // and only those are kept.
                r.output.insert(r.output.end(), out.data(), out.data() + ob.length);
                r.frame_bytes.push_back(ob.length);
            } else if (rc == RESAMPLE_ERR_NEED_MORE_INPUT || rc == RESAMPLE_ERR_INVALID_ARG) {
                break;  // asks for input, or consumed nothing: go on with the next chunk
            }
        }
    }
    return r;
}

// Both values come from the library's own ladder functions, so the tests follow its choice of
// rates.
Raised raised(int32_t rate) { return {zu::ladder::raised_rate(rate), zu::ladder::doublings(rate)}; }

}  // namespace zutest
