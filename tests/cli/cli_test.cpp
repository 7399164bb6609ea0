// zuresample end to end: files written with libsndfile go through the tool, and the files
// it writes are read back and compared with zu::Resampler on the same samples.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "level.hpp"
#include "output_limits.hpp"
#include "progress.hpp"
#include "zuResample/Resampler.hpp"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int lines(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A test signal: a different sine on every channel, at half scale.
double signal(int64_t frame, int channel, int rate) {
    return 0.5 * std::sin(2 * 3.141592653589793 * (300.0 + 200.0 * channel) * static_cast<double>(frame) / rate);
}

void write_audio(const fs::path &path, int format, int rate, int channels, int64_t frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<double> d(static_cast<std::size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) d[static_cast<std::size_t>(i * channels + c)] = signal(i, c, rate);
    }
    EXPECT_EQ(sf_writef_double(f, d.data(), frames), frames);
    sf_close(f);
}

struct Audio {
    SF_INFO info{};
    std::vector<int16_t> samples;
};

Audio read_16bit(const fs::path &path) {
    Audio a;
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f) return a;
    a.samples.resize(static_cast<std::size_t>(a.info.frames * a.info.channels));
    sf_readf_short(f, a.samples.data(), a.info.frames);
    sf_close(f);
    return a;
}

// What the tool must have written: the input's samples at the width it feeds them, through
// the wrapper (Out: the output's sample type, as c.output takes it).
template <typename Out = int16_t>
std::vector<Out> expected(const fs::path &input, zu::ResamplerConfig c) {
    SF_INFO info{};
    SNDFILE *f = sf_open(input.c_str(), SFM_READ, &info);
    const auto n = static_cast<std::size_t>(info.frames * info.channels);
    const int sub = info.format & SF_FORMAT_SUBMASK;
    std::vector<Out> out;
    if (sub == SF_FORMAT_PCM_16) {
        std::vector<int16_t> s(n);
        sf_readf_short(f, s.data(), info.frames);
        c.sampleBytes = 2;
        zu::Resampler rs(c);
        rs.convert(std::span<const int16_t>(s), out);
        rs.finish(out);
    } else {
        std::vector<int32_t> s(n);
        if (sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32) {
            sf_readf_int(f, s.data(), info.frames);
            c.sampleBytes = sub == SF_FORMAT_PCM_24 ? 3 : 4;
            if (c.sampleBytes == 3) {
                for (auto &v : s) v >>= 8;
            }
        } else {
            std::vector<double> d(n);
            sf_readf_double(f, d.data(), info.frames);
            for (std::size_t i = 0; i < n; ++i) {
                s[i] = static_cast<int32_t>(std::lrint(std::clamp(d[i] * 2147483648.0, -2147483648.0, 2147483647.0)));
            }
            c.sampleBytes = 4;
        }
        zu::Resampler rs(c);
        rs.convert(std::span<const int32_t>(s), out);
        rs.finish(out);
    }
    sf_close(f);
    return out;
}

class Cli : public testing::Test {
public:
    void SetUp() override {
        std::string dir = (fs::temp_directory_path() / "zu_cli_XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        dir_ = dir;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path at(const std::string &name) const { return dir_ / name; }

    // Runs the tool in the test's folder with its standard output on a pipe (as a reader of
    // "-" gets it); feed, when given, is a command piped into its standard input
    // (otherwise it reads /dev/null). args may hold shell redirections.
    Result run(const std::string &args, const std::string &feed = "") {
        const std::string err = dir_.string() + ".err";
        const std::string cmd = "cd '" + dir_.string() + "' && " + (feed.empty() ? "" : feed + " | ") + "'" ZURESAMPLE_BIN "' " +
                                args + " 2>'" + err + "'" + (feed.empty() ? " </dev/null" : "");
        Result r;
        FILE *pipe = popen(cmd.c_str(), "r");
        if (!pipe) return r;
        char block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) r.out.append(block, n);
        const int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = slurp(err);
        fs::remove(err);
        return r;
    }

    // Starts the tool in the test's folder with in and out (-1: /dev/null) as its standard
    // input and output, stderr into err, every signal at its default; returns its pid.
    pid_t spawn(const std::vector<std::string> &args, int in, int out, const fs::path &err) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
        else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
        else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attr, &all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<std::string> words{ZURESAMPLE_BIN};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, ZURESAMPLE_BIN, &actions, &attr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        return pid;
    }

    // The exit status, or minus the signal that ended the process.
    static int wait_for(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // Every name in the folder (recursively), sorted: shows left-over or partial files.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto &e : fs::recursive_directory_iterator(dir_)) {
            names.push_back(fs::relative(e.path(), dir_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

struct FormatCase {
    const char *input;
    int format, rate, channels;
    const char *output;
    const char *args;
    int outRate, outChannels, outMajor, quality;
    uint32_t mask;
    bool raw;
    zu::Timing timing = zu::Timing::continuous;
};

constexpr int64_t kFrames = 5000;

const FormatCase kFormats[] = {
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, "out.wav", "-r 48000 -c 2 -q 1", 48000, 2, SF_FORMAT_WAV, 1, 0xFFFF, false},
    {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, "out.flac", "-r 44100 -q 2 -b 16", 44100, 2, SF_FORMAT_FLAC, 2, 0xFFFF, false},
    {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 48000, 1, "out.aiff", "-r 16000 -c 2 --bits=16", 16000, 2, SF_FORMAT_AIFF, 1, 0xFFFF, false},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2, "out.wav", "--rate=44100 -q 0 -b 16", 44100, 2, SF_FORMAT_WAV, 0, 0xFFFF, false},
    {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, "out.wav", "-r 48000", 48000, 1, SF_FORMAT_WAV, 1, 0xFFFF, false},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6, "out", "-c 2", 48000, 2, SF_FORMAT_WAV, 1, 0xFFFF, false},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, "right.wav", "--select 0x2 -r 32000", 32000, 1, SF_FORMAT_WAV, 1, 0x2, false},
    {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 32000, 2, "out.caf", "-r 48000 --raw --compat -b 16", 48000, 2, SF_FORMAT_CAF, 1, 0xFFFF, true, zu::Timing::compat},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, "out.wav", "--compat -r 48000 -q 2", 48000, 2, SF_FORMAT_WAV, 2, 0xFFFF, false, zu::Timing::compat},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 16000, 1, "out.flac", "-r 8000", 8000, 1, SF_FORMAT_FLAC, 1, 0xFFFF, false},
};

