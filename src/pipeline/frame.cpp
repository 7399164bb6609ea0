// Turning the host's byte stream into frames: the frame test, staging, completing a
// sample split across buffers, and fetching one frame into work as int32 samples.
#include "fixed_point.h"
#include "pipeline/simd/fetch.h"
#include "pipeline/pipeline.h"

namespace {

bool is_usable_width(int32_t width) { return width >= 2 && width <= 4; }

int32_t frame_samples(const ResampleInstance *inst) {
    return inst->inChannels * inst->frameLength;
}

// Stores whole samples from bytes through the sink until limit samples are held or fewer
// than one sample's bytes remain; returns the bytes consumed.
template <int32_t Width, typename Sink>
int32_t fetch_samples(const uint8_t *bytes, int32_t available, int32_t &count, int32_t limit,
                      Sink sink) {
    int32_t n = available / Width;
    if (n > limit - count) {
        n = limit - count;
    }
    if (n > 0) {
        sink.template put<Width>(bytes, count, n);
    }
    count += n;
    return n * Width;
}

// Fetched samples go to work as int32 at the input's width.
struct ToWork {
    int32_t *work;
    template <int32_t Width>
    void put(const uint8_t *bytes, int32_t at, int32_t n) const {
        zu::fetch::widen<Width>(bytes, work + at, n);
    }
};

// Fetched samples narrowed to 16 bits: straight into the host's buffer (the
// pass-through), or into work for a conversion that takes them so.
struct Narrowed {
    int16_t *out;
    template <int32_t Width>
    void put(const uint8_t *bytes, int32_t at, int32_t n) const {
        zu::fetch::narrow<Width>(bytes, out + at, n);
    }
};

// Fetched samples are consumed without being stored (a frame that is dropped).
struct Discard {
    template <int32_t Width>
    void put(const uint8_t *, int32_t, int32_t) const {}
};

template <typename Sink>
int32_t fetch(const uint8_t *bytes, int32_t available, ResampleInstance *inst, int32_t limit,
              Sink sink) {
    switch (inst->sampleBytes) {
    case 2:
        return fetch_samples<2>(bytes, available, inst->workCount, limit, sink);
    case 3:
        return fetch_samples<3>(bytes, available, inst->workCount, limit, sink);
    default:
        return fetch_samples<4>(bytes, available, inst->workCount, limit, sink);
    }
}

void consume_input(ResampleInstance *inst, int32_t bytes) {
    inst->inPtr += bytes;
    inst->inRemaining -= bytes;
}

// One frame from the stage and the input through the sink; workCount counts the samples.
// The caller has made sure that stage and input together hold at least one frame.
template <typename Sink>
void fill_frame(ResampleInstance *inst, Sink sink) {
    const int32_t n = frame_samples(inst);
    const int32_t width = inst->sampleBytes;
    inst->workCount = 0;
    if (inst->stagedBytes > 0) {
        // Complete the staged samples with the bytes that finish the last one (a whole
        // sample when none is split), so that the stage holds whole samples only.
        const int32_t c = width - inst->stagedBytes % width;
        zuMemcpy(inst->stage + inst->stagedBytes, inst->inPtr, static_cast<uint32_t>(c));
        inst->stagedBytes += c;
        consume_input(inst, c);
        const int32_t used = fetch(inst->stage, inst->stagedBytes, inst, n, sink);
        inst->stagedBytes -= used;
    }
    consume_input(inst, fetch(inst->inPtr, inst->inRemaining, inst, n, sink));
}

// The frame test holds and the stage keeps less than a frame: the frame then takes every
// staged byte and exactly N samples, so its samples can go wherever they are needed.
bool whole_frame_ahead(const ResampleInstance *inst) {
    const int64_t frame_bytes = int64_t{frame_samples(inst)} * inst->sampleBytes;
    return is_usable_width(inst->sampleBytes) && inst->stagedBytes >= 0 &&
           inst->inRemaining >= 0 && inst->stagedBytes < frame_bytes &&
           int64_t{inst->stagedBytes} + inst->inRemaining >= frame_bytes;
}

// Whether the host's output bytes overlap the input still to be read (a host converting
// in place): the frame must then be read whole before any output is written.
bool output_overlaps_input(const ResampleInstance *inst, const CodecBuffer *output) {
    const auto out = reinterpret_cast<uintptr_t>(output->buffer);
    const auto in = reinterpret_cast<uintptr_t>(inst->inPtr);
    return out < in + static_cast<uint32_t>(inst->inRemaining) && in < out + output->length;
}

// With 16-bit input the narrowed frame is the input's own bytes: where the whole frame
// lies in the host's input, 2-byte aligned and apart from the output, the converter reads
// it there.
const int16_t *frame_in_input(const ResampleInstance *inst, const CodecBuffer *output) {
    if (!zu::fetch::kLittleEndian || inst->sampleBytes != 2 || inst->stagedBytes != 0 ||
        inst->inRemaining < frame_samples(inst) * 2 ||
        reinterpret_cast<uintptr_t>(inst->inPtr) % alignof(int16_t) != 0 ||
        output_overlaps_input(inst, output)) {
        return nullptr;
    }
    return reinterpret_cast<const int16_t *>(inst->inPtr);
}

// Equal rates and channel counts: the frame leaves narrowed to 16 bits. It is narrowed
// straight from the stage and the input into the host's buffer; work is not needed.
uint32_t pass_through(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    const uint32_t bytes = static_cast<uint32_t>(frame_samples(inst)) * 2;
    if (output->length < bytes) {
        fill_frame(inst, Discard{});
        inst->workCount = 0;
        return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    }
    fill_frame(inst, Narrowed{reinterpret_cast<int16_t *>(output->buffer)});
    output->length = bytes;
    zu::fill_output_info(inst, info, static_cast<int32_t>(bytes));
    inst->workCount = 0;
    return RESAMPLE_OK;
}

// The same from a frame already in work, for a stage or input that breaks the frame test
// (ProcessFrame called on its own).
uint32_t pass_through_work(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    const int32_t count = inst->workCount;
    const uint32_t bytes = static_cast<uint32_t>(count) * 2;
    if (output->length < bytes) {
        inst->workCount = 0;
        return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    }
    const int shift = zu::narrowing_shift(inst->sampleBytes);
    auto *out = reinterpret_cast<int16_t *>(output->buffer);
    const int32_t *work = inst->work;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = zu::sat16(zu::floor_shift(work[i], shift));
    }
    output->length = bytes;
    zu::fill_output_info(inst, info, static_cast<int32_t>(bytes));
    inst->workCount = 0;
    return RESAMPLE_OK;
}

}  // namespace

