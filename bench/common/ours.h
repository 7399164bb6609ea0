// One zuResample instance driven through its C entry table the way a media host does:
// hand a chunk of input, then ask for output until the library wants more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zuResample/zuResample.h"

namespace zubench {

struct Format {
    int32_t inRate = 48000;
    int32_t outRate = 48000;
    int32_t inChannels = 2;
    int32_t outChannels = 2;
    int32_t sampleBytes = 2;
    int32_t quality = 1;
    // 1: output instants kept exactly across frames (PARAM_CONTINUOUS_TIMING), set before
    // the first frame; 0: the default block-relative timing.
    int32_t continuous = 0;
    // Bytes of one output sample, little-endian: 2 (16-bit), 3 (packed 24-bit) or 4
    // (32-bit integer); ours through ZU_PARAM_OUTPUT_FORMAT when wider than 2.
    int32_t outBytes = 2;
    // 1: the library cuts its delay (ZU_PARAM_TRIM_DELAY), so output frame k lies at input
    // time k x in / out.
    int32_t trimDelay = 0;
};

// Output samples (all channels) that `in_frames` input frames can produce at most, with
// room for the frames the library holds back between chunks.
std::size_t output_bound(const Format &f, std::size_t in_frames);

class Ours {
public:
    // Qualities 3 and up take their rates in Hz (ZU_PARAM_IN_RATE_HZ: any rate), the
    // others from the table.
    explicit Ours(const Format &f);
    ~Ours();
    Ours(const Ours &) = delete;
    Ours &operator=(const Ours &) = delete;

    bool ok() const { return handle_ != nullptr; }
    const Format &format() const { return format_; }
    // Feeds `bytes` of input and collects every whole frame's output into `out`, which
    // holds `room` samples of the format's outBytes. Returns the output samples written,
    // or -1 when a call fails with anything but "need more input" (last_code() tells which).
    long feed(const uint8_t *in, std::size_t bytes, void *out, std::size_t room);
    uint32_t last_code() const { return last_code_; }
    // The significant bits the output carries as the library reports them
    // (ZU_QUERY_OUTPUT_PRECISION; 16 where the tree has no such query).
    int64_t output_precision() const;
    // The instance, for reading its configuration (the filter taps) after a frame.
    const ResampleInstance *instance() const { return handle_; }

private:
    Format format_;
    ResampleApi api_{};
    ResampleInstance *handle_ = nullptr;
    uint32_t last_code_ = RESAMPLE_OK;
};

// Whether the library puts `quality` in force for PARAM_QUALITY: a tree that refuses a
// quality has not built it, and the bench reports it so instead of measuring another.
bool accepts_quality(int32_t quality);

// Frames per GetOutputData call: 512 for mono input, 256 otherwise.
constexpr int32_t frame_length(int32_t in_channels) { return in_channels == 1 ? 512 : 256; }

}  // namespace zubench
