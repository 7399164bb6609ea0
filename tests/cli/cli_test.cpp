// zuresample end to end: files written with libsndfile go through the tool, and the files
// it writes are read back and compared with zu::Resampler on the same samples.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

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
// the wrapper.
std::vector<int16_t> expected(const fs::path &input, zu::ResamplerConfig c) {
    SF_INFO info{};
    SNDFILE *f = sf_open(input.c_str(), SFM_READ, &info);
    const auto n = static_cast<std::size_t>(info.frames * info.channels);
    const int sub = info.format & SF_FORMAT_SUBMASK;
    std::vector<int16_t> out;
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

    Result run(const std::string &args) {
        const std::string out = dir_.string() + ".out", err = dir_.string() + ".err";
        const std::string cmd = "cd '" + dir_.string() + "' && '" ZURESAMPLE_BIN "' " + args + " >'" +
                                out + "' 2>'" + err + "' </dev/null";
        Result r;
        const int status = std::system(cmd.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        fs::remove(out);
        fs::remove(err);
        return r;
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
    {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, "out.flac", "-r 44100 -q 2", 44100, 2, SF_FORMAT_FLAC, 2, 0xFFFF, false},
    {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 48000, 1, "out.aiff", "-r 16000 -c 2", 16000, 2, SF_FORMAT_AIFF, 1, 0xFFFF, false},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2, "out.wav", "--rate=44100 -q 0", 44100, 2, SF_FORMAT_WAV, 0, 0xFFFF, false},
    {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, "out.wav", "-r 48000", 48000, 1, SF_FORMAT_WAV, 1, 0xFFFF, false},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6, "out", "-c 2", 48000, 2, SF_FORMAT_WAV, 1, 0xFFFF, false},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, "right.wav", "--select 0x2 -r 32000", 32000, 1, SF_FORMAT_WAV, 1, 0x2, false},
    {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 32000, 2, "out.caf", "-r 48000 --raw --compat", 48000, 2, SF_FORMAT_CAF, 1, 0xFFFF, true, zu::Timing::compat},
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
         {"odd.wav: unsupported input sample rate 44000 Hz; supported rates: 8000, 11025"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav -r 50000", 1, {"output sample rate 50000 Hz", "192000 Hz"}},
        {[](const Cli &t) { std::ofstream(t.at("junk.wav")) << "not audio at all"; }, "junk.wav out.wav", 1,
         {"cannot read junk.wav: "}},
        {[](const Cli &) {}, "missing.wav out.wav", 1, {"cannot read missing.wav: no such file"}},
        {[](const Cli &t) {
             write_audio(t.at("full.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100);
             fs::resize_file(t.at("full.flac"), fs::file_size(t.at("full.flac")) / 2);
         },
         "full.flac out.wav -r 48000", 1, {"full.flac"}},
        {wav("nine.wav", 48000, 9), "nine.wav out.wav -c 2", 1, {"nine.wav: 9 channels; the converter takes 1 to 8"}},
        {wav("eight.wav", 48000, 8), "eight.wav out.wav", 1, {"choose 1 to 7 output channels with -c"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav -c 8", 1, {"output channel count 8 (1 to 7)"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav --select 0x4", 1, {"names input channel 2"}},
        {wav("in.wav", 44100, 2), "in.wav out.mp3", 1, {"unknown output format .mp3", "flac"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav --bogus", 2, {"unknown option --bogus", "--help"}},
        {wav("in.wav", 44100, 2), "in.wav out.wav -q 5", 2, {"-q needs a quality"}},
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
