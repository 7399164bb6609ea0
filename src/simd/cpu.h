// Which vector instructions the kernels may use. x86-64 kernels are chosen at run time
// from the processor's feature bits; ARM kernels are chosen when compiling (NEON is
// always there on AArch64 and wherever the armv7 build enables it). The plain kernels
// stay the reference: every vector kernel gives their results bit for bit.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define ZU_SIMD_X86 1
#endif
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#define ZU_SIMD_NEON 1
#endif

namespace zu::simd {

enum Feature : uint32_t {
    kSse2 = 1u << 0,  // always there on x86-64
    kSsse3 = 1u << 1,
    kSse41 = 1u << 2,
    kAvx2 = 1u << 3,
    kNeon = 1u << 4,
    // AVX-512 F, BW and VL with VNNI (the fused 16-bit dot product into 32-bit lanes), and
    // the operating system saving the registers they use.
    kAvx512Vnni = 1u << 5,
};

// The features of this processor that the kernels may use, detected once.
uint32_t features();

inline bool has(Feature f) { return (features() & f) != 0; }

// The levels a module's table of kernels is indexed by: the widest instruction set the
// kernels may use, each level taking the ones below it. A module keeps one table of its
// vector entries per level and reads the one of level(); a configuration picks it once.
#if ZU_SIMD_X86
enum Level : uint32_t { kPlain, kSse2Level, kSsse3Level, kSse41Level, kAvx2Level, kAvx512Level, kLevels };
#elif ZU_SIMD_NEON
enum Level : uint32_t { kPlain, kNeonLevel, kLevels };
#else
enum Level : uint32_t { kPlain, kLevels };
#endif

// The widest level the allowed features give, worked out when they are detected or
// limited, not on every call.
Level level();

// Restricts the features the kernels may use to those in mask (all of them again with
// ~0u), so that tests and tools can run the plain kernels beside the vector ones on the
// same data. Instances configured before keep the kernels they picked. Not for hosts: the
// library never calls it.
void limit_features(uint32_t mask);

}  // namespace zu::simd