TEST_F(Cli, ConvertsEveryFormatAsTheWrapperDoes) {
    for (const FormatCase &f : kFormats) {
        SCOPED_TRACE(testing::Message() << f.input << " -> " << f.output << " " << f.args);
        write_audio(at(f.input), f.format, f.rate, f.channels, kFrames);
        const Result r = run(std::string(f.input) + " " + f.output + " " + f.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines(r.out), 1) << r.out;
        EXPECT_NE(r.out.find(std::string(f.input) + " -> " + f.output), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";
        const Audio a = read_16bit(at(f.output));
        EXPECT_EQ(a.info.samplerate, f.outRate);
        EXPECT_EQ(a.info.channels, f.outChannels);
        EXPECT_EQ(a.info.format, f.outMajor | SF_FORMAT_PCM_16);
        const zu::ResamplerConfig c{.inRate = f.rate, .outRate = f.outRate, .inChannels = f.channels,
                                    .outChannels = f.outChannels, .quality = f.quality,
                                    .selectMask = f.mask, .raw = f.raw, .timing = f.timing};
        EXPECT_TRUE(a.samples == expected(at(f.input), c)) << "samples differ from the wrapper's";
        if (!f.raw) {
            EXPECT_EQ(a.info.frames, zu::Resampler(c).output_frames_for(kFrames));
        }
        fs::remove(at(f.input));
        fs::remove(at(f.output));
        EXPECT_TRUE(listing().empty()) << "files left behind";
    }
}

// The output's samples: the input's width by default (floating point stays float, as far as
// the container holds it: FLAC to 24 bits), or -b and -e; 24- and 32-bit input dithered
// where it becomes 16-bit unless --no-dither. Each as the wrapper converts it.
TEST_F(Cli, WritesTheInputsWidthOrTheOneAskedFor) {
    struct Case {
        int format;
        const char *output, *args;
        int subtype;  // of the output
        zu::SampleFormat samples;
        zu::Dither dither = zu::Dither::automatic;
    };
    const Case kCases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", "", SF_FORMAT_PCM_24, zu::SampleFormat::s24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.flac", "-q 2", SF_FORMAT_PCM_24, zu::SampleFormat::s24},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_32, "out.aiff", "", SF_FORMAT_PCM_32, zu::SampleFormat::s32},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", "", SF_FORMAT_FLOAT, zu::SampleFormat::f32},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", "", SF_FORMAT_PCM_24, zu::SampleFormat::s24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", "-e float", SF_FORMAT_FLOAT, zu::SampleFormat::f32},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.caf", "-b 24", SF_FORMAT_PCM_24, zu::SampleFormat::s24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", "-b 16", SF_FORMAT_PCM_16, zu::SampleFormat::s16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", "-b 16 --no-dither", SF_FORMAT_PCM_16, zu::SampleFormat::s16,
         zu::Dither::off},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "out.wav", "-b 24 -e signed-integer", SF_FORMAT_PCM_24, zu::SampleFormat::s24},
    };
    for (const Case &k : kCases) {
        SCOPED_TRACE(testing::Message() << k.output << " " << k.args << " from " << std::hex << k.format);
        write_audio(at("in.wav"), k.format, 48000, 2, kFrames);
        const Result r = run(std::string("in.wav ") + k.output + " -r 44100 " + k.args);
        ASSERT_EQ(r.status, 0) << r.err;
        SF_INFO info{};
        SNDFILE *f = sf_open(at(k.output).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, k.subtype);
        const auto n = static_cast<std::size_t>(info.frames * info.channels);
        const zu::ResamplerConfig c{.inRate = 48000, .outRate = 44100, .quality = std::strstr(k.args, "-q 2") ? 2 : 1,
                                    .output = k.samples, .dither = k.dither};
        if (k.samples == zu::SampleFormat::f32) {
            std::vector<float> got(n);
            sf_readf_float(f, got.data(), info.frames);
            EXPECT_TRUE(got == expected<float>(at("in.wav"), c));
        } else if (k.samples == zu::SampleFormat::s16) {
            std::vector<int16_t> got(n);
            sf_readf_short(f, got.data(), info.frames);
            EXPECT_TRUE(got == expected<int16_t>(at("in.wav"), c));
        } else {
            std::vector<int32_t> got(n);
            sf_readf_int(f, got.data(), info.frames);
            if (k.samples == zu::SampleFormat::s24) {
                for (auto &v : got) v >>= 8;
            }
            EXPECT_TRUE(got == expected<int32_t>(at("in.wav"), c));
        }
        sf_close(f);
        EXPECT_NE(r.out.find(k.samples == zu::SampleFormat::f32 ? "32-bit float" : "-bit,"), std::string::npos) << r.out;
        fs::remove(at("in.wav"));
        fs::remove(at(k.output));
    }
    // What cannot be: FLAC holds no 32-bit samples, float is 32-bit, widths are 16, 24, 32.
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, kFrames);
    const Result flac32 = run("in.wav out.flac -b 32");
    EXPECT_EQ(flac32.status, 1);
    EXPECT_NE(flac32.err.find("cannot hold 32-bit"), std::string::npos) << flac32.err;
    EXPECT_EQ(run("in.wav out.wav -e float -b 24").status, 2);
    EXPECT_EQ(run("in.wav out.wav -b 8").status, 2);
    EXPECT_EQ(run("in.wav out.wav -e ulaw").status, 2);
}

