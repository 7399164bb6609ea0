// AVX2 main loops of the continuous up-samplers in eight 32-bit lanes (four output frames
// of two channels or eight of one), from the groups of interp/simd/x86/lanes_avx2.h; interp_lanes.h
// says why 32-bit lanes are exact for the interpolators. The down-sampler's are in
// down_avx2.cpp.
#include "rate/continuous/simd/continuous_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

ZU_TARGET_BEGIN_AVX2

namespace zu::cont::avx2 {
namespace {

#include "rate/interp/simd/x86/lanes_avx2.h"

}  // namespace

#include "rate/continuous/simd/up_entries.inc"

}  // namespace zu::cont::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
