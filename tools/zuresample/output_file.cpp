/*
 * Decides where an output name leads and writes audio there through libsndfile. resolve_output()
 * finds the node behind the name; the OutputFile constructor then opens either a temporary file
 * beside a regular target or, for pipes, devices and standard output, the node itself. The write()
 * overloads count bytes and collect samples, flush() passes them on, and commit() closes the file
 * and renames a temporary one into place. Without a successful commit() the destructor removes the
 * temporary file, so an existing regular output stays as it was. Failures are thrown as
 * std::runtime_error with a full sentence.
 */
#include "output_file.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "audio_file.hpp"
#include "stream_sink.hpp"

namespace zuresample {

namespace fs = std::filesystem;

namespace {

// Samples buffered before a write: 1 MiB blocks keep the system calls few.
constexpr std::size_t kBlockSamples = std::size_t{1} << 19;

std::string errno_text(int e = errno) { return std::strerror(e); }

// A failed write in words; EPIPE means the reader of a pipe or FIFO went away.
std::string write_error(int e, const char *otherwise) {
    if (e == EPIPE) return "its reader went away (" + errno_text(e) + ")";
    return e ? errno_text(e) : otherwise;
}

SNDFILE *sndfile(sf_private_tag *f) { return reinterpret_cast<SNDFILE *>(f); }

// libsndfile's text for a failed write, without its "System error : " and final dot: the
// system's own words (No space left on device).
std::string sndfile_write_error(SNDFILE *f) {
    std::string text = sf_strerror(f);
    constexpr std::string_view kSystem = "System error : ";
    if (text.rfind(kSystem, 0) == 0) {
        text.erase(0, kSystem.size());
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace

// An empty path in the result means standard output, and regular selects the temporary-file route
// in OutputFile. Device, inode and mode are filled in only for a node that exists;
// open_temporary() later copies the mode to the replacement.
OutputTarget resolve_output(const std::string &name) {
    OutputTarget t;
    t.name = name;
    struct stat st {};
    struct stat out {};
    const bool has_stdout = fstat(STDOUT_FILENO, &out) == 0;
    if (name == "-") {
        t.regular = false;
        t.exists = has_stdout;
        st = out;
    } else if (stat(name.c_str(), &st) == 0) {
        // The node the name leads to through its links, as the kernel walks them (which
        // also takes /dev/stdout through /proc/self/fd/1 to the pipe or file behind it).
        t.exists = true;
        if (S_ISDIR(st.st_mode)) throw std::runtime_error("cannot write " + name + ": it is a folder");
        t.regular = S_ISREG(st.st_mode);
        t.path = name;
        // Device and inode together identify a node, whatever name leads to it. When the name is
        // the file that standard output is redirected to, renaming a new file over it would leave
        // the descriptor on the old one.
        if (has_stdout && st.st_dev == out.st_dev && st.st_ino == out.st_ino) {
            t.regular = false;  // standard output by another name: written through
            t.path.clear();
        } else if (t.regular) {
            // The temporary file goes beside the file itself, not beside a link to it.
            char *real = realpath(name.c_str(), nullptr);
            if (!real) throw std::runtime_error("cannot write " + name + ": " + errno_text());
            t.path = real;
            std::free(real);
        }
    } else {
        // Nothing there yet, or a link to a name that does not exist yet: the file is
        // made where the link points, and the link stays.
        fs::path p = name;
        // lstat looks at the link itself, so the loop ends at the first name that is missing or no
        // link. A relative target counts from the link's own folder: a/link pointing to ../b/x
        // becomes a/../b/x. The limit of 40 links ends a circle.
        for (int hops = 0; lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
            std::error_code ec;
            const fs::path to = fs::read_symlink(p, ec);
            if (ec || hops == 40) {
                throw std::runtime_error("cannot write " + name + ": cannot follow its symbolic link" +
                                         (ec ? ": " + ec.message() : std::string(" (a loop)")));
            }
            p = to.is_absolute() ? to : p.parent_path() / to;
        }
        t.path = p.string();
    }
    if (t.exists) {
        t.device = st.st_dev;
        t.inode = st.st_ino;
        t.mode = st.st_mode;
    }
    return t;
}

// Compares nodes and not names, so hard links, symbolic links and redirected standard input are
// recognised too. A target that does not exist yet equals nothing.
bool is_same_node(const OutputTarget &target, const std::string &input) {
    struct stat st {};
    const int r = input == "-" ? fstat(STDIN_FILENO, &st) : stat(input.c_str(), &st);
    return target.exists && r == 0 && st.st_dev == target.device && st.st_ino == target.inode;
}

namespace {

int subtype_of(OutputSamples samples) {
    switch (samples) {
    case OutputSamples::s24: return SF_FORMAT_PCM_24;
    case OutputSamples::s32: return SF_FORMAT_PCM_32;
    case OutputSamples::f32: return SF_FORMAT_FLOAT;
    default: return SF_FORMAT_PCM_16;
    }
}

}  // namespace

int sample_bytes(OutputSamples samples) {
    return samples == OutputSamples::s16 ? 2 : samples == OutputSamples::s24 ? 3 : 4;
}

const char *sample_name(OutputSamples samples) {
    switch (samples) {
    case OutputSamples::s24: return "24-bit";
    case OutputSamples::s32: return "32-bit";
    case OutputSamples::f32: return "32-bit float";
    default: return "16-bit";
    }
}

bool format_holds(int format, OutputSamples samples, int rate, int channels) {
    SF_INFO sfi{};
    sfi.samplerate = rate;
    sfi.channels = channels;
    sfi.format = format | subtype_of(samples);
    return sf_format_check(&sfi) != 0;
}

// The plan's refusal and the format are checked before anything is opened. A destructor does not
// run for a constructor that throws, so open_temporary() and open_node() clean up themselves when
// they fail.
OutputFile::OutputFile(const OutputTarget &target, const OutputPlan &plan, int rate, int channels,
                       int64_t frames, const std::atomic<bool> *cancel, OutputSamples samples)
    : name_(target.name), path_(target.path), regular_(target.regular), channels_(channels),
      format_(plan.format), byte_limit_(plan.byteLimit), samples_(samples) {
    if (!plan.refusal.empty()) throw std::runtime_error("cannot write " + name_ + ": " + plan.refusal);
    SF_INFO sfi{};
    sfi.samplerate = rate;
    sfi.channels = channels;
    sfi.format = plan.format | subtype_of(samples);
    if (!sf_format_check(&sfi)) {
        throw std::runtime_error("cannot write " + name_ + ": " + format_name(plan.format) + " cannot hold " +
                                 sample_name(samples) + (samples == OutputSamples::f32 ? "" : " PCM") + " with " +
                                 std::to_string(channels) + " channel(s) at " + std::to_string(rate) + " Hz");
    }
    if (regular_) {
        open_temporary(target, &sfi);
    } else {
        open_node(target, &sfi, plan.autoDowngrade, frames, cancel);
    }
    if (plan.autoDowngrade) sf_command(sndfile(file_), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    pending_.reserve(kBlockSamples);
}

// The temporary file sits in the target's folder because rename works only within one file system.
// For out.wav the template is .out.wav.zuresample-XXXXXX, whose last six characters mkstemp
// replaces in temp_ itself.
void OutputFile::open_temporary(const OutputTarget &target, void *info) {
    const fs::path path(path_);
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = ".";  // built step by step: GCC 12 warns wrongly on "." + string
    name += path.filename().string();
    name += ".zuresample-XXXXXX";
    temp_ = (folder / name).string();
    const int fd = mkstemp(temp_.data());
    if (fd < 0) {
        const std::string reason = errno_text();
        temp_.clear();
        throw std::runtime_error("cannot write into " + folder.string() + ": " + reason);
    }
    // mkstemp makes the file private: a replaced file keeps its permissions, a new one gets
    // those of a newly created file.
    mode_t mode = target.mode & 07777;
    if (!target.exists) {
        // The mask can be read only by setting it, so it is set to 0 and put back at once. A mask
        // of 022 gives 0666 & ~022 = 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    SNDFILE *f = sf_open_fd(fd, SFM_WRITE, static_cast<SF_INFO *>(info), SF_TRUE);
    if (!f) {
        const std::string reason = sndfile_write_error(nullptr);
        close(fd);
        discard();
        throw std::runtime_error("cannot write " + name_ + ": " + reason);
    }
    file_ = reinterpret_cast<sf_private_tag *>(f);
}

// Picks one of three ways to get a valid header onto the node: rewrite it at the end, send one
// worked out beforehand by a dry run, or let libsndfile stream the format. A negative frames means
// unknown length and rules out the dry run.
void OutputFile::open_node(const OutputTarget &target, void *info, bool downgrade, int64_t frames,
                           const std::atomic<bool> *cancel) {
    auto *sfi = static_cast<SF_INFO *>(info);
    int fd = STDOUT_FILENO;
    if (!target.path.empty()) {
        // A FIFO blocks here until its reader comes.
        fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw std::runtime_error("cannot write " + name_ + ": " + errno_text());
        // Only a descriptor opened here is kept in fd_; standard output is not, so neither
        // discard() nor commit() closes it.
        fd_ = fd;
    }
    const std::string what = target.path.empty() ? "standard output" : name_;
    if (isatty(fd)) {
        discard();
        throw std::runtime_error("cannot write " + what + ": it is a terminal; redirect it to a file or a pipe");
    }
    SNDFILE *f = nullptr;
    // A node that seeks from its start (/dev/null, a file as standard output) takes the
    // header rewrite at the end; a pipe or FIFO gets the finished header first.
    const bool seekable = lseek(fd, 0, SEEK_CUR) == 0 && (fcntl(fd, F_GETFL) & O_APPEND) == 0;
    if (seekable) {
        f = sf_open_fd(fd, SFM_WRITE, sfi, SF_FALSE);
    } else if (frames >= 0 && format_ != SF_FORMAT_FLAC) {
        // The dry run writes as many frames of silence as were announced for the real output, then
        // takes the finished header from the probe. For uncompressed samples the size depends on
        // the count and not on the content, so silence will do; FLAC's size depends on the
        // content, hence its exclusion above.
        SF_INFO probe_info = *sfi;
        StreamSink probe = StreamSink::probe();
        SNDFILE *p = sf_open_virtual(probe.io(), SFM_WRITE, &probe_info, &probe);
        if (p) {
            if (downgrade) sf_command(p, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
            probe.header_written();
            const std::vector<int16_t> silence(static_cast<std::size_t>(65536 * channels_), 0);
            // Goes in steps of 65536 frames: 150000 frames take writes of 65536, 65536 and 18928.
            for (int64_t left = frames; left > 0; left -= 65536) {
                sf_writef_short(p, silence.data(), std::min<int64_t>(left, 65536));
            }
            sf_close(p);
            sink_ = std::make_unique<StreamSink>(StreamSink::stream(fd, probe.header(), cancel));
            // libsndfile keeps the raw pointer and calls back through it until sf_close(), so the
            // sink lives in a member and not on the stack.
            f = sf_open_virtual(sink_->io(), SFM_WRITE, sfi, sink_.get());
            if (f) {
                // Before the header counts as written, as in the dry run: the setting may
                // rewrite it.
                if (downgrade) sf_command(f, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
                sink_->header_written();
            }
        }
    } else if (format_ == SF_FORMAT_FLAC || format_ == SF_FORMAT_AU) {
        f = sf_open_fd(fd, SFM_WRITE, sfi, SF_FALSE);  // libsndfile streams these itself
    } else {
        discard();
        throw std::runtime_error("cannot write " + what + ": a " + format_name(format_) +
                                 " header holds the length, which is not known before the end "
                                 "(input of unknown length, or --raw); a stream can take AU or FLAC");
    }
    if (!f) {
        const std::string reason = sndfile_write_error(nullptr);
        discard();
        throw std::runtime_error("cannot write " + what + ": " + reason);
    }
    file_ = reinterpret_cast<sf_private_tag *>(f);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

// sf_close() comes first because it may still write through the descriptor closed at the end. Each
// member is reset after use, so a second call does nothing. Only the temporary name is unlinked,
// never path_.
void OutputFile::discard() noexcept {
    if (file_) sf_close(sndfile(file_));
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// Counts output bytes before samples are buffered: 1000 stereo frames at 24 bits are 1000 x 2 x 3
// = 6000. The comparison is with the room left below the limit.
void OutputFile::count_bytes(int64_t frames) {
    const int64_t bytes = frames * channels_ * sample_bytes(samples_);
    if (bytes > byte_limit_ - bytes_) {
        throw std::runtime_error("cannot write " + name_ + ": " + too_large_text(format_, bytes_ + bytes) +
                                 "; nothing written");
    }
    bytes_ += bytes;
}

// Reads frames * channels_ interleaved values. Each overload has its own buffer and flush() writes
// the buffers in a fixed order, so the audio of one file has to come through one overload to stay
// in sequence.
void OutputFile::write(const int16_t *samples, int64_t frames) {
    count_bytes(frames);
    pending_.insert(pending_.end(), samples, samples + frames * channels_);
    if (pending_.size() >= kBlockSamples) flush();
}

// libsndfile takes full-scale 32-bit integers and keeps the upper bits for 24-bit output, so a
// 24-bit value moves up by 8: 0x123456 becomes 0x12345600. The detour through uint32_t keeps the
// shift defined for negative samples.
void OutputFile::write(const int32_t *samples, int64_t frames) {
    count_bytes(frames);
    const int shift = samples_ == OutputSamples::s24 ? 8 : 0;
    for (int64_t i = 0; i < frames * channels_; ++i) {
        pending32_.push_back(static_cast<int32_t>(static_cast<uint32_t>(samples[i]) << shift));
    }
    if (pending32_.size() >= kBlockSamples) flush();
}

void OutputFile::write(const float *samples, int64_t frames) {
    count_bytes(frames);
    pendingFloat_.insert(pendingFloat_.end(), samples, samples + frames * channels_);
    if (pendingFloat_.size() >= kBlockSamples) flush();
}

// Whole frames are appended, so the division leaves no remainder. Empty buffers are skipped, and a
// short count from libsndfile is a failure. The buffers are emptied only after success.
void OutputFile::flush() {
    SNDFILE *f = sndfile(file_);
    auto frames_of = [this](std::size_t n) { return static_cast<sf_count_t>(n) / channels_; };
    if (const sf_count_t n = frames_of(pending_.size()); n > 0 && sf_writef_short(f, pending_.data(), n) != n) {
        fail_write();
    }
    if (const sf_count_t n = frames_of(pending32_.size()); n > 0 && sf_writef_int(f, pending32_.data(), n) != n) {
        fail_write();
    }
    if (const sf_count_t n = frames_of(pendingFloat_.size());
        n > 0 && sf_writef_float(f, pendingFloat_.data(), n) != n) {
        fail_write();
    }
    pending_.clear();
    pending32_.clear();
    pendingFloat_.clear();
}

void OutputFile::fail_write() {
    // With a sink the system error is taken from there; 0 means it has none, and libsndfile's own
    // text is used.
    const int e = sink_ ? sink_->error() : 0;
    throw std::runtime_error("cannot write " + name_ + ": " + write_error(e, sndfile_write_error(sndfile(file_)).c_str()));
}

// The order matters: remaining samples first, then libsndfile's close, which completes the header,
// then the sink, and for a regular target the rename last, so the final name does not show a
// partial file. If a step throws, committed_ stays false and the destructor cleans up.
void OutputFile::commit(bool replace) {
    flush();
    SNDFILE *f = sndfile(file_);
    if (regular_) sf_write_sync(f);
    // Cleared before the close because sf_close() frees the handle even when it reports an error;
    // discard() would otherwise close it again.
    file_ = nullptr;
    if (sf_close(f) != 0) {
        throw std::runtime_error("cannot complete " + name_ + ": " + sndfile_write_error(nullptr));
    }
    if (sink_) {
        if (!sink_->flush()) throw std::runtime_error("cannot write " + name_ + ": " + write_error(sink_->error(), ""));
        if (!sink_->consistent()) {
            throw std::runtime_error("cannot complete " + name_ + ": the audio sent differs from the length its header announced");
        }
    }
    if (!regular_) {
        if (fd_ >= 0 && close(fd_) != 0) {
            fd_ = -1;
            throw std::runtime_error("cannot complete " + name_ + ": " + errno_text());
        }
        fd_ = -1;
        committed_ = true;
        return;
    }
    int r = 0;
    if (replace) {
        r = std::rename(temp_.c_str(), path_.c_str());
    } else {
        // Checks and renames in one step, so a file that appeared since resolve_output() is not
        // overwritten; the call fails with EEXIST instead.
        r = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link also refuses to
            // replace an existing name.
            r = link(temp_.c_str(), path_.c_str());
            if (r == 0) unlink(temp_.c_str());
        }
    }
    if (r != 0) {
        // errno is read before the message is built, since those calls may change it.
        const bool exists = errno == EEXIST;
        const std::string reason = errno_text();
        throw std::runtime_error(exists ? name_ + " exists; use --force to replace it"
                                        : "cannot write " + name_ + ": " + reason);
    }
    temp_.clear();
    committed_ = true;
}

}  // namespace zuresample
