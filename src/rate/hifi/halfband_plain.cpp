// The plain half-band kernels, over a one-lane type; the filter choice; the kernels'
// choice by instruction-set level.
#include <cstddef>

#include "rate/hifi/halfband.h"
#include "rate/hifi/halfband_one.h"
#include "simd/cpu.h"

namespace zu::hifi::halfband_plain_lanes {

using LanesType = HalfbandOneLane;
#include "rate/hifi/halfband_lanes.inc"

}  // namespace zu::hifi::halfband_plain_lanes

namespace zu::hifi {

// Returns the first table entry whose pass band is wide enough, so the table's order decides
// between several that fit. The pointer is to the table's own entry, and is null when none reaches
// the ratio.
const HalfbandFilter *halfband_for(int64_t keepNum, int64_t keepDen) {
    // passQ20 / 2^20 >= keepNum / keepDen, in integers.
    for (const HalfbandFilter &f : kHalfbandFilters) {
        // Cross-multiplying keeps the direction of the comparison only for a positive keepDen. For
        // 3/4 it asks passQ20 * 4 >= 3145728, so passQ20 of at least 786432.
        if (f.passQ20 * keepDen >= (keepNum << 20)) return &f;
    }
    return nullptr;
}

HalfbandKernels halfband_plain() {
    return {halfband_plain_lanes::decimate, halfband_plain_lanes::interpolate};
}

#if ZU_SIMD_X86
HalfbandKernels halfband_sse41();
HalfbandKernels halfband_avx2();
HalfbandKernels halfband_avx512();
#endif
#if ZU_SIMD_NEON
HalfbandKernels halfband_neon();
#endif

HalfbandKernels select_halfband() {
#if ZU_SIMD_X86
    using Make = HalfbandKernels (*)();
    // The table below is indexed by level, so a renumbered level must stop the build here rather
    // than pick another set's kernels.
    static_assert(simd::kAvx512Level == 5 && simd::kLevels == 6);
    // Levels 0 to 2 share the plain kernels; 3, 4 and 5 each have their own.
    constexpr Make kByLevel[simd::kLevels] = {halfband_plain, halfband_plain, halfband_plain, halfband_sse41,
                                              halfband_avx2,  halfband_avx512};
    return kByLevel[simd::level()]();
#elif ZU_SIMD_NEON
    return simd::level() > 0 ? halfband_neon() : halfband_plain();
#else
    return halfband_plain();
#endif
}

}  // namespace zu::hifi
