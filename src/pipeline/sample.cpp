// Reading one little-endian input sample of any supported width.
#include "pipeline/pipeline.h"

extern "C" int32_t GetSample(const uint8_t *bytes, int32_t width) {
    switch (width) {
    case 2:
        return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
    case 3: {
        const uint32_t u = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) |
                           (uint32_t{bytes[2]} << 16);
        // Sign-extend from bit 23: move it to bit 31 and shift back arithmetically.
        return static_cast<int32_t>(u << 8) >> 8;
    }
    case 4:
        return static_cast<int32_t>(uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) |
                                    (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24));
    default:
        return 0;
    }
}
