// Output formats (each a loop of its own, chosen once per frame) and the dither.
#include "pipeline/sample_format.h"

#include <bit>
#include <cstring>

#include "fixed_point.h"
#include "rate/rate.h"

namespace zu::format {
namespace {

template <typename Store>
void widen_backwards(uint8_t *buffer, int32_t count, int32_t width, Store store) {
    // From the last sample down: sample i's wider bytes start at or after its own 16-bit
    // bytes and end before any later sample's, so nothing is overwritten before it is read.
    for (int32_t i = count - 1; i >= 0; --i) {
        int16_t v;
        std::memcpy(&v, buffer + 2 * i, sizeof v);
        store(buffer + width * i, int32_t{v});
    }
}

void store24(uint8_t *at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
        at[0] = static_cast<uint8_t>(u);
        at[1] = static_cast<uint8_t>(u >> 8);
        at[2] = static_cast<uint8_t>(u >> 16);
    } else {
        at[2] = static_cast<uint8_t>(u);
        at[1] = static_cast<uint8_t>(u >> 8);
        at[0] = static_cast<uint8_t>(u >> 16);
    }
}

void store32(uint8_t *at, int32_t v) { std::memcpy(at, &v, sizeof v); }

void store_float(uint8_t *at, float v) { std::memcpy(at, &v, sizeof v); }

// A sample of `from` bits at `to` bits (integers of 16 to 32 bits): shifted left, or right
// toward minus infinity.
constexpr int32_t rescale(int32_t v, int from, int to) {
    return to >= from ? shl32(v, to - from) : floor_shift(v, from - to);
}

uint32_t next(uint32_t &state) {
    uint32_t x = state;  // xorshift32 (13, 17, 5): period 2^32 - 1, never 0
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

}  // namespace

void widen_output(const ResampleInstance *inst, uint8_t *buffer, int32_t count) {
    switch (inst->outFormat) {
    case ZU_FORMAT_S24:
        widen_backwards(buffer, count, 3, [](uint8_t *at, int32_t v) { store24(at, shl32(v, 8)); });
        break;
    case ZU_FORMAT_S32:
        widen_backwards(buffer, count, 4, [](uint8_t *at, int32_t v) { store32(at, shl32(v, 16)); });
        break;
    case ZU_FORMAT_F32:
        widen_backwards(buffer, count, 4,
                        [](uint8_t *at, int32_t v) { store_float(at, float_from_fixed(v, 16)); });
        break;
    default:
        break;
    }
}

namespace {

// count samples of `bits` bits written in the output's format.
void write_samples(const ResampleInstance *inst, const int32_t *work, int32_t count, int bits,
                   uint8_t *buffer) {
    switch (inst->outFormat) {
    case ZU_FORMAT_S24:
        for (int32_t i = 0; i < count; ++i) store24(buffer + 3 * i, rescale(work[i], bits, 24));
        break;
    case ZU_FORMAT_S32:
        for (int32_t i = 0; i < count; ++i) store32(buffer + 4 * i, rescale(work[i], bits, 32));
        break;
    case ZU_FORMAT_F32:
        for (int32_t i = 0; i < count; ++i) store_float(buffer + 4 * i, float_from_fixed(work[i], bits));
        break;
    default:
        for (int32_t i = 0; i < count; ++i) {
            const int16_t v = sat16(rescale(work[i], bits, 16));
            std::memcpy(buffer + 2 * i, &v, sizeof v);
        }
        break;
    }
}

// TPDF noise of one 16-bit step and (`rounds`) half a step added to count samples of
// `bits` bits.
void dither_samples(ResampleInstance *inst, int32_t *work, int32_t count, int bits, bool rounds) {
    const int shift = bits - 16;  // one 16-bit step is 2^shift at that width
    const uint32_t mask = (uint32_t{1} << shift) - 1;
    const int64_t half = rounds ? int64_t{1} << (shift - 1) : 0;
    uint32_t state = inst->ditherState != 0 ? inst->ditherState : dither_start(inst->ditherSeed);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t r = next(state);
        // The difference of two uniform values of one step: triangular, -1 .. +1 step.
        const int64_t noise = int64_t{r & mask} - int64_t{(r >> 16) & mask};
        work[i] = sat_bits(int64_t{work[i]} + noise + half, bits);
    }
    inst->ditherState = state;
}

}  // namespace

void write_from_work(const ResampleInstance *inst, const int32_t *work, int32_t count,
                     uint8_t *buffer) {
    write_samples(inst, work, count, inst->sampleBytes * 8, buffer);
}

uint32_t dither_start(uint32_t seed) {
    // The seed mixed (a bijection), so that near seeds start far apart.
    uint32_t x = seed;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x != 0 ? x : 0x6D2B79F5u;
}

void dither_work(ResampleInstance *inst, int32_t *work, int32_t count, bool rounds) {
    dither_samples(inst, work, count, inst->sampleBytes * 8, rounds);
}

uint8_t *write_converted(ResampleInstance *inst, int32_t *wide, int32_t count, uint8_t *out) {
    if (inst->outFormat == ZU_FORMAT_S16 && hifi_output_bits(inst) > 16) {
        dither_samples(inst, wide, count, 32, true);
    }
    write_samples(inst, wide, count, 32, out);
    return out + int64_t{count} * out_sample_bytes(inst);
}

}  // namespace zu::format
