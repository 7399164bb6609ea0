/*
 * Backs the library's memory table with malloc and keeps a list of the blocks handed out, so that
 * a wrong free or a leftover block ends the process through broken(). The slots and the functions
 * in namespace table share g_state: alloc and release update it, the planners set which request to
 * refuse, and reset checks it between programs.
 */
#include "fuzz/fuzz_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zufuzz {

[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "api_fuzz: broken promise: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

namespace {

// No block of the library comes near this; a larger request means a size went wrong.
constexpr uint32_t kLargestRequest = 8u << 20;
constexpr int kMaxBlocks = 256;

// The first live entries of blocks are the outstanding ones, in no particular order.
struct State {
    void *blocks[kMaxBlocks];
    int live = 0;
    int allocs = 0;     // Alloc calls since reset
    int failAt = 0;     // Alloc number refused once; 0: none
    int failFrom = 0;   // first Alloc number of the refused run; 0: none
    int refused = 0;
    int calls = 0;
};

State g_state;

uint32_t alloc(uint32_t id, MemInfo *info) {
    State &s = g_state;
    ++s.calls;
    ++s.allocs;
    if (id != MODULE_ID_RESAMPLE) broken("Alloc called with another module identifier");
    if (info == nullptr) broken("Alloc called without a request");
    if (info->flag != 0) broken("Alloc request with a non-zero flag");
    if (info->size > kLargestRequest) broken("Alloc request of an absurd size");
    // allocs was already raised, so it is at least 1 and a failAt of 0 cannot match; failFrom
    // needs its own zero test, or every request would be refused.
    if (s.allocs == s.failAt || (s.failFrom != 0 && s.allocs >= s.failFrom)) {
        ++s.refused;
        return RESAMPLE_OK;  // the buffer keeps whatever the library put there
    }
    if (s.live == kMaxBlocks) broken("more live blocks than any instance needs");
    // malloc(0) may return null, so an empty request takes one byte and null can only mean
    // exhaustion.
    void *b = std::malloc(info->size == 0 ? 1 : info->size);
    if (b == nullptr) broken("the host ran out of memory");
    std::memset(b, 0xCD, info->size);  // memory is not handed out cleared
    s.blocks[s.live++] = b;
    info->buffer = b;
    return RESAMPLE_OK;
}

uint32_t release(uint32_t id, void *block) {
    State &s = g_state;
    ++s.calls;
    if (id != MODULE_ID_RESAMPLE) broken("Free called with another module identifier");
    for (int i = 0; i < s.live; ++i) {
        if (s.blocks[i] == block) {
            // The last entry fills the gap, which keeps the list dense without shifting.
            s.blocks[i] = s.blocks[--s.live];
            std::free(block);
            return RESAMPLE_OK;
        }
    }
    broken(block == nullptr ? "Free of a null block" : "Free of a block not handed out");
}

uint32_t set(uint32_t, void *, int32_t, uint32_t) { broken("the Set slot was called"); }
uint32_t copy(uint32_t, void *, const void *, uint32_t) { broken("Copy/Move slot called"); }
uint32_t check(uint32_t, void *, uint32_t) { broken("the Check slot was called"); }
int32_t compare(uint32_t, const void *, const void *, uint32_t) {
    broken("the Compare slot was called");
}

MemOperator g_table = {&alloc, &release, &set, &copy, &check, &compare, &copy};

}  // namespace

namespace table {

MemOperator *get() { return &g_table; }

void reset() {
    // Checked before the wipe, which would lose the pointers.
    if (g_state.live != 0) broken("blocks still live at the end of a program");
    g_state = State{};
}

// Counts from 1: after 5 Alloc calls, fail_at(1) stores 6 and the next call is refused.
void fail_at(int n) { g_state.failAt = g_state.allocs + n; }
void fail_from(int n) { g_state.failFrom = g_state.allocs + n; }
void succeed() {
    g_state.failAt = 0;
    g_state.failFrom = 0;
}

int live() { return g_state.live; }
int refused() { return g_state.refused; }
int calls() { return g_state.calls; }

}  // namespace table
}  // namespace zufuzz
