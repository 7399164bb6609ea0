// Half-band filters on x86-64, AVX2 and SSE4.1: the two-lane forms of halfband_lanes.inc,
// written once and compiled for each instruction set in its own namespace.
#include "pipeline/simd/kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstring>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {

#include "pipeline/simd/x86/halfband_lanes.inc"

}  // namespace zu::kernel::avx2

ZU_TARGET_END

ZU_TARGET_BEGIN_SSE41

namespace zu::kernel::sse41 {

#include "pipeline/simd/x86/halfband_lanes.inc"

}  // namespace zu::kernel::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
