// Allocation helpers: plain, cleared and aligned blocks through a memory table.
#include <atomic>

#include "mem/mem.h"

namespace {

// Slots are read atomically: the default table may be refilled (with the same values) by
// another thread's Init at any moment.
template <typename Fn>
Fn load_slot(Fn &slot) {
    return std::atomic_ref(slot).load(std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void *zuauMalloc(MemOperator *table, uint32_t size) {
    MemInfo info{};
    info.size = size;
    info.flag = 0;
    info.buffer = nullptr;  // an Alloc that leaves it untouched reads as a failure
    load_slot(table->Alloc)(MODULE_ID_RESAMPLE, &info);
    return info.buffer;
}

void *zuauCalloc(MemOperator *table, uint32_t size) {
    void *block = zuauMalloc(table, size);
    if (block != nullptr) {
        zuMemset(block, 0, size);
    }
    return block;
}

int32_t zuauFree(MemOperator *table, void *block) {
    return static_cast<int32_t>(load_slot(table->Free)(MODULE_ID_RESAMPLE, block));
}

int32_t LOG2(uint32_t x) {
    int32_t k = 0;
    while (x > 1) {
        x >>= 1;
        ++k;
    }
    return k;
}

// The distance from the block's start to the handed-out address is kept in the byte just
// below that address, so it must lie in 1..255: alignments of 4 to 255 only.
void *zuMallocAligned(MemOperator *table, int32_t size, int32_t alignment) {
    auto *block = static_cast<uint8_t *>(
        zuauMalloc(table, static_cast<uint32_t>(size) + static_cast<uint32_t>(alignment)));
    if (block == nullptr) {
        return nullptr;
    }
    if (alignment <= 3 || alignment >= 256) {
        zuauFree(table, block);
        return nullptr;
    }
    const auto k = LOG2(static_cast<uint32_t>(alignment));
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = (start + static_cast<uintptr_t>(alignment)) &
                              ~((uintptr_t{1} << k) - 1);
    auto *result = block + (aligned - start);
    result[-1] = static_cast<uint8_t>(aligned - start);
    return result;
}

void *zucallocAligned(MemOperator *table, int32_t size, int32_t alignment) {
    void *aligned = zuMallocAligned(table, size, alignment);
    if (aligned != nullptr) {
        zuMemset(aligned, 0, static_cast<uint32_t>(size));
    }
    return aligned;
}

void zuFreeAligned(MemOperator *table, void *aligned) {
    if (aligned == nullptr) {
        return;
    }
    auto *bytes = static_cast<uint8_t *>(aligned);
    zuauFree(table, bytes - bytes[-1]);
}

}  // extern "C"
