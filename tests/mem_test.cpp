// Memory services: the default table, allocation helpers, aligned blocks, byte functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "support/test_support.h"

using zutest::CountingTable;

// Checks the table pointer by pointer, then calls the functions directly, so a wrong assignment
// and a wrong implementation fail on different lines.
TEST(DefaultTable, FillsSevenSlotsAndBehavesLikeTheCLibrary) {
    EXPECT_EQ(cmnMemFillPointer(0x0AAA0000), RESAMPLE_OK);
    EXPECT_EQ(g_memOP.Alloc, &cmnMemAlloc);
    EXPECT_EQ(g_memOP.Free, &cmnMemFree);
    EXPECT_EQ(g_memOP.Set, &cmnMemSet);
    EXPECT_EQ(g_memOP.Copy, &cmnMemCopy);
    EXPECT_EQ(g_memOP.Check, &cmnMemCheck);
    EXPECT_EQ(g_memOP.Compare, &cmnMemCompare);
    EXPECT_EQ(g_memOP.Move, &cmnMemMove);

    EXPECT_EQ(cmnMemAlloc(0, nullptr), RESAMPLE_ERR_INVALID_ARG);
    MemInfo info{16, 0, nullptr, 0};
    ASSERT_EQ(cmnMemAlloc(MODULE_ID_RESAMPLE, &info), RESAMPLE_OK);
    ASSERT_NE(info.buffer, nullptr);
    // As with memset, only the low byte of the value counts: 0x1234 fills the block with 0x34.
    EXPECT_EQ(cmnMemSet(0, info.buffer, 0x1234, 16), RESAMPLE_OK);
    EXPECT_EQ(static_cast<uint8_t *>(info.buffer)[15], 0x34);
    // Fifteen letters and the terminating NUL make exactly the 16 bytes copied and compared below.
    const char text[] = "abcdefghijklmno";
    EXPECT_EQ(cmnMemCopy(0, info.buffer, text, 16), RESAMPLE_OK);
    EXPECT_EQ(cmnMemCompare(0, info.buffer, text, 16), 0);
    EXPECT_EQ(cmnMemCompare(0, "b", "a", 1), std::memcmp("b", "a", 1));
    // Source and destination overlap by 14 bytes, so this needs memmove semantics; the text slides
    // down one place and 'b' becomes the first byte.
    EXPECT_EQ(cmnMemMove(0, info.buffer, static_cast<char *>(info.buffer) + 1, 15), RESAMPLE_OK);
    EXPECT_EQ(static_cast<char *>(info.buffer)[0], 'b');
    EXPECT_EQ(cmnMemCheck(0, nullptr, 99), RESAMPLE_OK);
    EXPECT_EQ(cmnMemFree(0, info.buffer), RESAMPLE_OK);
}

TEST(DefaultTable, ParallelFillIsTheSameTable) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // A failed ASSERT returns from this lambda only, so it ends the work of one thread while
        // the others carry on.
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) {
                ResampleInstance *h = nullptr;
                ASSERT_EQ(zuResampleInit(&h, 0, nullptr), RESAMPLE_OK);
                ASSERT_EQ(zuResampleUninit(h), RESAMPLE_OK);
            }
        });
    }
    // Every thread is joined before the table is read, so the two checks below cannot race with
    // the workers.
    for (auto &t : threads) t.join();
    EXPECT_EQ(g_memOP.Alloc, &cmnMemAlloc);
    EXPECT_EQ(g_memOP.Free, &cmnMemFree);
}

TEST(Alloc, PresetsBufferAndPassesModuleId) {
    CountingTable t;
    void *p = zuauMalloc(t.table(), 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zuauFree(t.table(), p), 0);
    // The count starts at this call: one allocation has already succeeded, and the next one is
    // expected to fail.
    t.fail_at(1);
    EXPECT_EQ(zuauMalloc(t.table(), 10), nullptr);  // an Alloc that leaves buffer alone fails
    EXPECT_FALSE(t.bad_free());
}

TEST(Alloc, CallocClearsOnlyOnSuccess) {
    CountingTable t;
    // 33 is not a multiple of a word size, so a clear that works in whole words and forgets the
    // tail would leave the last byte dirty.
    auto *p = static_cast<uint8_t *>(zuauCalloc(t.table(), 33));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(p[i], 0) << i;
    zuauFree(t.table(), p);
    t.fail_at(1);
    EXPECT_EQ(zuauCalloc(t.table(), 33), nullptr);
    EXPECT_EQ(t.live(), 0);
}