struct ErrorCase {
    std::function<void(const Cli &)> setup;
    const char *args;
    int status;
    std::vector<const char *> says;
};

TEST_F(Cli, ErrorsNameTheFileAndLeaveNothingBehind) {
    auto wav = [](const char *name, int rate, int channels, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
        return [=](const Cli &t) { write_audio(t.at(name), format, rate, channels, 3000); };
    };
    const ErrorCase cases[] = {
        {wav("odd.wav", 44000, 2), "odd.wav out.wav -r 48000", 1,
         {"odd.wav: the input sample rate 44000 Hz is not a table rate: it needs quality 3 (high) or 4 (very high)"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav -r 50000", 1, {"output sample rate 50000 Hz", "needs quality 3"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav -r 900", 1, {"output sample rate 900 Hz", "192000 Hz"}},
        {[](const Cli &t) { std::ofstream(t.at("junk.wav")) << "not audio at all"; }, "junk.wav out.wav", 1,
         {"cannot read junk.wav: "}},
        {[](const Cli &) {}, "missing.wav out.wav", 1, {"cannot read missing.wav: no such file"}},
        {wav("nine.wav", 48000, 9), "nine.wav out.wav -c 2", 1, {"nine.wav: 9 channels; the converter takes 1 to 8"}},
        {wav("eight.wav", 48000, 8), "eight.wav out.wav", 1, {"choose 1 to 7 output channels with -c"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav -c 8", 1, {"output channel count 8 (1 to 7)"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav --select 0x4", 1, {"names input channel 2"}},
        {wav("in.wav", 44100, 2), "in.wav out.mp3", 2, {"unknown output format .mp3", "flac"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav --bogus", 2, {"unknown option --bogus", "--help"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav -q 5", 2, {"-q 5: give a quality"}},
        {wav("in.wav", 44100, 2), "in.wav", 2, {"give an input and an output"}},
        {wav("in.wav", 44100, 2), "a.wav b.wav c.wav", 2, {"need -o DIR"}},
    };
    for (const ErrorCase &e : cases) {
        SCOPED_TRACE(e.args);
        for (const auto &p : fs::directory_iterator(dir_)) fs::remove_all(p.path());
        e.setup(*this);
        const auto before = listing();
        const Result r = run(e.args);
        EXPECT_EQ(r.status, e.status);
        for (const char *text : e.says) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), e.status == 2 ? 2 : 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(), before) << "no output, no temporary file";
    }
}

// Command lines as users of other converters write them, and the ones that contradict
// themselves: exit status, what stderr (or stdout) says, and the output's rate, length and
// channels. A usage error (2) leaves nothing behind.
TEST_F(Cli, CommandLines) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4410);
    zu::ResamplerConfig high;
    high.quality = 3;
    const bool has_high = !zu::Resampler::validate(high);
    struct Case {
        const char *args;
        int status;
        const char *says;
        int rate = 0;  // of out.wav when the run succeeds (0: no output to check)
        sf_count_t frames = 0;
        int channels = 2;
    };
    const Case cases[] = {
        {"in.wav out.wav -r 48k", 0, "", 48000, 4800},
        {"in.wav out.wav -r48000", 0, "", 48000, 4800},
        {"in.wav out.wav --rate=48k", 0, "", 48000, 4800},
        {"in.wav out.wav -r 22.05k", 0, "", 22050, 2205},
        {"-q1 -r 32K in.wav out.wav", 0, "", 32000, 3200},
        {"in.wav out.wav --quality=smooth -r 16k", 0, "", 16000, 1600},
        {"in.wav out.wav -q low -c 1", 0, "", 44100, 4410, 1},
        {"in.wav out.wav --select 0x2 -c 1", 0, "", 44100, 4410, 1},
        {"-- in.wav out.wav", 0, "", 44100, 4410},
        {"in.wav out.wav -r 22.05k --rate=48k", 0, "", 48000, 4800},  // the last one counts
        {"in.wav out.wav -r 48k -v", 0,
         "quality 1 (medium, cubic), channels 2 -> 2 (as they are), continuous timing, delay trimmed 2 frame(s), "
         "0 sample(s) clipped, converted in ", 48000, 4800},
        {"in.wav out.wav -s 0x2 -q 0 --raw --compat -v", 0,
         "quality 0 (low, linear), channels 2 -> 1 (select 0x2: input channel(s) 2), block-relative timing, "
         "raw (nothing trimmed)", 44100, 4608, 1},  // equal rates: 18 whole frames of 256
        {"in.wav out.wav -c 1 -v", 0, "channels 2 -> 1 (mixed by the library)", 44100, 4410, 1},
        {"in.wav out.wav --quality=high", has_high ? 0 : 2,
         has_high ? "" : "quality 3 (high) is not available in this build", has_high ? 44100 : 0, 4410},
        {"in.wav out.wav -q high -r 37800", 0, "", 37800, 3780},
        {"in.wav out.wav -q 3 -r 44.1k -c 1 -v", 0, "quality 3 (high, high fidelity), channels 2 -> 1", 44100, 4410, 1},
        {"in.wav out.wav -r 37.8k", 1, "in.wav: the output sample rate 37800 Hz is not a table rate: it needs quality 3"},
        {"in.wav out.wav -q high -r 800", 1, "800 Hz (1000 to 768000 Hz)"},
        {"in.wav out.wav -r 48.5", 2, "-r 48.5: give a sample rate in Hz, or in kHz with k"},
        {"in.wav out.wav -r 22.0501k", 2, "that is a whole number of Hz"},
        {"in.wav out.wav -r fast", 2, "-r fast: give a sample rate"},
        {"in.wav out.wav -r", 2, "--rate needs a value"},
        {"in.wav out.wav -q 7", 2, "-q 7: give a quality, 0 to 4 or low, medium, smooth, high, very-high (vhq)"},
        {"in.wav out.wav --gain loud", 2, "--gain needs a level change in decibels"},
        {"in.wav out.wav -s 0x3 -c 1", 2, "-c 1 contradicts --select 0x3, which selects 2 channel(s)"},
        {"-o dir -f mp3 in.wav", 2, "-f mp3: unknown format; use one of wav"},
        {"-o dir -t wav in.wav", 2, "-t sets the format of one output; with -o use -f"},
        {"in.wav out.wav -f flac", 2, "-f applies with -o"},
        {"in.wav out.wav -v --quiet", 2, "-v and --quiet contradict each other"},
        {"in.wav out.wav --seconds 3", 2, "--seconds sets the length of the --generate signal"},
        {"--generate g.wav -q 2", 2, "--generate takes -r, -c, -t, --seconds, --force, -v and --quiet; not --quality"},
        {"- out.wav -G", 2, "standard input (-) can be read once only"},
        {"in.wav out.wav -x", 2, "unknown option -x"},
        {"--version", 0, "zuresample "},
        {"--version", 0, "libsndfile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const auto before = listing();
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.err + r.out).find(c.says), std::string::npos) << r.out << r.err;
        if (c.status == 2) {
            EXPECT_EQ(lines(r.err), 2) << r.err;
            EXPECT_EQ(listing(), before) << "nothing written";
        }
        if (c.rate == 0) continue;
        const Audio a = read_16bit(at("out.wav"));
        EXPECT_EQ(a.info.samplerate, c.rate);
        EXPECT_EQ(a.info.frames, c.frames);
        EXPECT_EQ(a.info.channels, c.channels);
        EXPECT_EQ(a.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        fs::remove(at("out.wav"));
    }
}

