// Sound files onto a descriptor that cannot seek (a pipe, a FIFO), through libsndfile's
// virtual I/O. libsndfile writes a header when it opens a file and rewrites it, sizes
// filled in, when it closes it; a stream cannot go back. So the finished header is made
// first: a dry run (probe) writes the same number of frames of silence into a sink that
// keeps only the header, and the real run (stream) sends that header, then the audio in
// large blocks, and checks at the end that the header libsndfile wrote last is the one
// already sent (it is unless the length differed from the one announced).
#pragma once

#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zuresample {

class StreamSink {
public:
    // probe: keeps the header, counts the rest. stream: writes to fd, sending header in
    // place of the first header; cancel stops a write the reader does not take.
    static StreamSink probe() { return StreamSink(-1, {}, nullptr); }
    static StreamSink stream(int fd, std::string header, const std::atomic<bool> *cancel) {
        return StreamSink(fd, std::move(header), cancel);
    }

    SF_VIRTUAL_IO *io() { return &io_; }
    // Call once libsndfile has opened the file: what it wrote so far is the header (which
    // may still grow before the audio begins). The stream sends the probe's header in its
    // place when the audio begins, having checked that both have the same length.
    void header_written();
    // Sends what is buffered; false (with error() set) when the descriptor refused it.
    bool flush();
    // The probe's header, as libsndfile wrote it when the file was closed.
    const std::string &header() const { return image_; }
    // After the file is closed: the header libsndfile completed equals the one sent and the
    // audio came in order.
    bool consistent() const { return in_order_ && image_ == sent_; }
    int error() const { return errno_; }

private:
    StreamSink(int fd, std::string header, const std::atomic<bool> *cancel);
    sf_count_t write(const void *data, sf_count_t size);
    void begin_audio();
    bool send(const char *data, std::size_t size);

    int fd_;
    const std::atomic<bool> *cancel_;
    SF_VIRTUAL_IO io_{};
    std::string image_;        // the bytes of the header region, as last written
    std::string sent_;         // stream: the header sent (the probe's)
    std::size_t header_ = 0;   // length of the header region
    bool opened_ = false;      // header_written() was called
    bool audio_ = false;       // the audio has begun
    sf_count_t pos_ = 0, end_ = 0;
    bool in_order_ = true;
    int errno_ = 0;
    std::vector<char> buffer_;
};

}  // namespace zuresample
