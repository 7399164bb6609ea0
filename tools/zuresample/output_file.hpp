// Writing an output: where it goes (a file, the target of a symbolic link, a FIFO, a
// device, standard output) and how. A regular file is written to a temporary file beside
// it that takes its name only when complete; anything else is written through, never
// replaced.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output_limits.hpp"

struct sf_private_tag;

namespace zuresample {

class StreamSink;

struct OutputTarget {
    std::string name;      // as given ("-": standard output), for messages
    std::string path;      // the node written (a regular file: its real path); empty for
                           // standard output
    bool regular = true;   // a regular file, or nothing yet: temporary file and rename
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

// Follows symbolic links to the node they name; a name for standard output (/dev/stdout)
// is standard output. Throws std::runtime_error for a folder or a link that cannot be
// followed.
OutputTarget resolve_output(const std::string &name);
// Whether the input (a path, or "-" for standard input) is the target's node.
bool is_same_node(const OutputTarget &target, const std::string &input);

// The samples an output holds: 16-, 24- or 32-bit PCM, or 32-bit float.
enum class OutputSamples { s16, s24, s32, f32 };
int sample_bytes(OutputSamples samples);
const char *sample_name(OutputSamples samples);  // "16-bit", ..., "32-bit float"
// Whether the major format holds these samples with this many channels at this rate.
bool format_holds(int format, OutputSamples samples, int rate, int channels);

class OutputFile {
public:
    // Opens the target for samples (16-bit PCM unless told) in the plan's format. frames is the exact length when
    // it is known (-1 otherwise): a stream's header is made from it. Throws
    // std::runtime_error when the plan refuses the output, the folder is not writable, the
    // format cannot hold 16-bit PCM at this rate and count, the target is a terminal, or a
    // stream needs a length that is not known. cancel interrupts a write to a stream that
    // is not read.
    OutputFile(const OutputTarget &target, const OutputPlan &plan, int rate, int channels, int64_t frames,
               const std::atomic<bool> *cancel, OutputSamples samples = OutputSamples::s16);
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Buffers frames and writes them in large blocks. Throws when the output would pass what
    // its format can hold (the plan's byte limit) or the write fails.
    void write(const int16_t *samples, int64_t frames);
    // 24-bit (right-justified) or 32-bit values, as the output holds; floats.
    void write(const int32_t *samples, int64_t frames);
    void write(const float *samples, int64_t frames);
    // Completes the output; a regular file gets its name, and without replace an existing
    // file stays and the call throws.
    void commit(bool replace);

private:
    void open_temporary(const OutputTarget &target, void *info);
    void open_node(const OutputTarget &target, void *info, bool downgrade, int64_t frames,
                   const std::atomic<bool> *cancel);
    void flush();
    void count_bytes(int64_t frames);
    [[noreturn]] void fail_write();
    void discard() noexcept;

    std::string name_, path_, temp_;
    sf_private_tag *file_ = nullptr;
    std::unique_ptr<StreamSink> sink_;
    int fd_ = -1;  // a FIFO or device opened here; closed with the output
    bool regular_ = true;
    int channels_ = 1;
    int format_ = 0;
    int64_t byte_limit_ = kNoLimit;
    int64_t bytes_ = 0;
    OutputSamples samples_ = OutputSamples::s16;
    std::vector<int16_t> pending_;
    std::vector<int32_t> pending32_;  // left-justified, as libsndfile takes int samples
    std::vector<float> pendingFloat_;
    bool committed_ = false;
};

}  // namespace zuresample
