#include "output_limits.hpp"

#include <sndfile.h>

#include <cstdio>

namespace zuresample {

namespace {

// Room left for the header and the chunks libsndfile writes beside the audio; it keeps
// the 32-bit sizes (RIFF/FORM: the whole file less 8 bytes; AU: the audio, with
// 0xFFFFFFFF meaning "unknown") below their ends.
constexpr int64_t kHeaderRoom = 4096;
constexpr int64_t k32BitEnd = int64_t{0xFFFFFFFF};

const char *short_name(int format) {
    switch (format) {
        case SF_FORMAT_WAV: return "WAV";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_AU: return "AU";
        default: return "audio";
    }
}

std::string size_text(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return text;
}

}  // namespace

int64_t audio_byte_limit(int format) {
    switch (format) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU: return k32BitEnd - kHeaderRoom;
        default: return kNoLimit;  // W64, RF64, CAF: 64-bit sizes; FLAC may leave its count out
    }
}

std::string too_large_text(int format, int64_t bytes) {
    return "the output would take " + size_text(bytes) + ", past the 4 GiB " + short_name(format) +
           " can hold; write .w64, .rf64, .caf or .wav (RF64 past 4 GiB) instead";
}

OutputPlan plan_output(int format, int64_t frames, int channels, int sampleBytes) {
    OutputPlan plan;
    plan.format = format;
    plan.byteLimit = audio_byte_limit(format);
    const int64_t frameBytes = int64_t{channels} * sampleBytes;
    const bool known = frames >= 0 && frames <= kNoLimit / frameBytes;
    const int64_t bytes = known ? frames * frameBytes : kNoLimit;
    if (bytes <= plan.byteLimit) return plan;
    if (format == SF_FORMAT_WAV) {
        // Also for an unknown length: libsndfile writes the header as RF64 or, when the
        // file ends below 4 GiB, as a plain WAV.
        plan.format = SF_FORMAT_RF64;
        plan.autoDowngrade = true;
        plan.byteLimit = kNoLimit;
    } else if (known) {
        plan.refusal = too_large_text(format, bytes);
    }
    return plan;
}

}  // namespace zuresample
