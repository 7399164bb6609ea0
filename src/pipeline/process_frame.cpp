// Routing one whole frame: to a pass-through, or to the conversion path in the form it
// takes the frame in (int32 at the input width, or narrowed to 16 bits: in work, or where
// it lies in the host's input).
#include "pipeline/frame.h"
#include "pipeline/frame_fill.h"
#include "pipeline/input_plan.h"
#include "pipeline/pass_through.h"

namespace {

// With 16-bit input the narrowed frame is the input's own bytes: where the whole frame
// lies in the host's input, 2-byte aligned and apart from the output, the converter reads
// it there.
const int16_t *frame_in_input(const ResampleInstance *inst, const CodecBuffer *output) {
    if (!zu::fetch::kLittleEndian || inst->sampleBytes != 2 || inst->stagedBytes != 0 ||
        inst->inRemaining < zu::frame_samples(inst) * 2 ||
        reinterpret_cast<uintptr_t>(inst->inPtr) % alignof(int16_t) != 0 ||
        zu::output_overlaps_input(inst, output)) {
        return nullptr;
    }
    return reinterpret_cast<const int16_t *>(inst->inPtr);
}

}  // namespace

namespace zu {

uint32_t process_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info, bool passes,
                       int32_t *frames) {
    if (passes) {
        *frames = inst->frameLength;
        return zu::pass_frame(inst, output, info);
    }
    // A dithered frame is narrowed from work, where the noise is added at the input's width.
    const zu::FetchDither dither = zu::fetch_dither(inst);
    if (dither != zu::FetchDither::kNone || zu::frame_form(inst) == zu::FrameForm::kWide) {
        zu::frame_fill::fill_frame(inst, zu::frame_fill::ToWork{inst->work});
        if (dither != zu::FetchDither::kNone) {
            zu::format::dither_work(inst, inst->work, inst->workCount, dither == zu::FetchDither::kRounding);
        }
        return zu::convert_frame(inst, output, info, nullptr, frames);
    }
    if (const int16_t *frame = frame_in_input(inst, output)) {
        inst->workCount = zu::frame_samples(inst);
        zu::consume_input(inst, inst->workCount * 2);
        return zu::convert_frame(inst, output, info, frame, frames);
    }
    auto *work16 = reinterpret_cast<int16_t *>(inst->work);
    zu::frame_fill::fill_frame(inst, zu::frame_fill::Narrowed{work16});
    return zu::convert_frame(inst, output, info, work16, frames);
}

}  // namespace zu

extern "C" {

uint32_t ProcessFrame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    int32_t frames = 0;
    return zu::process_frame(inst, output, info, zu::takes_pass_through(inst), &frames);
}

}  // extern "C"
