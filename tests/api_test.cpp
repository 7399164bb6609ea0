// Entry table, instance creation and destruction, parameters, flush.
#include <gtest/gtest.h>

#include "support/test_support.h"

using zutest::CountingTable;

#include <algorithm>
#include <climits>
#include <vector>

// Checks the C entry points on instances whose fields the tests read and write directly. An
// instance comes from zuResampleInit, is changed through zuResampleSetParam or by poking its
// fields, and goes back through zuResampleUninit at the end of the test. Tests about memory pass a
// CountingTable as the host allocator and compare the blocks it handed out with the blocks it got
// back, in order. Others use the library's own table, g_memOP. No audio is converted here: the
// data calls appear only in the entry table and with a null handle.
TEST(EntryTable, NullAndSlots) {
    EXPECT_EQ(zuGetResampleAPI(nullptr), RESAMPLE_ERR_INVALID_ARG);
    ResampleApi api{};
    ASSERT_EQ(zuGetResampleAPI(&api), RESAMPLE_OK);
    EXPECT_EQ(api.Init, &zuResampleInit);
    EXPECT_EQ(api.SetInputData, &zuResampleSetInputData);
    EXPECT_EQ(api.GetOutputData, &zuResampleGetOutputData);
    EXPECT_EQ(api.SetParam, &zuResampleSetParam);
    EXPECT_EQ(api.GetParam, &zuResampleGetParam);
    EXPECT_EQ(api.Uninit, &zuResampleUninit);
}

namespace {

// With no table, Init gets a null user-data pointer and falls back to g_memOP. A failed Init is
// recorded by EXPECT, since ASSERT cannot be used in a function that returns a value, and the
// caller then gets the null handle. The caller must release the instance with zuResampleUninit.
ResampleInstance *make(MemOperator *table = nullptr) {
    ResampleInstance *h = nullptr;
    InitUserData user{0, table};
    EXPECT_EQ(zuResampleInit(&h, 0, table ? &user : nullptr), RESAMPLE_OK);
    return h;
}

// Passes the address of its own copy, because SetParam takes a pointer to the value. The returned
// status does not tell whether the value was taken: ignored values also give RESAMPLE_OK.
uint32_t set(ResampleInstance *h, int32_t id, int32_t value) {
    return zuResampleSetParam(h, id, &value);
}

}  // namespace

TEST(Init, DefaultsOfAFreshInstance) {
    ResampleInstance *h = make();
    EXPECT_EQ(h->inRate, 48000);
    EXPECT_EQ(h->outRate, 8000);
    EXPECT_EQ(h->inChannels, 1);
    EXPECT_EQ(h->outChannels, 2);
    EXPECT_EQ(h->quality, 1);
    EXPECT_EQ(h->selectMask, 0xFFFFu);
    EXPECT_EQ(h->frameLength, 512);
    // The two ratios carry 20 fraction bits: 8000 / 48000 * 2^20 = 174762.67, cut to 174762, and
    // 48000 / 8000 * 2^20 = 6 * 0x100000 = 0x600000.
    EXPECT_EQ(h->outPerIn, 174762);
    EXPECT_EQ(h->inPerOut, 0x600000);
    EXPECT_EQ(h->sampleBytes, 0);
    EXPECT_EQ(h->configured, 0);
    EXPECT_EQ(h->phase, 0);
    EXPECT_EQ(h->filter->length, 0);
    EXPECT_EQ(h->filter->histCount, 0);
    for (auto &stage : h->halfband)
        for (HalfbandState *s : stage)
            for (int32_t w : s->w) EXPECT_EQ(w, 0);
    EXPECT_EQ(h->memOp, &g_memOP);
    zuResampleUninit(h);
}