// 16-bit samples into a WAV file, as given.
void write_samples(const fs::path &path, int rate, int channels, const std::vector<int16_t> &samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

int peak_of(const std::vector<int16_t> &samples) {
    int peak = 0;
    for (int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

// A full-scale square wave rings past full scale when converted: the clipped samples are
// counted and warned about (exit status 0), -G lowers the gain just enough that nothing
// clips, --gain scales the input exactly, and -G leaves a file that does not clip as it is.
TEST_F(Cli, ClippingIsCountedAndGuardedAgainst) {
    std::vector<int16_t> square(4410 * 2), half(4410 * 2);
    for (std::size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / 2) % 100 < 50 ? 32767 : -32767;
        half[i] = static_cast<int16_t>(std::lrint(16000 * std::sin(0.05 * static_cast<double>(i / 2))));
    }
    write_samples(at("square.wav"), 44100, 2, square);
    write_samples(at("half.wav"), 44100, 2, half);

    Result r = run("square.wav out.wav -r 48000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("zuresample: warning: square.wav: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" sample(s) clipped; try --gain -1, or -G to lower the gain just enough"), std::string::npos) << r.err;
    EXPECT_GE(peak_of(read_16bit(at("out.wav")).samples), 32767);

    r = run("square.wav out.wav -r 48000 --force -G -v");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" dB (-G), 0 sample(s) clipped"), std::string::npos) << r.out;
    const int guarded = peak_of(read_16bit(at("out.wav")).samples);
    EXPECT_LT(guarded, 32767);
    EXPECT_GT(guarded, 32767 * 0.995) << "lowered more than needed";

    // Positive gain clips at the input; -G takes it back to what fits.
    r = run("half.wav out.wav --force --gain 12 -v");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("gain 12.00 dB, "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("sample(s) clipped; try a lower --gain"), std::string::npos) << r.err;
    r = run("half.wav out.wav --force --gain 12 -G -v");
    EXPECT_NE(r.out.find("gain 6.2"), std::string::npos) << r.out;  // 16000 up to full scale: 6.22 dB
    EXPECT_EQ(r.err, "");

    // -6.02 dB halves every sample: exactly the wrapper's conversion of the halved input.
    r = run("half.wav out.wav -r 48000 --force --gain -6.020599913279624");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int32_t> halved(half.size());
    for (std::size_t i = 0; i < half.size(); ++i) halved[i] = int32_t{half[i]} * 32768;
    zu::Resampler rs({.inRate = 44100, .outRate = 48000, .inChannels = 2, .outChannels = 2, .sampleBytes = 4});
    std::vector<int16_t> want;
    rs.convert(std::span<const int32_t>(halved), want);
    rs.finish(want);
    EXPECT_TRUE(read_16bit(at("out.wav")).samples == want);

    // Nothing to guard against: the output is the one without -G.
    ASSERT_EQ(run("half.wav plain.wav -r 48000").status, 0);
    r = run("half.wav out.wav -r 48000 --force -G -v");
    EXPECT_NE(r.out.find("gain 0.00 dB (-G)"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(at("out.wav")), slurp(at("plain.wav")));
}

// The guard's gain from a measuring pass: lowered only as far as the peak needs (with two
// steps of the pass as margin), never raised, and limited by the input's own peak on the
// 32-bit scale, where -2^31 (a 16-bit -32768 at unity) still fits.
TEST(GuardedFactor, LowersJustEnough) {
    struct Case {
        double wanted, attenuation;
        int passPeak;
        double inputPeak, factor;
    };
    const double full = 2147483647.0;
    const Case cases[] = {
        {1.0, 8, 2000, 1 << 30, 1.0},                        // far from full scale
        {1.0, 8, 4093, 2147483648.0, 1.0},                   // (4093 + 2) * 8 = 32760: fits, -32768 too
        {1.0, 8, 4500, 1 << 30, 32766.0 / (4502 * 8)},       // rings past full scale
        {0.5, 8, 5000, 1 << 30, 0.5 * 32766.0 / (5002 * 8)},
        {4.0, 8, 2000, 1 << 30, full / (1 << 30)},           // +12 dB: the input itself would clip
        {2.0, 64, 100, 1 << 29, 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << " / " << c.attenuation << ", peak " << c.passPeak);
        EXPECT_DOUBLE_EQ(zuresample::guarded_factor(c.wanted, c.attenuation, c.passPeak, c.inputPeak), c.factor);
    }
}

