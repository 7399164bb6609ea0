// Layout of the records that cross the library boundary. Hosts built against an older
// header must keep working, so every field keeps its place; the expected offsets are
// written out for 4-byte pointers (32-bit ARM, the main target) and for 8-byte pointers.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "zuResample/zuResample.h"

namespace {

// A measured offset beside the two expected ones; expect_layout compares it with the one that fits
// this build's pointer width.
struct Field {
    const char *name;
    std::size_t offset, want32, want64;
};

// The name and the offset come from the same token, so a failure names the field that was
// measured, and a renamed field stops the build instead of going unchecked.
#define ZU_FIELD(type, field, off32, off64) {#field, offsetof(type, field), off32, off64}

constexpr bool kPointer32 = sizeof(void *) == 4;

// Any width other than 4 takes the 64-bit column, so TargetPointerWidth checks separately that the
// width is 4 or 8.
std::size_t want(std::size_t w32, std::size_t w64) { return kPointer32 ? w32 : w64; }

struct Record {
    const char *name;
    // The size is kept beside the offsets because growth after the last listed field moves no
    // offset.
    std::size_t size, want32, want64;
    std::vector<Field> fields;
};

// Every record except the instance is allocated by the host, so its size is fixed too.
const std::vector<Record> &records() {
    // List the fields in declaration order, since expect_layout compares neighbours. A pointer
    // shifts what follows it: MemInfo's buffer is at 8 in both columns, but reserved is at 12
    // after a 4-byte pointer and at 16 after an 8-byte one.
    static const std::vector<Record> r = {
        {"CodecBuffer", sizeof(CodecBuffer), 8, 16,
         {ZU_FIELD(CodecBuffer, buffer, 0, 0), ZU_FIELD(CodecBuffer, length, 4, 8)}},
        {"OutputInfo", sizeof(OutputInfo), 16, 16,
         {ZU_FIELD(OutputInfo, sampleRate, 0, 0), ZU_FIELD(OutputInfo, channels, 4, 4),
          ZU_FIELD(OutputInfo, sampleBits, 8, 8), ZU_FIELD(OutputInfo, length, 12, 12)}},
        {"MemInfo", sizeof(MemInfo), 16, 24,
         {ZU_FIELD(MemInfo, size, 0, 0), ZU_FIELD(MemInfo, flag, 4, 4),
          ZU_FIELD(MemInfo, buffer, 8, 8), ZU_FIELD(MemInfo, reserved, 12, 16)}},
        {"InitUserData", sizeof(InitUserData), 8, 16,
         {ZU_FIELD(InitUserData, memFlag, 0, 0), ZU_FIELD(InitUserData, memOperator, 4, 8)}},
        {"FirFilter", sizeof(FirFilter), 16, 32,
         {ZU_FIELD(FirFilter, length, 0, 0), ZU_FIELD(FirFilter, coeffs, 4, 8),
          ZU_FIELD(FirFilter, histBuf, 8, 16), ZU_FIELD(FirFilter, histCount, 12, 24)}},
        {"HalfbandState", sizeof(HalfbandState), 32, 32, {ZU_FIELD(HalfbandState, w, 0, 0)}},
        {"MemOperator", sizeof(MemOperator), 28, 56,
         {ZU_FIELD(MemOperator, Alloc, 0, 0), ZU_FIELD(MemOperator, Free, 4, 8),
          ZU_FIELD(MemOperator, Set, 8, 16), ZU_FIELD(MemOperator, Copy, 12, 24),
          ZU_FIELD(MemOperator, Check, 16, 32), ZU_FIELD(MemOperator, Compare, 20, 40),
          ZU_FIELD(MemOperator, Move, 24, 48)}},
        {"ResampleApi", sizeof(ResampleApi), 24, 48,
         {ZU_FIELD(ResampleApi, Init, 0, 0), ZU_FIELD(ResampleApi, SetInputData, 4, 8),
          ZU_FIELD(ResampleApi, GetOutputData, 8, 16), ZU_FIELD(ResampleApi, SetParam, 12, 24),
          ZU_FIELD(ResampleApi, GetParam, 16, 32), ZU_FIELD(ResampleApi, Uninit, 20, 40)}},
    };
    return r;
}

// The instance's fields up to memOp have fixed places; later ones are the library's own.
const std::vector<Field> &instance_fields() {
    using RI = ResampleInstance;
    // The gap between the columns grows with each pointer and with padding: 4 after filter, 8
    // after mixMatrix, and 12 at inPtr, where stagedBytes ends at 16636 and 8-byte alignment moves
    // the pointer on to 16640.
    static const std::vector<Field> f = {
        ZU_FIELD(RI, filter, 0, 0),            ZU_FIELD(RI, quality, 4, 8),
        ZU_FIELD(RI, filterLength, 8, 12),     ZU_FIELD(RI, configured, 12, 16),
        ZU_FIELD(RI, history, 16, 20),         ZU_FIELD(RI, inRate, 112, 116),
        ZU_FIELD(RI, outRate, 116, 120),       ZU_FIELD(RI, outPerIn, 120, 124),
        ZU_FIELD(RI, inPerOut, 124, 128),      ZU_FIELD(RI, rateMode, 128, 132),
        ZU_FIELD(RI, filterPos, 132, 136),     ZU_FIELD(RI, phase, 136, 140),
        ZU_FIELD(RI, phaseTable, 140, 144),    ZU_FIELD(RI, upFactor, 204, 208),
        ZU_FIELD(RI, mixRows, 208, 212),       ZU_FIELD(RI, mixMatrix, 212, 216),
        ZU_FIELD(RI, mixMode, 216, 224),       ZU_FIELD(RI, inChannels, 220, 228),
        ZU_FIELD(RI, outChannels, 224, 232),   ZU_FIELD(RI, inMask, 228, 236),
        ZU_FIELD(RI, outMask, 232, 240),       ZU_FIELD(RI, selectMask, 236, 244),
        ZU_FIELD(RI, stage, 240, 248),         ZU_FIELD(RI, stagedBytes, 16624, 16632),
        ZU_FIELD(RI, inPtr, 16628, 16640),     ZU_FIELD(RI, inRemaining, 16632, 16648),
        ZU_FIELD(RI, work, 16636, 16656),      ZU_FIELD(RI, workCount, 16640, 16664),
        ZU_FIELD(RI, frameLength, 16644, 16668), ZU_FIELD(RI, sampleBytes, 16648, 16672),
        ZU_FIELD(RI, smoothBuf, 16652, 16680), ZU_FIELD(RI, smoothCap, 16656, 16688),
        ZU_FIELD(RI, halfband, 16660, 16696),  ZU_FIELD(RI, interpolate, 16756, 16888),
        ZU_FIELD(RI, memOp, 16760, 16896),
    };
    return f;
}

#undef ZU_FIELD

// EXPECT rather than ASSERT lets one run report every field that moved, not just the first.
void expect_layout(const char *record, const std::vector<Field> &fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        EXPECT_EQ(f.offset, want(f.want32, f.want64)) << record << "::" << f.name;
        if (i > 0) {
            // Strictly less, so two fields sharing one offset fail as well as two that changed
            // places.
            EXPECT_LT(fields[i - 1].offset, f.offset)
                << record << "::" << f.name << " no longer follows " << fields[i - 1].name;
        }
    }
}