namespace zu {

void fill_output_info(const ResampleInstance *inst, OutputInfo *info, int32_t length_word) {
    if (info != nullptr) {
        info->sampleRate = inst->outRate;
        info->channels = inst->outChannels;
        info->sampleBits = 16;
        info->length = length_word;
    }
}

}  // namespace zu

namespace {

// Equal rates and channel counts leave through the pass-through, unless a channel
// selection configured for this stream is in force: configuration set the output count
// to the selection's, and every later frame must be selected like the first one.
bool takes_pass_through(const ResampleInstance *inst) {
    return inst->outChannels == inst->inChannels && inst->inRate == inst->outRate &&
           !(inst->configured != 0 && inst->mixMode == ZU_MIX_SELECT);
}

}  // namespace

extern "C" {

uint32_t ProcessFrame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info) {
    const bool passes = takes_pass_through(inst);
    if (passes && whole_frame_ahead(inst) && !output_overlaps_input(inst, output)) {
        return pass_through(inst, output, info);
    }
    if (passes) {
        fill_frame(inst, ToWork{inst->work});
        return pass_through_work(inst, output, info);
    }
    if (zu::frame_form(inst) == zu::FrameForm::kWide) {
        fill_frame(inst, ToWork{inst->work});
        return zu::convert_frame(inst, output, info, nullptr);
    }
    if (const int16_t *frame = frame_in_input(inst, output)) {
        inst->workCount = frame_samples(inst);
        consume_input(inst, inst->workCount * 2);
        return zu::convert_frame(inst, output, info, frame);
    }
    auto *work16 = reinterpret_cast<int16_t *>(inst->work);
    fill_frame(inst, Narrowed{work16});
    return zu::convert_frame(inst, output, info, work16);
}

uint32_t zuResampleGetOutputData(ResampleInstance *handle, CodecBuffer *output,
                                 OutputInfo *info) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    ResampleInstance *inst = handle;
    if (!is_usable_width(inst->sampleBytes)) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    const int64_t available = int64_t{inst->stagedBytes} + inst->inRemaining;
    if (available / inst->sampleBytes >= frame_samples(inst)) {
        if (output == nullptr || output->buffer == nullptr) {
            return RESAMPLE_ERR_INVALID_ARG;
        }
        return ProcessFrame(inst, output, info);
    }
    zuMemcpy(inst->stage + inst->stagedBytes, inst->inPtr,
             static_cast<uint32_t>(inst->inRemaining));
    inst->stagedBytes += inst->inRemaining;
    consume_input(inst, inst->inRemaining);
    return RESAMPLE_ERR_NEED_MORE_INPUT;
}

}  // extern "C"
