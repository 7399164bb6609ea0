// Byte fill and copy. The C library's own routines are the fastest on every platform we
// target (they use the widest moves the CPU has), so these add only the library's
// conventions around them: a null or empty destination is left alone.
#include <cstring>

#include "mem/mem.h"

extern "C" {

void *zuMemset(void *dst, int32_t value, uint32_t size) {
    if (dst != nullptr && size != 0) {
        std::memset(dst, value & 0xFF, size);
    }
    return dst;
}

void *zuMemcpy(void *dst, const void *src, uint32_t size) {
    if (size != 0) {
        std::memcpy(dst, src, size);
    }
    return dst;
}

}  // extern "C"
