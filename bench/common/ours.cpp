#include "common/ours.h"

namespace zubench {

std::size_t output_bound(const Format &f, std::size_t in_frames) {
    // Whole library frames only leave the converter, so up to one frame more than the
    // chunk holds can come out of one feed; the ladder and rounding add a few frames.
    const std::size_t frames = in_frames + static_cast<std::size_t>(frame_length(f.inChannels));
    const std::size_t out_frames =
        frames * static_cast<std::size_t>(f.outRate) / static_cast<std::size_t>(f.inRate) + 64;
    return out_frames * static_cast<std::size_t>(f.outChannels);
}

Ours::Ours(const Format &f) : format_(f) {
    if (zuGetResampleAPI(&api_) != RESAMPLE_OK) return;
    ResampleInstance *h = nullptr;
    if (api_.Init(&h, 0, nullptr) != RESAMPLE_OK) return;
    const int32_t values[][2] = {
        {PARAM_IN_CHANNELS, f.inChannels},     {PARAM_OUT_CHANNELS, f.outChannels},
        {PARAM_IN_SAMPLE_RATE, f.inRate},      {PARAM_OUT_SAMPLE_RATE, f.outRate},
        {PARAM_IN_SAMPLE_BYTES, f.sampleBytes}, {PARAM_QUALITY, f.quality},
        {PARAM_CONTINUOUS_TIMING, f.continuous},
    };
    for (const auto &v : values) {
        if (api_.SetParam(h, v[0], &v[1]) != RESAMPLE_OK) {
            api_.Uninit(h);
            return;
        }
    }
    handle_ = h;
}

Ours::~Ours() {
    if (handle_ != nullptr) api_.Uninit(handle_);
}

long Ours::feed(const uint8_t *in, std::size_t bytes, int16_t *out, std::size_t room) {
    CodecBuffer input{const_cast<uint8_t *>(in), static_cast<uint32_t>(bytes)};
    last_code_ = api_.SetInputData(handle_, &input);
    if (last_code_ != RESAMPLE_OK) return -1;
    std::size_t written = 0;
    for (;;) {
        CodecBuffer output{reinterpret_cast<uint8_t *>(out + written),
                           static_cast<uint32_t>((room - written) * sizeof(int16_t))};
        last_code_ = api_.GetOutputData(handle_, &output, nullptr);
        if (last_code_ == RESAMPLE_ERR_NEED_MORE_INPUT) return static_cast<long>(written);
        if (last_code_ != RESAMPLE_OK) return -1;
        written += output.length / sizeof(int16_t);
    }
}

}  // namespace zubench
