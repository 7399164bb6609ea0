// The host's sample formats beyond 16-bit integers: the output's width and format, and the
// TPDF dither of a narrowing to 16 bits. (Float input is read by the fetch.)
#pragma once

#include <cstdint>

#include "zuResample/zuResample.h"

namespace zu::format {

constexpr bool is_output_format(int32_t format) {
    return format >= ZU_FORMAT_S16 && format <= ZU_FORMAT_F32;
}

// Bytes of one output sample: 2, 3 or 4.
constexpr int32_t out_sample_bytes(const ResampleInstance *inst) {
    return inst->outFormat == ZU_FORMAT_S24 ? 3
           : inst->outFormat == ZU_FORMAT_S32 || inst->outFormat == ZU_FORMAT_F32 ? 4
                                                                                  : 2;
}

// A byte count of 16-bit samples at the output's width (the count is even).
constexpr uint32_t out_bytes(const ResampleInstance *inst, uint32_t bytes16) {
    return bytes16 / 2 * static_cast<uint32_t>(out_sample_bytes(inst));
}

// The dither acts on a narrowing of samples of more than 16 bits to 16 bits: the
// pass-through's to 16-bit output, the fetch of a conversion at qualities 0 to 2 and of a
// mixed one at qualities 3 and 4 (their cut, then rounded by the half step), quality 3's
// history, which rounds the samples to 16 bits itself (noise alone), and quality 4's
// result where it takes such samples at its width (write_converted).
constexpr bool dithers_narrowing(const ResampleInstance *inst) {
    return inst->dither != 0 && inst->sampleBytes > 2;
}

// Whether a pass-through frame must be written from work: an output other than 16-bit, or
// a narrowing to 16 bits that is dithered.
constexpr bool pass_through_from_work(const ResampleInstance *inst) {
    return inst->outFormat != ZU_FORMAT_S16 || dithers_narrowing(inst);
}

// The count 16-bit samples at the start of buffer widened in place to the output's format
// (nothing for 16-bit output); any address.
void widen_output(const ResampleInstance *inst, uint8_t *buffer, int32_t count);

// count samples of work (int32 at the input's width) written in the output's format.
void write_from_work(const ResampleInstance *inst, const int32_t *work, int32_t count,
                     uint8_t *buffer);

// TPDF noise of one 16-bit step at most either way, and (`rounds`) half a step so that a
// cut rounds, added to count samples of work at the input's width (saturated to that
// width), one draw of the instance's generator per sample.
void dither_work(ResampleInstance *inst, int32_t *work, int32_t count, bool rounds = true);

// Quality 3's output (rate.h's HifiSink): count samples rounded at hifi_output_bits() and
// left-justified in 32 bits, written in the output's format at `out` (any address);
// 16-bit output from a wider result is dithered first where the host asked for it. The
// samples are changed in place. Returns the byte past the last one written.
uint8_t *write_converted(ResampleInstance *inst, int32_t *wide, int32_t count, uint8_t *out);

// The generator's state for a seed (never 0).
uint32_t dither_start(uint32_t seed);

}  // namespace zu::format
