// SSE4.1 main loops of the cubic up-samplers: four 32-bit lanes, that is two output
// frames of two channels or four of one channel per step (see interp_lanes.h for why
// 32-bit lanes are exact).
#include "rate/interp/simd/interp_kernels.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_SSE41

namespace zu::kernel::sse41 {
namespace {

#include "rate/interp/simd/x86/lanes_sse41.h"

}  // namespace

// No whole-number form: the plain loop does those.
#define ZU_CUBIC_NO_MULTI
#include "rate/interp/simd/cubic_entries.inc"
#undef ZU_CUBIC_NO_MULTI

}  // namespace zu::kernel::sse41

ZU_TARGET_END

#endif  // ZU_SIMD_X86