TEST(Abi, TargetPointerWidth) {
#if defined(__arm__)
    // 32-bit ARM (hard-float or softfp): ILP32, and the builds here enable NEON.
    EXPECT_EQ(sizeof(void *), 4u);
    EXPECT_EQ(sizeof(long), 4u);
#if !defined(__ARM_NEON)
    ADD_FAILURE() << "32-bit ARM build without NEON";
#endif
#elif defined(__aarch64__) || defined(__x86_64__)
    // An x86-64 build with 4-byte pointers (the x32 ABI) fails here. The size of long is not
    // checked, as 64-bit systems differ on it.
    EXPECT_EQ(sizeof(void *), 8u);
#endif
    EXPECT_TRUE(sizeof(void *) == 4 || sizeof(void *) == 8);
    // The tables allow for a single pointer width, so this function type must be as wide as a data
    // pointer.
    EXPECT_EQ(sizeof(int32_t *), sizeof(ZuInterpolateFn));
}

TEST(Abi, BoundaryRecordsKeepTheirLayout) {
    for (const Record &r : records()) {
        EXPECT_EQ(r.size, want(r.want32, r.want64)) << "sizeof(" << r.name << ")";
        expect_layout(r.name, r.fields);
    }
}

TEST(Abi, InstanceFieldsKeepTheirPlaces) {
    expect_layout("ResampleInstance", instance_fields());
    // Array extents are checked in their own right. On 32-bit, history starts at 16 and takes 96
    // bytes, which gives inRate's 112.
    EXPECT_EQ(sizeof(ResampleInstance::history), 24 * sizeof(int32_t));
    // 240 + 16384 = 16624, the 32-bit place of stagedBytes.
    EXPECT_EQ(sizeof(ResampleInstance::stage), 16384u);
    // 96 bytes with 4-byte pointers and 192 with 8-byte ones, hence interpolate at 16756 or 16888.
    EXPECT_EQ(sizeof(ResampleInstance::halfband), 24 * sizeof(void *));
    // The library's own fields come after the fixed ones.
    const std::size_t fixed_end = offsetof(ResampleInstance, memOp) + sizeof(void *);
    // fixed_end is 16764 on 32-bit and 16904 on 64-bit.
    EXPECT_GE(offsetof(ResampleInstance, cfgInChannels), fixed_end);
    EXPECT_GE(offsetof(ResampleInstance, mixCols), fixed_end);
    // A lower bound, not an exact size: the instance may grow behind memOp without failing the
    // test.
    EXPECT_GE(sizeof(ResampleInstance), fixed_end);
}

}  // namespace