TEST(Init, NullHandlePointerAllocatesNothing) {
    CountingTable t;
    InitUserData user = t.user();
    EXPECT_EQ(zuResampleInit(nullptr, 0, &user), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(t.allocs(), 0);
}

// In these rows the host table is used when it is given and the low four bits of the flag are
// zero: 0 and 0x10 select it, 1 and 0xF do not. User data holding a null table falls back to
// g_memOP, just as null user data does.
TEST(Init, ChoiceOfMemoryTable) {
    struct Case { uint32_t flag; bool host_table; bool want_host; };
    const Case cases[] = {{0, true, true}, {0x10, true, true}, {1, true, false},
                          {0xF, true, false}, {0, false, false}};
    for (const auto &c : cases) {
        CountingTable t;
        InitUserData user{c.flag, c.host_table ? t.table() : nullptr};
        ResampleInstance *h = nullptr;
        ASSERT_EQ(zuResampleInit(&h, 0, &user), RESAMPLE_OK);
        EXPECT_EQ(h->memOp == t.table(), c.want_host) << c.flag;
        // 29 blocks are one record, 24 half-band states, the work buffer, two FIR buffers and the
        // FIR record. A host table that was passed but not chosen must see no call.
        EXPECT_EQ(t.allocs(), c.want_host ? 29 : 0) << c.flag;
        zuResampleUninit(h);
        EXPECT_EQ(t.live(), 0);
        EXPECT_EQ(t.other_calls(), 0);
    }
    ResampleInstance *h = nullptr;
    ASSERT_EQ(zuResampleInit(&h, 0, nullptr), RESAMPLE_OK);
    EXPECT_EQ(h->memOp, &g_memOP);
    zuResampleUninit(h);
}

// Blocks in allocation order: record, 24 half-band states (channel-major), work, FIR
// coefficients, FIR history, FIR record.
TEST(Init, AllocationSizesAndOrder) {
    CountingTable t;
    ResampleInstance *h = make(t.table());
    // Fatal on a mismatch, because the lines below index up to block 28.
    ASSERT_EQ(t.sizes().size(), 29u);
    EXPECT_EQ(t.sizes()[0], sizeof(ResampleInstance));
    for (int i = 1; i <= 24; ++i) EXPECT_EQ(t.sizes()[i], sizeof(HalfbandState));
    EXPECT_EQ(t.sizes()[25], 131072u);
    EXPECT_EQ(t.sizes()[26], 128u * 4);
    EXPECT_EQ(t.sizes()[27], 1024u * 2);
    EXPECT_EQ(t.sizes()[28], sizeof(FirFilter));
    // The first index is the stage and runs fastest, three per channel, so state [s][c] is block 1
    // + 3 * c + s: [2][0] is block 3 and [0][1] is block 4.
    EXPECT_EQ(static_cast<void *>(h->halfband[0][0]), t.allocated()[1]);
    EXPECT_EQ(static_cast<void *>(h->halfband[2][0]), t.allocated()[3]);
    EXPECT_EQ(static_cast<void *>(h->halfband[0][1]), t.allocated()[4]);
    // Every block comes cleared although this table hands out patterned memory.
    EXPECT_EQ(h->filter->coeffs[127], 0);
    EXPECT_EQ(h->filter->histBuf[1023], 0);
    EXPECT_EQ(h->work[32767], 0);

    zuResampleUninit(h);
    // Released: half-band states in allocation order, work, FIR buffers, FIR record, record.
    std::vector<void *> want(t.allocated().begin() + 1, t.allocated().end());
    // The record holds the pointers to the other blocks, so it has to be released after them.
    want.push_back(t.allocated()[0]);
    EXPECT_EQ(t.freed(), want);
    EXPECT_FALSE(t.bad_free());
}

// Runs Init once for each of its 29 allocations with that one failing, so each partly built state
// is unwound once. A new allocation in Init means raising the bound here and the counts in the
// tests above.
TEST(Init, FailingTheNthAllocationReleasesEverything) {
    for (int n = 1; n <= 29; ++n) {
        CountingTable t;
        t.fail_at(n);
        // A recognisable value that is never dereferenced; it shows that a failed Init leaves the
        // caller's handle as it was.
        ResampleInstance *sentinel = reinterpret_cast<ResampleInstance *>(0x1234);
        ResampleInstance *h = sentinel;
        InitUserData user = t.user();
        EXPECT_EQ(zuResampleInit(&h, 0, &user), RESAMPLE_ERR_OUT_OF_MEMORY) << n;
        EXPECT_EQ(h, sentinel) << n;
        // The failed request is counted too, so a total of n means that Init asked for nothing
        // more after it.
        EXPECT_EQ(t.allocs(), n);
        EXPECT_EQ(t.frees(), t.handed_out()) << n;
        EXPECT_EQ(t.live(), 0) << n;
        EXPECT_FALSE(t.bad_free()) << n;
        // Order: everything in allocation order, the record last.
        if (n > 1) {
            std::vector<void *> want(t.allocated().begin() + 1, t.allocated().end());
            want.push_back(t.allocated()[0]);
            EXPECT_EQ(t.freed(), want) << n;
        }
    }
}

// The parameter calls and Uninit report a null handle as RESAMPLE_ERR_NO_INSTANCE, the two data
// calls as RESAMPLE_ERR_INVALID_ARG. Callers can see the difference, so both codes have to stay.
TEST(Handles, NullHandleResults) {
    int32_t v = 1;
    CodecBuffer buf{nullptr, 0};
    EXPECT_EQ(zuResampleSetParam(nullptr, PARAM_QUALITY, &v), RESAMPLE_ERR_NO_INSTANCE);
    // Everything is wrong in this call, which fixes the order of the checks: handle first. The
    // calls on a live handle below show the null value pointer being reported before the unknown
    // id.
    EXPECT_EQ(zuResampleSetParam(nullptr, 0x1234, nullptr), RESAMPLE_ERR_NO_INSTANCE);
    EXPECT_EQ(zuResampleGetParam(nullptr, PARAM_QUALITY, &v), RESAMPLE_ERR_NO_INSTANCE);
    EXPECT_EQ(zuResampleUninit(nullptr), RESAMPLE_ERR_NO_INSTANCE);
    EXPECT_EQ(zuResampleSetInputData(nullptr, &buf), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(zuResampleGetOutputData(nullptr, &buf, nullptr), RESAMPLE_ERR_INVALID_ARG);

    ResampleInstance *h = make();
    EXPECT_EQ(zuResampleSetParam(h, 0x1234, nullptr), RESAMPLE_ERR_INVALID_ARG);
    EXPECT_EQ(zuResampleSetParam(h, 0x1234, &v), RESAMPLE_ERR_WRONG_PARAM_ID);
    v = 0x55;
    EXPECT_EQ(zuResampleGetParam(h, PARAM_QUALITY, &v), RESAMPLE_OK);
    EXPECT_EQ(v, 0x55);  // reports no value
    zuResampleUninit(h);
}

// Each row: parameter, value, then the fields it must leave (or -1 for "unchanged from
// the fresh instance") and whether configured is cleared.
TEST(Params, AcceptedAndIgnoredValues) {
    struct Case {
        int32_t id, value;
        int32_t inRate, outRate, quality, inChannels, outChannels, frameLength;
        bool clears;
    };
    // The frame length depends on which parameter sets the channels: PARAM_IN_CHANNELS with 2 or 8
    // takes it from 512 to 256, while PARAM_CHANNELS with 2 or 7 sets both counts and leaves 512.
    // Input accepts 8 channels but output stops at 7, so PARAM_CHANNELS 8 changes neither count.
    const Case cases[] = {
        {PARAM_IN_SAMPLE_RATE, 44000, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_IN_SAMPLE_RATE, 44100, 44100, 8000, 1, 1, 2, 512, true},
        {PARAM_OUT_SAMPLE_RATE, 192000, 48000, 192000, 1, 1, 2, 512, true},
        {PARAM_OUT_SAMPLE_RATE, 0, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_QUALITY, 5, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_QUALITY, 3, 48000, 8000, 3, 1, 2, 512, true},
        {PARAM_QUALITY, 4, 48000, 8000, 4, 1, 2, 512, true},
        {PARAM_QUALITY, -1, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_QUALITY, 2, 48000, 8000, 2, 1, 2, 512, true},
        {PARAM_QUALITY, 0, 48000, 8000, 0, 1, 2, 512, true},
        {PARAM_IN_CHANNELS, 8, 48000, 8000, 1, 8, 2, 256, false},
        {PARAM_IN_CHANNELS, 2, 48000, 8000, 1, 2, 2, 256, false},
        {PARAM_IN_CHANNELS, 0, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_IN_CHANNELS, 9, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_IN_CHANNELS, -1, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_OUT_CHANNELS, 8, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_OUT_CHANNELS, 7, 48000, 8000, 1, 1, 7, 512, false},
        {PARAM_OUT_CHANNELS, 0, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_CHANNELS, 2, 48000, 8000, 1, 2, 2, 512, false},
        {PARAM_CHANNELS, 7, 48000, 8000, 1, 7, 7, 512, false},
        {PARAM_CHANNELS, 8, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_CONTINUOUS_TIMING, 1, 48000, 8000, 1, 1, 2, 512, true},
        {PARAM_CONTINUOUS_TIMING, 0, 48000, 8000, 1, 1, 2, 512, true},
        {PARAM_CONTINUOUS_TIMING, 2, 48000, 8000, 1, 1, 2, 512, false},
        {PARAM_CONTINUOUS_TIMING, -1, 48000, 8000, 1, 1, 2, 512, false},
    };
    for (const auto &c : cases) {
        ResampleInstance *h = make();
        // A fresh instance has 0 here, so without this a parameter that clears the flag would look
        // like one that leaves it.
        h->configured = 1;
        EXPECT_EQ(set(h, c.id, c.value), RESAMPLE_OK);
        SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " = " << c.value);
        EXPECT_EQ(h->inRate, c.inRate);
        EXPECT_EQ(h->outRate, c.outRate);
        EXPECT_EQ(h->quality, c.quality);
        EXPECT_EQ(h->inChannels, c.inChannels);
        EXPECT_EQ(h->outChannels, c.outChannels);
        EXPECT_EQ(h->frameLength, c.frameLength);
        EXPECT_EQ(h->configured, c.clears ? 0 : 1);
        zuResampleUninit(h);
    }
}


// The specified rate parameters take the table's rates and nothing else: every rate up to
// beyond the largest, and values far outside, against the table itself.
TEST(Params, TableRatesAndNoOthers) {
    ResampleInstance *h = make();
    const auto in_table = [](int32_t rate) {
        return std::find(std::begin(sampRateTab), std::end(sampRateTab), rate) != std::end(sampRateTab);
    };
    std::vector<int32_t> rates = {INT32_MIN, INT32_MIN + 1, -192000, -44100, -1, INT32_MAX};
    for (int32_t r = 0; r <= 200000; ++r) rates.push_back(r);
    // These share their low 28 bits with a table rate, so a lookup that dropped the high bits
    // would wrongly accept them.
    for (const int32_t r : sampRateTab) rates.push_back(r + (1 << 28));
    constexpr int32_t kUnset = INT32_MIN + 7;  // a value the loop never sets
    for (const int32_t rate : rates) {
        // Reset before each rate; otherwise a value kept from an earlier pass could be taken for
        // one just stored.
        h->inRate = kUnset;
        h->outRate = kUnset;
        ASSERT_EQ(set(h, PARAM_IN_SAMPLE_RATE, rate), RESAMPLE_OK);
        ASSERT_EQ(set(h, PARAM_OUT_SAMPLE_RATE, rate), RESAMPLE_OK);
        // Holds in both directions: a table rate must be stored, and another rate must leave
        // kUnset in place.
        ASSERT_EQ(h->inRate == rate, in_table(rate)) << rate;
        ASSERT_EQ(h->outRate == rate, in_table(rate)) << rate;
    }
    zuResampleUninit(h);
}
TEST(Params, SelectMaskAndWidthTakenUnchanged) {
    ResampleInstance *h = make();
    h->configured = 1;
    // The mask has its top bit set and travels as a negative int32_t; all 32 bits must arrive. The
    // width is stored without a range check, 7 included, and neither parameter clears configured.
    EXPECT_EQ(set(h, PARAM_CHANNEL_SELECT, static_cast<int32_t>(0xDEADBEEFu)), RESAMPLE_OK);
    EXPECT_EQ(h->selectMask, 0xDEADBEEFu);
    EXPECT_EQ(set(h, PARAM_IN_SAMPLE_BYTES, 3), RESAMPLE_OK);
    EXPECT_EQ(h->sampleBytes, 3);
    EXPECT_EQ(set(h, PARAM_IN_SAMPLE_BYTES, 7), RESAMPLE_OK);
    EXPECT_EQ(h->sampleBytes, 7);
    EXPECT_EQ(h->configured, 1);
    zuResampleUninit(h);
}

TEST(Flush, ResetsTheConverterOnly) {
    ResampleInstance *h = make();
    set(h, PARAM_CHANNELS, 2);
    h->filter->length = 31;
    h->filter->histCount = 40;
    // Sample i holds i + 1, so none starts at zero and the first one past the 40 held samples is
    // 41.
    for (int i = 0; i < 50; ++i) h->filter->histBuf[i] = static_cast<int16_t>(i + 1);
    h->filterPos = -7;
    h->phase = 339;
    for (int32_t &w : h->history) w = 77;
    h->stagedBytes = 5;
    h->halfband[1][1]->w[3] = 9;
    h->configured = 1;

    // Zero requests no flush, so the phase set above stays.
    EXPECT_EQ(set(h, PARAM_FLUSH, 0), RESAMPLE_OK);
    EXPECT_EQ(h->phase, 339);

    EXPECT_EQ(set(h, PARAM_FLUSH, 1), RESAMPLE_OK);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(h->filter->histBuf[i], 0) << i;
    EXPECT_EQ(h->filter->histBuf[40], 41);  // only the held samples are cleared
    // A filter of length 31 restarts with 15 frames of silence, and 15 * 2 channels = 30 samples.
    // The count shrinks from 40 although all 40 old samples were cleared.
    EXPECT_EQ(h->filter->histCount, 30);    // 15 zero frames on two channels
    EXPECT_EQ(h->filterPos, 0);
    EXPECT_EQ(h->phase, 1024);
    for (int32_t w : h->history) EXPECT_EQ(w, 0);
    // Staged input bytes, half-band state and the configured flag lie outside what a flush resets.
    EXPECT_EQ(h->stagedBytes, 5);
    EXPECT_EQ(h->halfband[1][1]->w[3], 9);
    EXPECT_EQ(h->configured, 1);
    zuResampleUninit(h);
}

// A down-sampling block can leave less than half a filter of history (its next output
// lies past its end); the flush still gives half a filter of silence.
TEST(Flush, ClearsEverySampleOfTheRestartedHistory) {
    ResampleInstance *h = make();
    set(h, PARAM_CHANNELS, 2);
    h->filter->length = 31;
    h->filter->histCount = 20;  // ten frames of the fifteen a restart declares
    for (int i = 0; i < 64; ++i) h->filter->histBuf[i] = 1000;
    EXPECT_EQ(set(h, PARAM_FLUSH, 1), RESAMPLE_OK);
    EXPECT_EQ(h->filter->histCount, 30);
    // Clearing just the 20 samples held before would leave 1000 in samples 20 to 29, which the new
    // count of 30 declares as history.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(h->filter->histBuf[i], 0) << i;
    zuResampleUninit(h);
}

// With a filter length of 0 there is no half filter to declare, so the history stays empty. A
// negative value flushes as well: the phase moves from its initial 0 to 1024.
TEST(Flush, NeverConfiguredGivesEmptyHistory) {
    ResampleInstance *h = make();
    EXPECT_EQ(set(h, PARAM_FLUSH, -5), RESAMPLE_OK);
    EXPECT_EQ(h->filter->histCount, 0);
    EXPECT_EQ(h->phase, 1024);
    zuResampleUninit(h);
}
