// A host memory table for fuzzing: hands out blocks from malloc filled with a pattern,
// refuses allocations on command, and stops the process on any misuse (a free of a block
// it did not hand out, a wrong module identifier, a call of a slot the library must not
// use, an absurd request). One table per process: the fuzz driver is single-threaded.
#pragma once

#include <cstdint>

#include "zuResample/zuResample.h"

namespace zufuzz {

[[noreturn]] void broken(const char *what);

namespace table {

MemOperator *get();
// Forgets any planned failure and zeroes the counters; the live blocks must be none.
void reset();
// The n-th allocation from now on is refused (once).
void fail_at(int n);
// Every allocation from the n-th from now on is refused, until succeed().
void fail_from(int n);
void succeed();

int live();     // blocks handed out and not freed
int refused();  // allocations refused so far
int calls();    // calls of any slot

}  // namespace table
}  // namespace zufuzz
