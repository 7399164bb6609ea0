// One converter stream over numpy views: what zuresample.Resampler and zuresample.resample
// run on, with no Python object in sight (it runs with the interpreter's lock released).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "samples.hpp"
#include "zuResample/Resampler.hpp"

namespace zupy {

struct Setup {
    int in_rate;
    int out_rate;
    int in_channels;
    int out_channels;     // with a select mask: ignored, one channel per selected one
    int quality;
    uint32_t select_mask;  // 0xFFFF: mix to out_channels
    Kind kind;
};

// The configuration's problem in words, or empty when the library takes it.
std::string problem_with(const Setup &setup);

class Stream {
public:
    // The setup must have no problem (problem_with).
    explicit Stream(const Setup &setup);

    const Setup &setup() const { return setup_; }
    int output_channels() const { return rs_.output_channels(); }
    int64_t delay_frames() const { return rs_.delay_frames(); }
    int64_t output_frames_for(int64_t input_frames) const { return rs_.output_frames_for(input_frames); }

    // Converts the view; the output that is ready is appended to out (interleaved), whose
    // type is the output's (with_output_type).
    template <typename Out>
    void process(const View &in, std::vector<Out> &out);
    // Ends the stream, appending the rest of its output; a new stream starts.
    template <typename Out>
    void flush(std::vector<Out> &out);
    void reset() { rs_.reset(); }

    // A whole stream into out, which has room for exactly output_frames_for(in.frames)
    // frames; returns the frames written (that many, as the library promises).
    template <typename Out>
    int64_t convert_all(const View &in, Out *out, std::size_t capacity_samples);

private:
    // Feeds frames to the converter, interleaved as it reads them: in place when they lie
    // so, else through a piece buffer. To a vector, or to the caller's buffer (then stops
    // when that is full).
    template <typename Sink>
    void feed(const View &in, Sink &&sink);

    Setup setup_;
    zu::Resampler rs_;
    std::vector<int16_t> piece16_;  // frames gathered for the converter
    std::vector<int32_t> piece32_;
};

}  // namespace zupy
