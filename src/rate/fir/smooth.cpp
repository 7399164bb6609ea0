// The smoothing step of the highest quality: the low-pass run over every up-sampled frame.
#include "fixed_point.h"
#include "mem/mem.h"
#include "rate/fir/kernel.h"
#include "rate/rate.h"
#include "rate/fir/simd/fir_vector.h"
#include "rate/plan.h"

namespace zu {

namespace {

constexpr int32_t kSmoothSlack = 128;

bool reserve_smooth_buffer(ResampleInstance *inst, int32_t need) {
    if (inst->smoothCap >= need && inst->smoothBuf != nullptr) {
        return true;
    }
    release(inst->memOp, inst->smoothBuf);
    inst->smoothBuf = nullptr;
    inst->smoothCap = 0;
    auto *buf = static_cast<int16_t *>(
        zuauMalloc(inst->memOp, static_cast<uint32_t>(need) * sizeof(int16_t)));
    if (buf == nullptr) {
        return false;
    }
    inst->smoothBuf = buf;
    inst->smoothCap = need;
    return true;
}

}  // namespace

int32_t begin_smoothing(ResampleInstance *inst, int32_t frames, int32_t channels,
                        SmoothSpan *span) {
    if (frames < 0 || channels < 1 || channels > ZU_MAX_CHANNELS) {
        return 0;
    }
    if (!reserve_smooth_buffer(inst, channels * (frames + kSmoothSlack))) {
        return -1;
    }
    const int32_t half = fir_half(inst->filterLength);
    if (!fir_history_fits(inst->filter, half, inst->filterPos, channels)) {
        restart_fir_history(inst->filter, half, channels, &inst->filterPos);
    }
    const int32_t p0 = inst->filterPos;
    const int32_t limit = frames - half;
    const int32_t end = p0 < limit ? limit : p0;
    *span = SmoothSpan{half, p0, limit, end, end - p0};
    return 1;
}

int32_t end_smoothing(ResampleInstance *inst, const SmoothSpan &span, int32_t frames,
                      int32_t channels, int16_t *buffer) {
    inst->filterPos = span.end - frames;
    keep_fir_history(inst->filter, buffer, frames, channels, span.end - span.half);
    zuMemcpy(buffer, inst->smoothBuf, static_cast<uint32_t>(span.count * channels) * sizeof(int16_t));
    return span.count;
}

namespace rate {

// The frames of the span (rate.h), each the FIR's plain value. Returns -1, with the FIR
// state and the buffer's frames left as they were, when the scratch buffer cannot be
// allocated.
int32_t smooth_fir(ResampleInstance *inst, const Kernels &k, int32_t frames, int32_t channels,
                   int16_t *buffer) {
    SmoothSpan span;
    if (const int32_t status = begin_smoothing(inst, frames, channels, &span); status != 1) {
        return status;
    }
    FirFilter *filter = inst->filter;
    const int32_t C = channels;
    const int32_t half = span.half, p0 = span.first, limit = span.limit;

    // Frame p of the run goes to smoothBuf frame p - p0: the down-sampler's run with a
    // step of one frame. Frames whose window reaches into the history first, then those
    // wholly in the buffer, every channel at once.
    int16_t *smooth = inst->smoothBuf;
    const zu::kernel::FirRun run{filter->coeffs + half, half, buffer,
                                 filter->histBuf + filter->histCount, C, p0, 1 << 20, limit,
                                 smooth};
    const kernel::FirKernels &fir = *k.fir;
    int32_t p = p0 + kernel::fir_history_run(fir, run, 0);
    for (; p < limit && p < half; ++p) {
        for (int32_t c = 0; c < C; ++c) {
            smooth[(p - p0) * C + c] = zu::sat16(zu::fir::value(filter, buffer, p, c, C));
        }
    }
    if (p < limit) {
        p = p0 + fir.run(run, p - p0);
    }
    for (; p < limit; ++p) {
        for (int32_t c = 0; c < C; ++c) {
            smooth[(p - p0) * C + c] =
                zu::sat16(zu::fir::in_block(run.centre_q30, half, buffer + c, p, C));
        }
    }
    return end_smoothing(inst, span, frames, C, buffer);
}

}  // namespace rate
}  // namespace zu

extern "C" {

int32_t SmoothFilterProcess(ResampleInstance *inst, int32_t frames, int32_t channels,
                            int16_t *buffer) {
    return zu::rate::smooth_fir(inst, zu::rate::kernels_at(zu::simd::level()), frames, channels,
                                buffer);
}

}  // extern "C"
