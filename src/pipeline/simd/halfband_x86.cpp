// AVX2 half-band filters: the two-lane forms of halfband_lanes.h.
#include "pipeline/simd/halfband_vector.h"
#include "simd/cpu.h"
#include "simd/target.h"

#if ZU_SIMD_X86
#include <immintrin.h>

#include <cstring>

ZU_TARGET_BEGIN_AVX2

namespace zu::kernel::avx2 {

#include "pipeline/simd/halfband_lanes.h"

}  // namespace zu::kernel::avx2

ZU_TARGET_END

#endif  // ZU_SIMD_X86
