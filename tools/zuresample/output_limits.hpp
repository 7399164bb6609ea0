// How large an output each container can hold, and how an output of a known length is
// written so that its header never wraps: a WAV past 4 GiB becomes RF64, a format with no
// large variant is refused before the first write.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace zuresample {

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

struct OutputPlan {
    int format = 0;              // libsndfile major format to open
    bool autoDowngrade = false;  // RF64 that ends as a plain WAV when it stays small
    int64_t byteLimit = kNoLimit;  // bytes of audio the format can hold
    std::string refusal;         // why the output cannot be written; empty when it can
};

// Audio bytes a file of the major format can hold, header included in the reckoning.
int64_t audio_byte_limit(int format);

// The plan for an output of frames frames (negative: not known before the end) of
// channels samples of sampleBytes bytes each. A known length past the limit turns WAV into
// RF64 and is refused for any other bounded format; an unknown length is checked as it is
// written (OutputFile), with WAV opened as RF64 that falls back to WAV when it stays small.
OutputPlan plan_output(int format, int64_t frames, int channels, int sampleBytes);

// The sentence for audio of bytes bytes that does not fit format ("... past the 4 GiB a
// AIFF file can hold; ...").
std::string too_large_text(int format, int64_t bytes);

}  // namespace zuresample
