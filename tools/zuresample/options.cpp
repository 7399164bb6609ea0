/*
 * Turns the argument list into a checked Options value and holds the help, version and quality
 * texts that go with it. CLI11 only splits the arguments: switches and a few strings land in
 * Options directly, while numbers and the -q and -e values go into Given as text. parse_options
 * then converts them one at a time, looks for options that contradict each other and sorts the
 * positional names into inputs and output. The first problem found ends the parsing with one
 * sentence in *error and an empty result.
 */
#include "options.hpp"

#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "audio_file.hpp"
#include "zuResample/Resampler.hpp"

#ifndef ZURESAMPLE_VERSION
#define ZURESAMPLE_VERSION "unknown"
#endif

namespace zuresample {

// Defaults and ranges are typed by hand here: a change to kQualities, to the Options defaults or
// to a limit in parse_options has to be repeated in this text.
const char *usage_text() {
    return R"(Usage:
  zuresample [options] INPUT OUTPUT        convert one file
  zuresample [options] -o DIR INPUT...     convert files into the folder DIR
  zuresample --generate FILE [-r RATE] [-c N] [--seconds S]
                                           write a test signal (sine and sweep)

Reads WAV, FLAC, AIFF and the other formats libsndfile opens; 16-, 24- and 32-bit
integer input is converted at its own width, other encodings are read as 32-bit.
Writes PCM of the input's width (float input as float; other encodings as 16-bit), or
of -b/-e, in the format of the output file's extension (WAV when it has none).
Qualities 0 to 2 convert at 16 bits: wider output holds the 16-bit result widened,
except at equal rates and channels, where the input's own samples pass. Qualities 3
and 4 carry their result to 24- and 32-bit output.

Options:
  -r, --rate RATE       output sample rate in Hz, or in kHz with k: 48000, 48k,
                        22.05k (default: the input's). Qualities 0 to 2 take
                        8000 11025 12000 16000 22050 24000 32000 44100 48000
                        64000 88200 96000 176400 192000, for input and output;
                        qualities 3 and 4 any rate from 1000 to 768000 (-r 37800)
  -c, --channels N      output channels, 1 to 7 (default: the input's)
  -q, --quality Q       0 or low (linear), 1 or medium (cubic, the default),
                        2 or smooth (cubic with smoothing), 3 or high (a
                        windowed-sinc converter, exact timing, any rate),
                        4, very-high or vhq (a longer windowed sinc with
                        24/32-bit samples kept, for 24-bit masters)
  -s, --select MASK     take only the input channels whose bits are set
                        (bit 0 = first channel; 0x2 = the second channel alone);
                        the output has one channel per bit (so no -c)
  -b, --bits N          output sample bits: 16, 24 or 32 (default: the input's, as
                        far as the output format holds it: FLAC takes up to 24)
  -e, --encoding ENC    signed-integer (the default) or float (32-bit floating point)
      --no-dither       cut the low bits where 24- or 32-bit samples become 16-bit
                        ones; by default they are dithered (TPDF noise of one step,
                        the same on every run)
      --gain DB         change the level by DB decibels before converting
  -G, --guard           lower the gain just enough that nothing clips (reads each
                        input twice: the first pass finds the peak)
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
  -v, --verbose         say what each conversion did: rates, quality, channel map,
                        delay trimmed, gain, clipped samples, speed
      --quiet           no progress bar and no line per converted file
      --seconds S       length of the --generate signal (default 2)
  -h, --help            this text
      --version         versions of zuresample, the library and libsndfile

Outputs appear only when complete: each is written to a temporary file beside it
and renamed at the end. A symbolic link is followed (its target is written, the
link stays); a FIFO, a device or standard output (-) is written through. One line
per file (on stderr when the audio goes to standard output); samples clipped at
full scale are counted and reported. The exit status is 1 when any file failed,
2 for a usage error and 130 when interrupted (INT, TERM, QUIT, HUP), which removes
the file in progress.

Examples:
  zuresample in.wav out.wav -r 48k              44.1 kHz to 48 kHz, same channels
  zuresample -r 16000 -o out/ -j 8 *.flac       a folder of files, 8 at a time
  zuresample -s 0x1 interview.aiff left.wav     the first channel alone
  zuresample -b 16 master.flac cd.wav -r 44.1k  a 24-bit master to 16-bit (dithered)
  zuresample -G loud.wav safe.wav -r 44.1k      lower the level where it would clip
  zuresample in.flac - -t wav -r 48k | aplay    to standard output
  zuresample --generate test.wav -r 44100 -c 2 --seconds 3
)";
}

std::string version_text() {
    return std::string("zuresample ") + ZURESAMPLE_VERSION + " (zuResample " + ZURESAMPLE_VERSION + ", " +
           sf_version_string() + ")\n";
}

namespace {

struct Quality {
    int number;
    const char *name;
    const char *method;
    const char *alias = nullptr;  // a short name -q takes as well
};

// One table feeds the -q matching, quality_name() and quality_method(), so a new row reaches all
// three. Numbers, names and aliases must stay distinct, because the -q loop runs to the end and a
// later match would overwrite an earlier one.
constexpr Quality kQualities[] = {
    {0, "low", "linear"},
    {1, "medium", "cubic"},
    {2, "smooth", "cubic with smoothing"},
    {3, "high", "high fidelity"},
    {4, "very-high", "high fidelity for 24-bit masters", "vhq"},
};

// Asks the library instead of keeping a list: a configuration that is default except for the
// quality goes through validate(), whose result counts as true when it objects.
bool quality_available(int quality) {
    zu::ResamplerConfig c;
    c.quality = quality;
    return !zu::Resampler::validate(c);
}

constexpr const char *kNeedsType =
    "standard output (-) has no extension to tell its format: give -t, for example -t wav";

// Base 0 lets strtol read the prefix: 0x3 is 3, 12 is 12, and a leading zero means octal, so 010
// is 8. *value is written only on success, so a refused text leaves the caller's number alone.
bool parse_int(const std::string &s, long min, long max, long *value) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 0);
    // strtol reports overflow through errno, which is why it is cleared first. A stop before the
    // terminating zero means trailing text, as in 12x; an empty string stops at the zero at once,
    // so it needs its own test.
    if (s.empty() || *end != '\0' || errno != 0 || v < min || v > max) return false;
    *value = v;
    return true;
}

// "48000", "48k", "22.05k", "44.1K": a whole number of Hz.
bool parse_rate(const std::string &s, int *rate) {
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end == s.c_str()) return false;
    if (*end == 'k' || *end == 'K') {
        v *= 1000.0;
        ++end;
    }
    // Written as a negated range so that nan, which fails both comparisons, is refused. The upper
    // bound also keeps the cast to int within range.
    if (*end != '\0' || !(v >= 1 && v <= 10000000)) return false;
    const double whole = std::round(v);
    // Multiplying by 1000 can leave a tiny binary remainder, hence the tolerance: 22.05k rounds to
    // 22050 and passes, while 22.0505k gives 22050.5, is half a hertz off and fails.
    if (std::abs(v - whole) > 1e-6) return false;
    *rate = static_cast<int>(whole);
    return true;
}