// The progress bar: share, speed as a multiple of real time, time left, files.
TEST(ProgressText, ShowsSpeedAndTimeLeft) {
    using zuresample::Progress;
    EXPECT_EQ(Progress::text(30, 120, 10, 1, 3), "[#######.......................]  25%  3.0x  0:30 left  1/3 files");
    EXPECT_EQ(Progress::text(0, 120, 0.5, 0, 1), "[..............................]   0%");
    EXPECT_EQ(Progress::text(60, 36060, 1, 0, 1), "[..............................]   0%  60.0x  10:00 left");
    EXPECT_EQ(Progress::text(100, 36100, 0.5, 0, 1), "[..............................]   0%  200.0x  3:00 left");
    EXPECT_EQ(Progress::text(10, 40000, 10, 0, 1), "[..............................]   0%  1.0x  11:06:30 left");
    EXPECT_EQ(Progress::text(50, 0, 2, 0, 1), "50.0 s of audio  25.0x") << "total not known";
}

// Every way an input can be bad, in one batch between two good files, one job at a time
// and four: one line per bad file naming it and the reason, the good ones converted, no
// output or temporary file for a bad one, exit status 1. A full device (/dev/full) stands
// for a full disk on the output side.
TEST_F(Cli, BadInputsAreReportedOneLineEachAndSpareTheRest) {
    write_audio(at("good1.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3000);
    write_audio(at("good2.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 1, 3000);
    struct Bad {
        const char *name;
        std::function<void(const fs::path &)> make;
        const char *says;
    };
    const Bad bad[] = {
        {"missing.wav", [](const fs::path &) {}, "cannot read missing.wav: no such file"},
        {"folder.wav", [](const fs::path &p) { fs::create_directory(p); }, "cannot read folder.wav: it is a folder"},
        {"garbage.wav", [](const fs::path &p) { std::ofstream(p) << std::string(5000, 'x'); },
         "cannot read garbage.wav: "},
        {"empty.wav", [](const fs::path &p) { std::ofstream{p}; }, "cannot read empty.wav: "},
        {"odd.wav", [](const fs::path &p) { write_audio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44000, 2, 100); },
         "odd.wav: the input sample rate 44000 Hz is not a table rate"},
        {"nine.wav", [](const fs::path &p) { write_audio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 9, 100); },
         "nine.wav: 9 channels; the converter takes 1 to 8"},
        {"locked.wav", [](const fs::path &p) {
             write_audio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 100);
             fs::permissions(p, fs::perms::none);
         },
         geteuid() == 0 ? nullptr : "cannot read locked.wav: permission denied"},  // root reads it anyway
    };
    std::string args = "good1.wav";
    for (const Bad &b : bad) {
        b.make(at(b.name));
        args += std::string(" ") + b.name;
    }
    args += " good2.flac";
    for (const char *jobs : {"-j 1", "-j 4"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(at("out"));
        const Result r = run("-r 48000 -o out " + std::string(jobs) + " " + args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.out), geteuid() == 0 ? 3 : 2) << r.out;
        int reported = 0;
        for (const Bad &b : bad) {
            if (!b.says) continue;
            ++reported;
            EXPECT_NE(r.err.find("zuresample: error: " + std::string(b.says)), std::string::npos) << r.err;
        }
        EXPECT_EQ(lines(r.err), reported) << r.err;
        std::vector<std::string> made;
        for (const auto &e : fs::directory_iterator(at("out"))) made.push_back(e.path().filename().string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, (geteuid() == 0 ? std::vector<std::string>{"good1.wav", "good2.flac", "locked.wav"}
                                        : std::vector<std::string>{"good1.wav", "good2.flac"}));
        EXPECT_EQ(read_16bit(at("out/good2.flac")).info.frames, 1500);
    }
    fs::permissions(at("locked.wav"), fs::perms::owner_all);

    const Result r = run("good1.wav /dev/full -r 48000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("zuresample: error: cannot "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << r.err;
}

// Input cut short, in each container libsndfile writes. libsndfile reads a PCM container
// cut short as a complete shorter file, so only the header's own count shows the loss; a
// FLAC decoder loses sync. Each is converted as far as it goes, with one warning naming
// the file, and exit status 1; --ignore-length accepts it. A CAF cut inside its header
// cannot be opened at all.
TEST_F(Cli, InputCutShortIsReportedForEveryContainer) {
    struct Case {
        const char *name;
        int format;
        int64_t keep;  // bytes kept; 0: half the file
        const char *says;
    };
    const Case cases[] = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, "cut.wav: the audio ends after 239 of the 20000 frames its header announces (truncated or damaged)"},
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0, "cut.wav: the audio ends after 9996 of the 20000 frames"},
        {"cut.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1000, "cut.wav: the audio ends after 230 of the 20000 frames"},
        {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1000, "cut.aiff: the audio ends after 236 of the 20000 frames"},
        {"cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1000, "cut.au: the audio ends after 244 of the 20000 frames"},
        {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1000, "cut.rf64: the audio ends after 224 of the 20000 frames"},
        {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1000, "cut.w64: the file is shorter than its header says; 224 frames read"},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, "of the 20000 frames its header announces (truncated or damaged: Error : flac decoder lost sync.)"},
        {"cut.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1000, "cannot read cut.caf: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        for (const auto &p : fs::directory_iterator(dir_)) fs::remove_all(p.path());
        write_audio(at(c.name), c.format, 44100, 2, 20000);
        fs::resize_file(at(c.name), c.keep ? static_cast<std::uintmax_t>(c.keep) : fs::file_size(at(c.name)) / 2);
        const bool opens = c.format != (SF_FORMAT_CAF | SF_FORMAT_PCM_16);
        Result r = run(std::string(c.name) + " out.wav -r 48000");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (!opens) {
            EXPECT_FALSE(fs::exists(at("out.wav")));
            continue;
        }
        EXPECT_NE(r.err.find("out.wav holds what was read (--ignore-length to accept it)"), std::string::npos) << r.err;
        const zu::ResamplerConfig config{.inRate = 44100, .outRate = 48000, .inChannels = 2, .outChannels = 2};
        const Audio a = read_16bit(at("out.wav"));
        if (c.format != (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)) {
            // Every frame the cut file holds, converted.
            EXPECT_TRUE(a.samples == expected(at(c.name), config)) << a.info.frames << " frames";
        } else {
            EXPECT_GT(a.info.frames, 0);
        }
        r = run(std::string(c.name) + " out.wav -r 48000 --force --ignore-length");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_16bit(at("out.wav")).samples, a.samples);
    }
}