// The result is the logarithm rounded down, so 255 gives 7 and 256 gives 8. Zero has no logarithm
// and is defined to give 0.
TEST(Log2, Values) {
    struct Case { uint32_t x; int32_t want; };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {255, 7}, {256, 8},
                          {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
    for (const auto &c : cases) EXPECT_EQ(LOG2(c.x), c.want) << c.x;
}

// A table whose Alloc hands out a block at a chosen offset from a 256-aligned base, to
// test the aligned allocator's arithmetic at known addresses.
namespace {
// With the base on a multiple of 256, the offset alone fixes the address modulo every alignment
// tested, which makes the results exact.
alignas(256) uint8_t g_arena[4096];
uintptr_t g_offset = 0;
int g_alloc_calls = 0, g_free_calls = 0;
void *g_last_freed = nullptr;
// Ignores the requested size and hands out the same address until g_offset changes, so a test
// should hold one block at a time.
uint32_t ArenaAlloc(uint32_t, MemInfo *info) {
    ++g_alloc_calls;
    info->buffer = g_arena + g_offset;
    return 0;
}
// Releases nothing; it records the pointer so a test can see whether the original block address
// came back. The counter is not reset between tests.
uint32_t ArenaFree(uint32_t, void *block) {
    ++g_free_calls;
    g_last_freed = block;
    return 0;
}
MemOperator arena_table() {
    MemOperator t{};
    t.Alloc = &ArenaAlloc;
    t.Free = &ArenaFree;
    return t;
}
}  // namespace

// The expected addresses follow from adding the alignment to the block address and rounding down
// to the power of two. Offset 4 with alignment 16 gives 20, rounded down to 16. Offset 1 with
// alignment 255 gives 256, already a multiple of 128, although 128 itself would have been nearer.
TEST(Aligned, DistanceByteAndAddresses) {
    MemOperator t = arena_table();
    struct Case { uintptr_t offset; int32_t alignment; uintptr_t want_offset; uint8_t want_dist; };
    const Case cases[] = {
        {0, 16, 16, 16},   // block on a multiple of 16: the next multiple, 16 above
        {4, 16, 16, 12},   // 4 above a multiple of 16: 12 further
        {0, 4, 4, 4},
        {255, 128, 256, 1},
        {1, 255, 256, 255},  // not a power of two: aligned to 128
    };
    for (const auto &c : cases) {
        g_offset = c.offset;
        auto *a = static_cast<uint8_t *>(zuMallocAligned(&t, 8, c.alignment));
        ASSERT_EQ(a, g_arena + c.want_offset) << c.offset << " " << c.alignment;
        // The byte just below the aligned address holds the distance back to the block. Freeing
        // subtracts it: 16 - 12 leads back to offset 4.
        EXPECT_EQ(a[-1], c.want_dist);
        zuFreeAligned(&t, a);
        EXPECT_EQ(g_last_freed, g_arena + c.offset);
    }
}

TEST(Aligned, NonPowerOfTwoAlignsToLowerPower) {
    CountingTable t;
    for (int i = 0; i < 16; ++i) {
        auto *a = static_cast<uint8_t *>(zuMallocAligned(t.table(), 10, 6));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4, 0u);
        EXPECT_GE(a[-1], 1);
        // The distance can reach the full alignment: a block 2 above a multiple of 4 gives 2 + 6 =
        // 8, which is 6 further on.
        EXPECT_LE(a[-1], 6);
        zuFreeAligned(t.table(), a);
    }
    EXPECT_EQ(t.live(), 0);
    EXPECT_FALSE(t.bad_free());
}

TEST(Aligned, RejectedAlignmentsReleaseTheBlock) {
    // The block is allocated before the alignment is refused, so each refusal must also free it.
    // An alignment of 256 could need a distance of 256, which does not fit in one byte.
    for (int32_t alignment : {3, 0, -8, 256, 4096}) {
        CountingTable t;
        EXPECT_EQ(zuMallocAligned(t.table(), 10, alignment), nullptr) << alignment;
        EXPECT_EQ(t.allocs(), 1);
        EXPECT_EQ(t.frees(), 1);
        EXPECT_EQ(t.live(), 0);
    }
    CountingTable t;
    t.fail_at(1);
    EXPECT_EQ(zucallocAligned(t.table(), 10, 16), nullptr);
    // Here the allocation itself failed, so there is no block to give back.
    EXPECT_EQ(t.frees(), 0);
}

TEST(Aligned, CallocClearsExactlySizeBytes) {
    MemOperator t = arena_table();
    g_offset = 0;
    // The 0xEE pattern shows stray writes: a[20] lies just past the cleared bytes and a[-2] just
    // below the distance byte, and both must keep it.
    std::memset(g_arena, 0xEE, sizeof g_arena);
    auto *a = static_cast<uint8_t *>(zucallocAligned(&t, 20, 32));
    ASSERT_EQ(a, g_arena + 32);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a[i], 0);
    EXPECT_EQ(a[20], 0xEE);
    EXPECT_EQ(a[-2], 0xEE);
    // The counter runs on across tests, so only its change is meaningful.
    const int frees = g_free_calls;
    zuFreeAligned(&t, nullptr);
    EXPECT_EQ(g_free_calls, frees);
}

TEST(Bytes, SameAsTheCLibraryAtEveryAlignmentAndSize) {
    std::vector<uint8_t> src(256), a(256), b(256);
    // Since 7 is odd, the 256 bytes are all different, and a byte copied from the wrong place
    // cannot go unnoticed.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 3);
    for (std::size_t dst_off = 0; dst_off < 8; ++dst_off) {
        for (std::size_t src_off = 0; src_off < 8; ++src_off) {
            for (uint32_t size = 0; size <= 64; ++size) {
                std::fill(a.begin(), a.end(), 0x55);
                std::fill(b.begin(), b.end(), 0x55);
                EXPECT_EQ(zuMemcpy(a.data() + dst_off, src.data() + src_off, size), a.data() + dst_off);
                std::memcpy(b.data() + dst_off, src.data() + src_off, size);
                // Comparing the whole buffers also catches writes before the destination or after
                // its end.
                ASSERT_EQ(a, b) << "copy dst+" << dst_off << " src+" << src_off << " size " << size;
            }
        }
        for (uint32_t size = 0; size <= 64; ++size) {
            std::fill(a.begin(), a.end(), 0x55);
            std::fill(b.begin(), b.end(), 0x55);
            EXPECT_EQ(zuMemset(a.data() + dst_off, 0x1234, size), a.data() + dst_off);
            std::memset(b.data() + dst_off, 0x34, size);
            ASSERT_EQ(a, b) << "set dst+" << dst_off << " size " << size;
        }
    }
    EXPECT_EQ(zuMemset(nullptr, 1, 10), nullptr);
}
