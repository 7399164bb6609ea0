// Reading one little-endian input sample of any supported width.
#include "pipeline/pipeline.h"
#include "pipeline/simd/fetch.h"

extern "C" int32_t GetSample(const uint8_t *bytes, int32_t width) {
    switch (width) {
    case 2: return zu::fetch::sample16(bytes);
    case 3: return zu::fetch::sample24(bytes);
    case 4: return zu::fetch::sample32(bytes);
    default: return 0;
    }
}