// Without --compat the output has exactly round(N x out / in) frames; with it, the
// block-relative layout's (5000 frames at 44100 Hz: 5442 and 5449 at 48000 Hz).
TEST_F(Cli, CompatKeepsTheBlockLayout) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 5000);
    const std::pair<const char *, sf_count_t> runs[] = {{"", 5442}, {" --compat", 5449}};
    for (const auto &[option, frames] : runs) {
        SCOPED_TRACE(option);
        const Result r = run(std::string("in.wav out.wav -r 48000 --force") + option);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_16bit(at("out.wav")).info.frames, frames);
    }
}

TEST_F(Cli, ExistingOutputNeedsForce) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2000);
    std::ofstream(at("out.wav")) << "keep me";
    Result r = run("in.wav out.wav -r 48000");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out.wav exists; use --force to replace it"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(at("out.wav")), "keep me");
    r = run("in.wav out.wav -r 48000 --force");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_16bit(at("out.wav")).info.samplerate, 48000);
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.wav", "out.wav"}));
    // An output folder instead of a file name takes the input's name.
    fs::create_directory(at("dir"));
    EXPECT_EQ(run("in.wav dir -r 16000").status, 0);
    EXPECT_EQ(read_16bit(at("dir/in.wav")).info.samplerate, 16000);
}

TEST_F(Cli, BatchReportsEveryFileAndFailsWhenOneFails) {
    for (const char *name : {"a.flac", "b.flac", "c.flac"}) {
        write_audio(at(name), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 6000);
    }
    std::ofstream(at("junk.flac")) << "broken";
    Result r = run("-r 16000 -o out -j 8 a.flac b.flac junk.flac c.flac");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.out), 3) << r.out;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("junk.flac"), std::string::npos) << r.err;
    for (const char *name : {"out/a.flac", "out/b.flac", "out/c.flac"}) {
        const Audio a = read_16bit(at(name));
        EXPECT_EQ(a.info.samplerate, 16000) << name;
        EXPECT_EQ(a.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << name;
    }
    EXPECT_FALSE(fs::exists(at("out/junk.flac")));

    r = run("-r 48000 -o wavs -f wav -j 2 --quiet a.flac b.flac c.flac");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(read_16bit(at("wavs/c.wav")).info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // A second run into the same folder refuses to replace, file by file.
    r = run("-r 48000 -o wavs -f wav a.flac b.flac");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 2) << r.err;
}

// The size decision, on lengths no test could afford to write: a WAV that would pass its
// 32-bit sizes becomes RF64 (also when its length is not known), AIFF and AU are refused,
// the 64-bit containers take anything.
TEST(OutputPlan, KeepsEveryHeaderBelowItsLimit) {
    using zuresample::kNoLimit;
    const int64_t limit = zuresample::audio_byte_limit(SF_FORMAT_WAV);
    struct Case {
        int format;
        int64_t frames;
        int channels;
        int planned;
        bool downgrade;
        bool refused;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV, 48000, 2, SF_FORMAT_WAV, false, false},
        {SF_FORMAT_WAV, limit / 4, 2, SF_FORMAT_WAV, false, false},       // just fits
        {SF_FORMAT_WAV, limit / 4 + 1, 2, SF_FORMAT_RF64, true, false},   // one frame more
        {SF_FORMAT_WAV, 1728000000, 2, SF_FORMAT_RF64, true, false},      // 10 h at 48 kHz stereo
        {SF_FORMAT_WAV, -1, 2, SF_FORMAT_RF64, true, false},              // length not known
        {SF_FORMAT_WAV, limit / 14, 7, SF_FORMAT_WAV, false, false},
        {SF_FORMAT_AIFF, limit / 14, 7, SF_FORMAT_AIFF, false, false},
        {SF_FORMAT_AIFF, 311040000, 7, SF_FORMAT_AIFF, false, true},      // 27 min at 192 kHz, 7 ch
        {SF_FORMAT_AIFF, -1, 2, SF_FORMAT_AIFF, false, false},            // checked while written
        {SF_FORMAT_AU, limit / 2 + 1, 1, SF_FORMAT_AU, false, true},
        {SF_FORMAT_AU, limit / 2, 1, SF_FORMAT_AU, false, false},
        {SF_FORMAT_W64, 1728000000, 7, SF_FORMAT_W64, false, false},
        {SF_FORMAT_RF64, 1728000000, 7, SF_FORMAT_RF64, false, false},
        {SF_FORMAT_CAF, 1728000000, 7, SF_FORMAT_CAF, false, false},
        {SF_FORMAT_FLAC, 1728000000, 7, SF_FORMAT_FLAC, false, false},
        {SF_FORMAT_WAV, kNoLimit / 2, 7, SF_FORMAT_RF64, true, false},    // bytes past int64
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.frames << " x " << c.channels);
        const auto plan = zuresample::plan_output(c.format, c.frames, c.channels, 2);
        EXPECT_EQ(plan.format, c.planned);
        EXPECT_EQ(plan.autoDowngrade, c.downgrade);
        EXPECT_EQ(!plan.refusal.empty(), c.refused) << plan.refusal;
        if (c.refused) EXPECT_NE(plan.refusal.find("past the 4 GiB"), std::string::npos) << plan.refusal;
        // Whatever is written must still be checked against the limit of what was planned.
        EXPECT_EQ(plan.byteLimit, zuresample::audio_byte_limit(plan.format));
        EXPECT_EQ(plan.byteLimit == kNoLimit,
                  c.planned != SF_FORMAT_WAV && c.planned != SF_FORMAT_AIFF && c.planned != SF_FORMAT_AU);
    }
}

