// Command line of zuresample.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuresample {

struct Options {
    std::optional<int> rate;      // output rate; default: the input's
    std::optional<int> channels;  // output channels; default: the input's
    int quality = 1;
    uint32_t selectMask = 0xFFFF;
    std::optional<int> bits;      // -b: output sample bits, 16, 24 or 32; default the input's
    bool floatOutput = false;     // -e float: 32-bit float output
    bool noDither = false;        // --no-dither: cut the low bits where samples narrow to 16
    bool raw = false;
    bool compat = false;          // block-relative timing instead of the exact grid
    bool quiet = false;
    bool verbose = false;         // -v: what each conversion did, in detail
    bool force = false;
    bool ignoreLength = false;    // an input shorter than its header says is no failure
    double gainDb = 0.0;          // --gain: applied to the input before converting
    bool guard = false;           // -G: lower the gain just enough that nothing clips
    int jobs = 1;
    std::string outputDir;        // -o: every input goes into this folder
    std::string format;           // -f: output format for -o (an extension), default the input's
    std::string type;             // -t: format of the single output (needed for "-")
    std::vector<std::string> inputs;
    std::string output;           // the single output file (without -o)
    std::optional<std::string> generate;  // --generate FILE
    double seconds = 2.0;         // length of the generated signal
    bool help = false;
    bool version = false;
};

// Parses argv; on a usage error returns nothing and sets *error to a sentence. Options
// that contradict each other are usage errors too, found here before any work starts.
std::optional<Options> parse_options(int argc, char **argv, std::string *error);

const char *usage_text();
std::string version_text();

// The name of a quality ("medium" for 1), and what it does ("cubic").
const char *quality_name(int quality);
const char *quality_method(int quality);

}  // namespace zuresample
