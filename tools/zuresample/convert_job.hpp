// Converting one file: read, convert through zu::Resampler, write, rename when done.
#pragma once

#include <atomic>
#include <string>

#include "options.hpp"
#include "progress.hpp"

namespace zuresample {

struct Job {
    std::string input;
    std::string output;
};

struct Converted {
    std::string line;       // what was converted
    std::string detail;     // how, for -v: quality, channel map, timing, delay, speed
    std::string warning;    // a problem that did not stop the conversion (input cut short)
    std::string notice;     // worth a warning, not a failure (samples clipped)
    bool onStdout = false;  // the audio went to standard output: the lines go to stderr
};

// Converts one file; throws std::runtime_error with a message that names the file and
// the reason. Stops early when cancel becomes true.
Converted convert_file(const Job &job, const Options &options, Progress &progress,
                       const std::atomic<bool> &cancel);

// Writes the test signal of --generate: a 1 kHz sine on the first channel, a rising sweep
// on the second and sines of other pitches on any further channel, at -6 dBFS.
Converted generate_signal(const std::string &path, const std::string &type, int rate, int channels,
                          double seconds, bool replace, const std::atomic<bool> &cancel);

}  // namespace zuresample
