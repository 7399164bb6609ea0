// Vector forms of the half-band filters: the two branches of a filter run side by side in
// two lanes (one vector operation per section for both), which roughly halves the work of
// the sequential recurrence. They return false, having done nothing, without SSE4.1 or
// NEON. Arguments as zuUpsampleBy2 and zuDownsampleBy2 take them, counts already checked
// (count > 0 samples in, pairs > 0 pairs in).
#pragma once

#include <cstdint>

#include "zuResample/zuResample.h"

namespace zu::kernel {

bool upsample_by2_vector(const int16_t *input, int32_t count, int16_t *output,
                         HalfbandState *state);
bool downsample_by2_vector(const int16_t *input, int32_t pairs, int16_t *output,
                           HalfbandState *state);

namespace sse41 {
void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state);
void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state);
}
namespace avx2 {
void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state);
void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state);
}
namespace neon {
void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state);
void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state);
}

}  // namespace zu::kernel