// Same whole-text rule as parse_int, for decimals; both bounds are included and *value keeps its
// default on failure.
bool parse_number(const std::string &s, double min, double max, double *value) {
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || !(v >= min && v <= max)) return false;
    *value = v;
    return true;
}

std::string without_dot(const std::string &ext) { return !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext; }

// What the command line gives, as text; checked and converted after CLI11 parsed it.
struct Given {
    // Kept as text so that messages can quote what was typed. An empty string here does not prove
    // that an option was absent, since -r "" gives one as well; parse_options asks the CLI::Option
    // pointers instead.
    std::string rate, channels, quality, select, jobs, gain, seconds, bits, encoding;
    std::vector<std::string> positional;
};

}  // namespace

const char *quality_name(int quality) {
    for (const Quality &q : kQualities) {
        if (q.number == quality) return q.name;
    }
    return "?";
}

const char *quality_method(int quality) {
    for (const Quality &q : kQualities) {
        if (q.number == quality) return q.method;
    }
    return "?";
}

// Works in stages that build on each other: parse, report leftovers, leave early for help or
// version, convert the given values, check combinations, assign the positional names. error must
// point to a string, since a failure writes through it; on success it is not touched.
std::optional<Options> parse_options(int argc, char **argv, std::string *error) {
    Options o;
    Given g;
    auto fail = [error](std::string text) {
        *error = std::move(text);
        return std::optional<Options>{};
    };

    CLI::App app("converts audio files with zuResample", "zuresample");
    // Removing CLI11's own help option frees -h and --help, which are added again below as a plain
    // flag; with both present the second definition would be rejected.
    app.set_help_flag();  // usage_text() is the help
    app.allow_extras();   // unknown options are reported below, in our words
    // Has to come before the add_option calls, because an option copies these defaults when it is
    // created. With it, -r 44100 -r 48000 yields 48000 and is no error.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one counts
    auto *rate = app.add_option("-r,--rate", g.rate);
    auto *channels = app.add_option("-c,--channels", g.channels);
    auto *quality = app.add_option("-q,--quality", g.quality);
    auto *select = app.add_option("-s,--select", g.select);
    auto *bits = app.add_option("-b,--bits", g.bits);
    auto *encoding = app.add_option("-e,--encoding", g.encoding);
    auto *no_dither = app.add_flag("--no-dither", o.noDither);
    auto *gain = app.add_option("--gain", g.gain);
    auto *guard = app.add_flag("-G,--guard", o.guard);
    auto *dir = app.add_option("-o,--output-dir", o.outputDir);
    auto *format = app.add_option("-f,--format", o.format);
    auto *type = app.add_option("-t,--type", o.type);
    auto *jobs = app.add_option("-j,--jobs", g.jobs);
    auto *raw = app.add_flag("--raw", o.raw);
    auto *compat = app.add_flag("--compat", o.compat);
    app.add_flag("--force", o.force);
    auto *ignore = app.add_flag("--ignore-length", o.ignoreLength);
    app.add_flag("-v,--verbose", o.verbose);
    app.add_flag("--quiet", o.quiet);
    auto *seconds = app.add_option("--seconds", g.seconds);
    app.add_option("--generate", o.generate);
    app.add_flag("-h,--help", o.help);
    app.add_flag("--version", o.version);
    app.add_option("files", g.positional);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch &e) {
        const std::string what = e.what();
        // CLI11 puts the option's name before the first colon of this message; only that part is
        // kept, giving for example "--rate needs a value". ArgumentMismatch derives from
        // ParseError, so its handler has to stand first.
        return fail(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError &e) {
        return fail(e.what());
    }
    // allow_extras() lets unknown options through the parser, so without this loop a mistyped one
    // would be ignored silently. The separator -- may be among the leftovers and is no error.
    for (const std::string &extra : app.remaining()) {
        if (extra != "--") return fail("unknown option " + extra + " (see zuresample --help)");
    }
    // Help and version win over the checks below: -h with a bad -r or without files still returns
    // the options.
    if (o.help || o.version) return o;

    long n = 0;
    if (*rate) {
        int hz = 0;
        if (!parse_rate(g.rate, &hz)) {
            return fail("-r " + g.rate + ": give a sample rate in Hz, or in kHz with k (48000, 48k, 22.05k), "
                        "that is a whole number of Hz");
        }
        o.rate = hz;
    }
    if (*channels) {
        if (!parse_int(g.channels, 1, 64, &n)) return fail("-c needs a channel count, 1 to 7");
        o.channels = static_cast<int>(n);
    }
    if (*quality) {
        // -1 marks no match. The texts are compared, not parsed, so 3, high and vhq are found but
        // 03 is not.
        o.quality = -1;
        for (const Quality &q : kQualities) {
            if (g.quality == q.name || g.quality == std::to_string(q.number) ||
                (q.alias != nullptr && g.quality == q.alias)) {
                o.quality = q.number;
            }
        }
        if (o.quality < 0) {
            return fail("-q " + g.quality + ": give a quality, 0 to 4 or low, medium, smooth, high, very-high (vhq)");
        }
        if (!quality_available(o.quality)) {
            return fail("-q " + g.quality + ": quality " + std::to_string(o.quality) + " (" + quality_name(o.quality) +
                        ") is not available in this build of the library; use 0, 1 or 2 (low, medium, smooth)");
        }
    }
    if (*select) {
        // Starts at 1 because an empty mask would select nothing. 0x5 has bits 0 and 2 set and so
        // takes the first and third channels.
        if (!parse_int(g.select, 1, 0xFFFFFFFFL, &n)) return fail("--select needs a channel mask, for example 0x3");
        o.selectMask = static_cast<uint32_t>(n);
    }
    if (*bits) {
        if (g.bits != "16" && g.bits != "24" && g.bits != "32") return fail("-b " + g.bits + ": give 16, 24 or 32");
        o.bits = std::stoi(g.bits);
    }
    if (*encoding) {
        const std::string &e = g.encoding;
        // True when the typed text begins the given word; a text longer than the word compares
        // unequal. The length test is needed because an empty text would begin any word.
        const auto prefix_of = [&e](const char *word) {
            return e.size() >= 1 && std::string(word).compare(0, e.size(), e) == 0;
        };
        // Abbreviations need two letters: fl and floating give float output, f alone ends in the
        // error. signed-integer changes nothing, as floatOutput starts out false.
        if (e == "float" || (e.size() >= 2 && prefix_of("floating-point"))) {
            o.floatOutput = true;
        } else if (!(e == "signed" || (e.size() >= 2 && prefix_of("signed-integer")))) {
            return fail("-e " + e + ": give float or signed-integer");
        }
    }
    if (o.floatOutput && o.bits && *o.bits != 32) {
        return fail("-e float is 32-bit: -b " + g.bits + " contradicts it; leave out -b or give -b 32");
    }
    if (*gain && !parse_number(g.gain, -200.0, 200.0, &o.gainDb)) {
        return fail("--gain needs a level change in decibels, -200 to 200, for example --gain -3");
    }
    if (*jobs) {
        if (!parse_int(g.jobs, 1, 1024, &n)) return fail("-j needs a number of jobs, 1 to 1024");
        o.jobs = static_cast<int>(n);
    }
    if (*seconds && !parse_number(g.seconds, 1e-6, 3600.0, &o.seconds)) {
        return fail("--seconds needs a length above 0 and up to 3600");
    }
    // An empty folder name has to stop here: further down outputDir.empty() decides between the
    // two ways to name outputs, and -o "" would pass for no -o at all.
    if (*dir && o.outputDir.empty()) return fail("-o needs a folder");
    if (*format) {
        o.format = without_dot(o.format);
        if (format_for_extension(o.format) == 0) {
            return fail("-f " + o.format + ": unknown format; use one of " + known_extensions());
        }
    }
    if (*type) {
        o.type = without_dot(o.type);
        if (format_for_extension(o.type) == 0) {
            return fail("-t " + o.type + ": unknown format; use one of " + known_extensions());
        }
    }

    // Options that contradict each other.
    if (o.verbose && o.quiet) return fail("-v and --quiet contradict each other; give one");
    // popcount gives the number of selected channels: --select 0x5 has 2, so -c 2 agrees and -c 1
    // is refused. The default mask 0xFFFF stands for no selection and is not compared.
    if (o.channels && o.selectMask != 0xFFFF && *o.channels != std::popcount(o.selectMask)) {
        return fail("-c " + std::to_string(*o.channels) + " contradicts --select " + g.select + ", which selects " +
                    std::to_string(std::popcount(o.selectMask)) +
                    " channel(s): the output has one channel per selected channel; leave out -c");
    }
    if (*seconds && !o.generate) return fail("--seconds sets the length of the --generate signal");
    if (o.generate) {
        // These options have no effect on a generated signal, so the first one found is named in
        // an error instead of being ignored. A new option that affects only conversions belongs in
        // this list.
        for (const CLI::Option *opt :
             {quality, select, gain, guard, dir, format, jobs, raw, compat, ignore, bits, encoding, no_dither}) {
            if (*opt) return fail("--generate takes -r, -c, -t, --seconds, --force, -v and --quiet; not " + opt->get_name());
        }
        if (!g.positional.empty()) return fail("--generate takes no input files");
        if (*o.generate == "-" && o.type.empty()) return fail(kNeedsType);
        // Leaves before the positional names are handled, so inputs and output stay empty in this
        // mode and the target is *o.generate.
        return o;
    }
    if (!o.outputDir.empty()) {
        if (g.positional.empty()) return fail("no input files given");
        o.inputs = g.positional;
        if (!o.type.empty()) return fail("-t sets the format of one output; with -o use -f");
    } else {
        // Without -o there are exactly two names, input first. A third is an error, because
        // nothing would then say where each output goes.
        if (g.positional.size() != 2) {
            return fail(g.positional.size() < 2 ? "give an input and an output file, or -o DIR and inputs"
                                                : "several inputs need -o DIR to say where the outputs go");
        }
        o.inputs = {g.positional[0]};
        o.output = g.positional[1];
        if (!o.format.empty()) {
            return fail("-f applies with -o; otherwise the output file's extension (or -t) sets the format");
        }
        if (o.output == "-" && o.type.empty()) return fail(kNeedsType);
    }
    if (o.guard) {
        for (const std::string &input : o.inputs) {
            if (input == "-") {
                return fail("-G reads each input twice (the first pass finds the peak); standard input (-) "
                            "can be read once only: use --gain instead");
            }
        }
    }
    return o;
}

}  // namespace zuresample
