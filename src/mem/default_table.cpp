// The default memory table over the C library, and the process-wide g_memOP.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "mem/mem.h"

extern "C" {

MemOperator g_memOP;

uint32_t cmnMemAlloc(uint32_t, MemInfo *info) {
    if (info == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    info->buffer = std::malloc(info->size);
    return RESAMPLE_OK;
}

uint32_t cmnMemFree(uint32_t, void *block) {
    std::free(block);
    return RESAMPLE_OK;
}

uint32_t cmnMemSet(uint32_t, void *dst, int32_t value, uint32_t size) {
    std::memset(dst, value, size);
    return RESAMPLE_OK;
}

uint32_t cmnMemCopy(uint32_t, void *dst, const void *src, uint32_t size) {
    std::memcpy(dst, src, size);
    return RESAMPLE_OK;
}

uint32_t cmnMemCheck(uint32_t, void *, uint32_t) { return RESAMPLE_OK; }

int32_t cmnMemCompare(uint32_t, const void *a, const void *b, uint32_t size) {
    return std::memcmp(a, b, size);
}

uint32_t cmnMemMove(uint32_t, void *dst, const void *src, uint32_t size) {
    std::memmove(dst, src, size);
    return RESAMPLE_OK;
}

// Every caller stores the same seven pointers. The stores are relaxed atomic stores so
// that instances created on several threads at once do not race on the table; readers
// that see the table filled see it whole, since each slot only ever holds one value.
uint32_t cmnMemFillPointer(uint32_t) {
    std::atomic_ref(g_memOP.Alloc).store(&cmnMemAlloc, std::memory_order_relaxed);
    std::atomic_ref(g_memOP.Free).store(&cmnMemFree, std::memory_order_relaxed);
    std::atomic_ref(g_memOP.Set).store(&cmnMemSet, std::memory_order_relaxed);
    std::atomic_ref(g_memOP.Copy).store(&cmnMemCopy, std::memory_order_relaxed);
    std::atomic_ref(g_memOP.Check).store(&cmnMemCheck, std::memory_order_relaxed);
    std::atomic_ref(g_memOP.Compare).store(&cmnMemCompare, std::memory_order_relaxed);
    std::atomic_ref(g_memOP.Move).store(&cmnMemMove, std::memory_order_relaxed);
    return RESAMPLE_OK;
}

}  // extern "C"