// A 44-byte WAV header announcing data_bytes of 16-bit mono, and a file of that length
// whose audio is a hole: long input that costs no disk.
void write_sparse_wav(const fs::path &path, int rate, uint32_t data_bytes) {
    auto le = [](std::string &s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string h = "RIFF";
    le(h, 36 + data_bytes, 4);
    h += "WAVEfmt ";
    le(h, 16, 4);
    le(h, 1, 2);                                    // PCM
    le(h, 1, 2);                                    // mono
    le(h, static_cast<uint32_t>(rate), 4);
    le(h, static_cast<uint32_t>(rate) * 2, 4);      // bytes per second
    le(h, 2, 2);                                    // block align
    le(h, 16, 2);                                   // bits
    h += "data";
    le(h, data_bytes, 4);
    std::ofstream(path, std::ios::binary) << h;
    fs::resize_file(path, h.size() + data_bytes);
}

TEST_F(Cli, RefusesAnOutputPastItsFormatsLimitBeforeWriting) {
    // 3 GB at 8000 Hz (52 h) gives 18 GB at 48000 Hz.
    write_sparse_wav(at("long.wav"), 8000, 3000000000u);
    const auto before = listing();
    for (const char *output : {"out.aiff", "out.au"}) {
        SCOPED_TRACE(output);
        const Result r = run(std::string("long.wav ") + output + " -r 48000");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(std::string("cannot write ") + output + ": the output would take 16.76 GiB, past the 4 GiB"),
                  std::string::npos) << r.err;
        EXPECT_EQ(listing(), before) << "nothing written";
    }
}

// A stream whose length is not known is opened as RF64 that falls back to a plain WAV:
// small, it must read as RIFF/WAVE with every frame (its format chunk is the extensible
// one RF64 uses).
TEST_F(Cli, WavOfUnknownLengthStaysPlainWhenSmall) {
    write_audio(at("in.au"), SF_FORMAT_AU | SF_FORMAT_PCM_16, 44100, 2, 5000);
    {
        std::fstream f(at("in.au"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(8);
        f.write("\xff\xff\xff\xff", 4);  // AU's data size: "not known"
    }
    const Result r = run("- out.wav -r 48000", "cat in.au");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(at("out.wav")).substr(0, 4), "RIFF");
    const Audio a = read_16bit(at("out.wav"));
    EXPECT_EQ(a.info.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16);
    EXPECT_EQ(a.info.frames, 5442);
}

// Where an output goes: a symbolic link's target (the link stays), a FIFO and a device
// written through (never replaced, no --force needed), standard output on a pipe or on a
// file, the input itself. Run as root too, where nothing stops a rename over /dev/null.
// Every WAV that comes out must hold what the same conversion writes to a plain file.
TEST_F(Cli, WritesThroughLinksFifosDevicesAndStandardOutput) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 5000);
    ASSERT_EQ(run("in.wav plain.wav -r 48000 --quiet").status, 0);
    const Audio plain = read_16bit(at("plain.wav"));
    ASSERT_EQ(plain.info.frames, 5442);
    auto is_link = [](const fs::path &p) { return fs::is_symlink(fs::symlink_status(p)); };
    struct Case {
        const char *what;
        std::function<void(const Cli &)> setup;
        const char *args;
        const char *result;  // the file that must hold the WAV; "" for what came on stdout
        std::function<void(const Cli &)> check;
        const char *feed = "";
    };
    const Case cases[] = {
        {"onto /dev/null", [](const Cli &) {}, "in.wav /dev/null -r 48000 --force", nullptr,
         [](const Cli &) {
             struct stat st {};
             ASSERT_EQ(stat("/dev/null", &st), 0);
             EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";
         }},
        {"onto a link to a new file", [](const Cli &t) { fs::create_directory(t.at("sub")); fs::create_symlink("sub/new.wav", t.at("link.wav")); },
         "in.wav link.wav -r 48000", "sub/new.wav",
         [&](const Cli &t) { EXPECT_TRUE(is_link(t.at("link.wav"))); }},
        {"onto a link to a file, replaced", [](const Cli &t) {
             fs::create_directory(t.at("sub"));
             std::ofstream(t.at("sub/old.wav")) << "old";
             fs::create_symlink(t.at("sub/old.wav"), t.at("link.wav"));
             fs::create_symlink("link.wav", t.at("link2.wav"));
         },
         "in.wav link2.wav -r 48000 --force", "sub/old.wav",
         [&](const Cli &t) {
             EXPECT_TRUE(is_link(t.at("link.wav")) && is_link(t.at("link2.wav")));
             for (const auto &e : fs::directory_iterator(t.at("sub"))) EXPECT_EQ(e.path().filename(), "old.wav");
         }},
        {"standard output, a pipe", [](const Cli &) {}, "in.wav - -t wav -r 48000", "", nullptr},
        {"standard output, a file", [](const Cli &) {}, "in.wav - -t wav -r 48000 >std.wav", "std.wav", nullptr},
        {"/dev/stdout, a pipe", [](const Cli &) {}, "in.wav /dev/stdout -r 48000 --force", "", nullptr},
        {"/dev/stdout, a file", [](const Cli &) {}, "in.wav /dev/stdout -r 48000 --force >std.wav", "std.wav", nullptr},
        {"standard input to standard output", [](const Cli &) {}, "- - -t wav -r 48000", "", nullptr, "cat in.wav"},
        {"the input itself", [](const Cli &t) { fs::copy_file(t.at("in.wav"), t.at("same.wav")); },
         "same.wav same.wav -r 48000 --force", "same.wav", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &p : fs::directory_iterator(dir_)) {
            if (p.path().filename() != "in.wav" && p.path().filename() != "plain.wav") fs::remove_all(p.path());
        }
        c.setup(*this);
        const Result r = run(c.args, c.feed);
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.result) {
            const fs::path result = *c.result ? at(c.result) : at("stdout.wav");
            if (!*c.result) std::ofstream(result, std::ios::binary) << r.out;
            const Audio a = read_16bit(result);
            EXPECT_EQ(a.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            EXPECT_TRUE(a.samples == plain.samples) << a.info.frames << " frames";
            if (!*c.result) EXPECT_TRUE(slurp(result) == slurp(at("plain.wav"))) << "not the bytes of the file";
        }
        if (c.check) c.check(*this);
        // The file's line goes to stderr when the audio takes stdout.
        const std::string args = c.args;
        const bool to_stdout = args.find(" - ") != std::string::npos || args.find("/dev/stdout") != std::string::npos;
        EXPECT_NE((to_stdout ? r.err : r.out).find("-> "), std::string::npos) << r.out.size() << " " << r.err;
    }

    // A FIFO read back by a reader: written through, still a FIFO.
    fs::remove(at("plain.wav.fifo"));
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    std::string back;
    std::thread reader([&] { back = slurp(at("fifo")); });
    const Result r = run("in.wav fifo -r 48000");
    // Frees the reader should the tool have failed before opening the FIFO.
    if (const int fd = open(at("fifo").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::ofstream(at("back.wav"), std::ios::binary) << back;
    EXPECT_TRUE(read_16bit(at("back.wav")).samples == plain.samples);
}

// A stream needs its header first: a length that is only known at the end suits AU or
// FLAC (which stream without one) and is refused for WAV; a terminal is refused; "-"
// without -t is a usage error before any work.
TEST_F(Cli, StandardOutputNeedsATypeAndAKnownLength) {
    write_audio(at("in.au"), SF_FORMAT_AU | SF_FORMAT_PCM_16, 44100, 1, 3000);
    const auto before = listing();
    Result r = run("in.au - -r 48000");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("give -t"), std::string::npos) << r.err;
    r = run("in.au - -t mp3");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-t mp3: unknown format"), std::string::npos) << r.err;
    r = run("in.au - -t wav -r 48000 --raw");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a WAV header holds the length"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listing(), before);
    r = run("in.au - -t au -r 48000 --raw");
    EXPECT_EQ(r.status, 0) << r.err;
    std::ofstream(at("raw.au"), std::ios::binary) << r.out;
    EXPECT_GT(read_16bit(at("raw.au")).info.frames, 3265);
    if (isatty(STDERR_FILENO)) {
        r = run("in.au - -t wav >/dev/tty");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("it is a terminal"), std::string::npos) << r.err;
    }
}

