// Memory services for the other subsystems: every block comes from and goes back to the
// instance's memory table through these.
#pragma once

#include "zuResample/zuResample.h"

namespace zu {

// Releases a block through the table when it is not null (the library never hands a null
// block to a table's Free).
inline void release(MemOperator *table, void *block) {
    if (block != nullptr) {
        zuauFree(table, block);
    }
}

// A typed, cleared allocation of count elements; null on failure.
template <typename T>
T *calloc_array(MemOperator *table, uint32_t count) {
    return static_cast<T *>(zuauCalloc(table, count * static_cast<uint32_t>(sizeof(T))));
}

}  // namespace zu
