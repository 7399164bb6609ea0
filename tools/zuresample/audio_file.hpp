// Audio files read through libsndfile, at the file's own sample width (output_file.hpp
// writes them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace zuresample {

struct AudioInfo {
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;  // as the header says; -1 when not known (a stream without a length)
    int width = 2;       // bytes per sample fed to the converter: 2, 3 or 4
    // The output's default sample format: the file's own width (16, 24 or 32 bits) or
    // float for floating point; 16 bits for other encodings.
    int outputBits = 16;
    bool floating = false;
    std::string format;  // for messages, e.g. "FLAC 24-bit"
    // The header announces more than the file holds (which libsndfile reads as a complete,
    // shorter file), and the frames it announces when known (-1 otherwise).
    bool headerLonger = false;
    int64_t announced = -1;
};

class InputFile {
public:
    // Throws std::runtime_error naming the file and the reason.
    explicit InputFile(const std::string &path);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    const AudioInfo &info() const { return info_; }
    // Up to frames frames, interleaved: 16-bit samples for width 2, otherwise int32
    // (24-bit values for width 3, full 32-bit values for width 4). 0 at the end, and
    // after a read that failed (a decoder that lost its way in a damaged or cut file).
    int64_t read(int64_t frames, std::vector<int16_t> &out16, std::vector<int32_t> &out32);
    // Why the reading ended early; empty when it reached the end.
    const std::string &read_error() const { return read_error_; }

private:
    std::string path_;
    sf_private_tag *file_ = nullptr;
    AudioInfo info_;
    bool integer_pcm_ = false;  // 32-bit reads straight from the file; otherwise via double
    std::vector<double> scratch_;
    std::string read_error_;
};

// The libsndfile major format for an extension (without the dot), or 0 when unknown.
int format_for_extension(const std::string &extension);
// The format of an output: the one type names (an extension), or else the one of the
// path's extension, WAV when it has none; 0 when the extension is not one we write.
int output_format(const std::string &path, const std::string &type);
// The extensions format_for_extension knows, for messages.
const char *known_extensions();
// libsndfile's short name of a major format ("WAV", "AIFF", ...), for messages.
std::string format_name(int format);

}  // namespace zuresample
