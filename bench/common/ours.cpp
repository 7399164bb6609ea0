#include "common/ours.h"

#include <vector>

namespace zubench {

namespace {

// The parameters of the format as a host sets them, in order; false if the tree has no
// parameter for one of them.
bool parameters(const Format &f, std::vector<int32_t> &ids, std::vector<int32_t> &values) {
    const auto set = [&](int32_t id, int32_t v) {
        ids.push_back(id);
        values.push_back(v);
    };
    set(PARAM_IN_CHANNELS, f.inChannels);
    set(PARAM_OUT_CHANNELS, f.outChannels);
    if (f.quality >= 3) {
#ifdef ZU_PARAM_IN_RATE_HZ
        set(ZU_PARAM_IN_RATE_HZ, f.inRate);
        set(ZU_PARAM_OUT_RATE_HZ, f.outRate);
#else
        return false;
#endif
    } else {
        set(PARAM_IN_SAMPLE_RATE, f.inRate);
        set(PARAM_OUT_SAMPLE_RATE, f.outRate);
    }
    set(PARAM_IN_SAMPLE_BYTES, f.sampleBytes);
    set(PARAM_QUALITY, f.quality);
    set(PARAM_CONTINUOUS_TIMING, f.continuous);
    if (f.trimDelay != 0) {
#ifdef ZU_PARAM_TRIM_DELAY
        set(ZU_PARAM_TRIM_DELAY, 1);
#else
        return false;
#endif
    }
    if (f.outBytes != 2) {
#ifdef ZU_PARAM_OUTPUT_FORMAT
        if (f.outBytes != 3 && f.outBytes != 4) return false;
        set(ZU_PARAM_OUTPUT_FORMAT, f.outBytes == 3 ? ZU_FORMAT_S24 : ZU_FORMAT_S32);
#else
        return false;
#endif
    }
    return true;
}

}  // namespace

std::size_t output_bound(const Format &f, std::size_t in_frames) {
    // Whole library frames only leave the converter, so up to one frame more than the
    // chunk holds can come out of one feed; the ladder and rounding add a few frames.
    const std::size_t frames = in_frames + static_cast<std::size_t>(frame_length(f.inChannels));
    const std::size_t out_frames =
        frames * static_cast<std::size_t>(f.outRate) / static_cast<std::size_t>(f.inRate) + 64;
    return out_frames * static_cast<std::size_t>(f.outChannels);
}

Ours::Ours(const Format &f) : format_(f) {
    std::vector<int32_t> ids, values;
    if (!parameters(f, ids, values) || zuGetResampleAPI(&api_) != RESAMPLE_OK) return;
    ResampleInstance *h = nullptr;
    if (api_.Init(&h, 0, nullptr) != RESAMPLE_OK) return;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (api_.SetParam(h, ids[i], &values[i]) != RESAMPLE_OK) {
            api_.Uninit(h);
            return;
        }
    }
    handle_ = h;
}

Ours::~Ours() {
    if (handle_ != nullptr) api_.Uninit(handle_);
}

long Ours::feed(const uint8_t *in, std::size_t bytes, void *out, std::size_t room) {
    CodecBuffer input{const_cast<uint8_t *>(in), static_cast<uint32_t>(bytes)};
    last_code_ = api_.SetInputData(handle_, &input);
    if (last_code_ != RESAMPLE_OK) return -1;
    const auto sample = static_cast<std::size_t>(format_.outBytes);
    auto *dst = static_cast<uint8_t *>(out);
    std::size_t written = 0;
    for (;;) {
        CodecBuffer output{dst + written * sample, static_cast<uint32_t>((room - written) * sample)};
        last_code_ = api_.GetOutputData(handle_, &output, nullptr);
        if (last_code_ == RESAMPLE_ERR_NEED_MORE_INPUT) return static_cast<long>(written);
        if (last_code_ != RESAMPLE_OK) return -1;
        written += output.length / sample;
    }
}

int64_t Ours::output_precision() const {
    int64_t bits = 16;
#ifdef ZU_QUERY_OUTPUT_PRECISION
    if (handle_ == nullptr || zuResampleQuery(handle_, ZU_QUERY_OUTPUT_PRECISION, &bits) != RESAMPLE_OK) bits = 16;
#endif
    return bits;
}

bool accepts_quality(int32_t quality) {
    ResampleApi api{};
    ResampleInstance *h = nullptr;
    if (zuGetResampleAPI(&api) != RESAMPLE_OK || api.Init(&h, 0, nullptr) != RESAMPLE_OK) return false;
    // Outside strict mode a refused value still returns OK and leaves the quality as it
    // was: the value in force tells.
    int64_t in_force = -1;
    const bool ok = api.SetParam(h, PARAM_QUALITY, &quality) == RESAMPLE_OK &&
                    zuResampleQuery(h, PARAM_QUALITY, &in_force) == RESAMPLE_OK && in_force == quality;
    api.Uninit(h);
    return ok;
}

}  // namespace zubench