// A closed terminal (HUP), QUIT, INT and TERM in the middle of a file remove the file in
// progress and exit with 130. The input comes from a pipe the test holds open, so the tool
// is still converting when the signal comes.
TEST_F(Cli, SignalsRemoveTheFileInProgress) {
    write_audio(at("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 441000);
    const std::string wav = slurp(at("long.wav"));
    const fs::path err = dir_.string() + ".err";
    for (int sig : {SIGHUP, SIGQUIT, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const pid_t pid = spawn({"-", "out.wav", "-r", "48000"}, fds[0], -1, err);
        close(fds[0]);
        // Less than a pipe holds: the write cannot block, and the tool waits for the rest.
        ASSERT_EQ(::write(fds[1], wav.data(), 60000), 60000);
        bool started = false;
        for (int i = 0; i < 1000 && !started; ++i) {
            for (const auto &name : listing()) started |= name.find(".out.wav.zuresample-") == 0;
            if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(started) << "no temporary file appeared";
        kill(pid, sig);
        close(fds[1]);
        EXPECT_EQ(wait_for(pid), 130);
        EXPECT_EQ(listing(), std::vector<std::string>{"long.wav"}) << "nothing left behind";
        EXPECT_NE(slurp(err).find("interrupted"), std::string::npos) << slurp(err);
    }
    fs::remove(err);
}

// A reader of standard output that goes away: one error line, exit 1 (not death by
// SIGPIPE), nothing left behind.
TEST_F(Cli, AReaderThatGoesAwayIsReported) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 441000);
    const fs::path err = dir_.string() + ".err";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = spawn({"in.wav", "-", "-t", "wav", "-r", "48000"}, -1, fds[1], err);
    close(fds[1]);
    std::string head(1000, '\0');
    for (std::size_t got = 0; got < head.size();) {
        const ssize_t n = read(fds[0], head.data() + got, head.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    close(fds[0]);
    EXPECT_EQ(wait_for(pid), 1);
    const std::string text = slurp(err);
    EXPECT_EQ(lines(text), 1) << text;
    EXPECT_NE(text.find("cannot write -: its reader went away"), std::string::npos) << text;
    EXPECT_EQ(listing(), std::vector<std::string>{"in.wav"});
    fs::remove(err);
}

TEST_F(Cli, HelpAndGenerate) {
    Result r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char *text : {"Examples:", "--compat", "-j, --jobs", "--force", "--raw", "--quiet"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
    r = run("--generate sig.wav -r 44100 -c 2 --seconds 0.5");
    EXPECT_EQ(r.status, 0) << r.err;
    const Audio a = read_16bit(at("sig.wav"));
    EXPECT_EQ(a.info.frames, 22050);
    EXPECT_EQ(a.info.channels, 2);
    EXPECT_GT(*std::max_element(a.samples.begin(), a.samples.end()), 16000);
}

}  // namespace
