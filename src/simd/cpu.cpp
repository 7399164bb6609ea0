// Detecting the vector features once. The result is kept in a relaxed atomic word, so
// that instances on different threads may detect it at the same time without a race (they
// all store the same value).
#include "simd/cpu.h"

#include <atomic>

#if ZU_SIMD_X86
#include <cpuid.h>
#endif

namespace zu::simd {
namespace {

constexpr uint32_t kDetected = 1u << 31;  // set once the word holds the detected features

std::atomic<uint32_t> g_detected{0};
std::atomic<uint32_t> g_allowed{~0u};
std::atomic<uint32_t> g_level{0};  // kDetected | the level of the allowed features; 0: not yet

#if ZU_SIMD_X86
// AVX2 needs the processor's support and the operating system's saving of the YMM state;
// AVX-512 that of the mask registers and all 32 ZMM registers besides.
uint32_t detect() {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t found = kSse2;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return found;
    }
    if ((c & bit_SSSE3) != 0) found |= kSsse3;
    if ((c & bit_SSE4_1) != 0) found |= kSse41;
    uint32_t saved = 0;  // the state components the operating system saves (XCR0)
    if ((c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
        uint32_t hi = 0;
        __asm__("xgetbv" : "=a"(saved), "=d"(hi) : "c"(0));
    }
    constexpr uint32_t kYmmState = 0x6u, kZmmState = 0xE6u;  // SSE, AVX; and opmask, ZMM halves
    if ((saved & kYmmState) != kYmmState || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return found;
    }
    if ((b & bit_AVX2) != 0) found |= kAvx2;
    const uint32_t avx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    if ((found & kAvx2) != 0 && (saved & kZmmState) == kZmmState && (b & avx512) == avx512 &&
        (c & bit_AVX512VNNI) != 0) {
        found |= kAvx512Vnni;
    }
    return found;
}
#elif ZU_SIMD_NEON
uint32_t detect() { return kNeon; }
#else
uint32_t detect() { return 0; }
#endif

// The widest set present: a level's table holds, for every entry, the widest form at or
// below it.
Level level_of(uint32_t found) {
#if ZU_SIMD_X86
    if ((found & kAvx512Vnni) != 0) return kAvx512Level;
    if ((found & kAvx2) != 0) return kAvx2Level;
    if ((found & kSse41) != 0) return kSse41Level;
    if ((found & kSsse3) != 0) return kSsse3Level;
    if ((found & kSse2) != 0) return kSse2Level;
#elif ZU_SIMD_NEON
    if ((found & kNeon) != 0) return kNeonLevel;
#endif
    (void)found;
    return kPlain;
}

}  // namespace

Level level() {
    uint32_t word = g_level.load(std::memory_order_relaxed);
    if (word == 0) {
        word = level_of(features()) | kDetected;
        g_level.store(word, std::memory_order_relaxed);
    }
    return static_cast<Level>(word & ~kDetected);
}

uint32_t features() {
    uint32_t word = g_detected.load(std::memory_order_relaxed);
    if (word == 0) {
        word = detect() | kDetected;
        g_detected.store(word, std::memory_order_relaxed);
    }
    return word & g_allowed.load(std::memory_order_relaxed) & ~kDetected;
}

void limit_features(uint32_t mask) {
    g_allowed.store(mask, std::memory_order_relaxed);
    g_level.store(level_of(features()) | kDetected, std::memory_order_relaxed);
}

}  // namespace zu::simd
