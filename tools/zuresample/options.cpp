#include "options.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "audio_file.hpp"

namespace zuresample {

const char *usage_text() {
    return R"(Usage:
  zuresample [options] INPUT OUTPUT        convert one file
  zuresample [options] -o DIR INPUT...     convert files into the folder DIR
  zuresample --generate FILE [-r HZ] [-c N] [--seconds S]
                                           write a test signal (sine and sweep)

Reads WAV, FLAC, AIFF and the other formats libsndfile opens; 16-, 24- and 32-bit
integer input is converted at its own width, other encodings are read as 32-bit.
Writes 16-bit PCM in the format of the output file's extension (WAV when it has none).

Options:
  -r, --rate HZ         output sample rate (default: the input's). Supported rates:
                        8000 11025 12000 16000 22050 24000 32000 44100 48000
                        64000 88200 96000 176400 192000
  -c, --channels N      output channels, 1 to 7 (default: the input's)
  -q, --quality N       0 linear, 1 cubic (default), 2 cubic with smoothing
  -s, --select MASK     take only the input channels whose bits are set
                        (bit 0 = first channel; 0x2 = the second channel alone)
  -o, --output-dir DIR  write each output as DIR/<input name> (DIR is created)
  -f, --format EXT      output format with -o: wav, flac, aiff, caf, w64, rf64, au
                        (default: the input's format)
  -t, --type EXT        format of OUTPUT whatever its extension (wav, flac, aiff,
                        caf, w64, rf64, au); needed when OUTPUT is - (standard output)
  -j, --jobs N          convert N files at once on N threads (default 1)
      --raw             keep the converter's output untouched: its start-up delay
                        and the silence that completes the last frame stay in
      --compat          block-relative timing, the library's default mode: each
                        frame restarts the output grid (about 0.1% longer at
                        44100 -> 48000). Without it the output is on the exact grid
                        and N input frames give round(N x out / in) frames
      --force           overwrite outputs that exist
      --ignore-length   accept an input shorter than its header says (otherwise
                        converted with a warning and exit status 1)
      --quiet           no progress bar and no line per converted file
      --seconds S       length of the --generate signal (default 2)
  -h, --help            this text

Outputs appear only when complete: each is written to a temporary file beside it
and renamed at the end. A symbolic link is followed (its target is written, the
link stays); a FIFO, a device or standard output (-) is written through. One line
per file (on stderr when the audio goes to standard output); the exit status is 1
when any file failed, 2 for a usage error and 130 when interrupted (INT, TERM,
QUIT, HUP), which removes the file in progress.

Examples:
  zuresample in.wav out.wav -r 48000 -c 2 -q 1
  zuresample -r 16000 -o out/ -j 8 *.flac
  zuresample -c 1 --select 0x1 interview.aiff left.wav
  zuresample --generate test.wav -r 44100 -c 2 --seconds 3
  zuresample in.flac - -t wav -r 48000 | aplay
)";
}

namespace {

constexpr const char *kNeedsType =
    "standard output (-) has no extension to tell its format: give -t, for example -t wav";

bool parse_int(std::string_view text, long min, long max, long *value) {
    const std::string s(text);
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end != '\0' || errno != 0 || v < min || v > max) return false;
    *value = v;
    return true;
}

}  // namespace

std::optional<Options> parse_options(int argc, char **argv, std::string *error) {
    Options o;
    std::vector<std::string> positional;
    auto fail = [error](std::string text) {
        *error = std::move(text);
        return std::optional<Options>{};
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_inline = false;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            has_inline = true;
        }
        auto next = [&]() -> bool {
            if (has_inline) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        long n = 0;
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "-r" || arg == "--rate") {
            if (!next() || !parse_int(value, 1, 10000000, &n)) {
                return fail("-r needs a sample rate in Hz, for example -r 48000");
            }
            o.rate = static_cast<int>(n);
        } else if (arg == "-c" || arg == "--channels") {
            if (!next() || !parse_int(value, 1, 64, &n)) {
                return fail("-c needs a channel count, 1 to 7");
            }
            o.channels = static_cast<int>(n);
        } else if (arg == "-q" || arg == "--quality") {
            if (!next() || !parse_int(value, 0, 2, &n)) {
                return fail("-q needs a quality: 0, 1 or 2");
            }
            o.quality = static_cast<int>(n);
        } else if (arg == "-s" || arg == "--select") {
            if (!next() || !parse_int(value, 0, 0xFFFFFFFFL, &n)) {
                return fail("--select needs a channel mask, for example 0x3");
            }
            o.selectMask = static_cast<uint32_t>(n);
        } else if (arg == "-o" || arg == "--output-dir") {
            if (!next() || value.empty()) return fail("-o needs a folder");
            o.outputDir = value;
        } else if (arg == "-f" || arg == "--format") {
            if (!next() || value.empty()) return fail("-f needs a format, for example -f wav");
            o.format = value[0] == '.' ? value.substr(1) : value;
        } else if (arg == "-t" || arg == "--type") {
            if (!next() || value.empty()) return fail("-t needs a format, for example -t wav");
            o.type = value[0] == '.' ? value.substr(1) : value;
            if (format_for_extension(o.type) == 0) {
                return fail("-t " + value + ": unknown format; use one of " + known_extensions());
            }
        } else if (arg == "-j" || arg == "--jobs") {
            if (!next() || !parse_int(value, 1, 1024, &n)) {
                return fail("-j needs a number of jobs, 1 to 1024");
            }
            o.jobs = static_cast<int>(n);
        } else if (arg == "--seconds") {
            char *end = nullptr;
            if (!next()) return fail("--seconds needs a length in seconds");
            o.seconds = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(o.seconds > 0 && o.seconds <= 3600)) {
                return fail("--seconds needs a length above 0 and up to 3600");
            }
        } else if (arg == "--generate") {
            if (!next() || value.empty()) return fail("--generate needs an output file");
            o.generate = value;
        } else if (arg == "--raw") {
            o.raw = true;
        } else if (arg == "--compat") {
            o.compat = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--ignore-length") {
            o.ignoreLength = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg + " (see zuresample --help)");
        } else {
            positional.push_back(arg);
        }
        if (has_inline && (arg == "--raw" || arg == "--compat" || arg == "--force" ||
                           arg == "--quiet" || arg == "--help" || arg == "--ignore-length")) {
            return fail("option " + arg + " takes no value");
        }
    }
    if (o.help) return o;
    if (o.generate) {
        if (!positional.empty()) return fail("--generate takes no input files");
        if (*o.generate == "-" && o.type.empty()) return fail(kNeedsType);
        return o;
    }
    if (!o.outputDir.empty()) {
        if (positional.empty()) return fail("no input files given");
        o.inputs = positional;
    } else {
        if (positional.size() != 2) {
            return fail(positional.size() < 2 ? "give an input and an output file, or -o DIR and inputs"
                                              : "several inputs need -o DIR to say where the outputs go");
        }
        o.inputs = {positional[0]};
        o.output = positional[1];
    }
    if (!o.format.empty() && o.outputDir.empty()) {
        return fail("-f applies with -o; otherwise the output file's extension (or -t) sets the format");
    }
    if (!o.type.empty() && !o.outputDir.empty()) return fail("-t sets the format of one output; with -o use -f");
    if (o.output == "-" && o.type.empty()) return fail(kNeedsType);
    return o;
}

}  // namespace zuresample
