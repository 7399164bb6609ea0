#include "stream_sink.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zuresample {

namespace {

// Blocks of this size go to the descriptor: fewer, larger writes cost less kernel time.
constexpr std::size_t kBlock = std::size_t{1} << 20;

StreamSink &sink(void *user) { return *static_cast<StreamSink *>(user); }

}  // namespace

StreamSink::StreamSink(int fd, std::string header, const std::atomic<bool> *cancel)
    : fd_(fd), cancel_(cancel), sent_(std::move(header)) {
    io_.get_filelen = [](void *user) { return sink(user).end_; };
    io_.seek = [](sf_count_t offset, int whence, void *user) {
        StreamSink &s = sink(user);
        const sf_count_t base = whence == SEEK_CUR ? s.pos_ : whence == SEEK_END ? s.end_ : 0;
        s.pos_ = std::max<sf_count_t>(0, base + offset);
        return s.pos_;
    };
    io_.read = [](void *, sf_count_t, void *) -> sf_count_t { return 0; };  // write only
    io_.write = [](const void *data, sf_count_t size, void *user) { return sink(user).write(data, size); };
    io_.tell = [](void *user) { return sink(user).pos_; };
    if (fd_ >= 0) buffer_.reserve(kBlock);
}

void StreamSink::header_written() {
    header_ = image_.size();
    opened_ = true;
    if (header_ == 0) in_order_ = false;  // no header: not a format this is for
}

void StreamSink::begin_audio() {
    audio_ = true;
    if (fd_ < 0) return;
    if (header_ != sent_.size()) in_order_ = false;
    buffer_.insert(buffer_.end(), sent_.begin(), sent_.end());
}

sf_count_t StreamSink::write(const void *data, sf_count_t size) {
    const char *bytes = static_cast<const char *>(data);
    const auto at = static_cast<std::size_t>(pos_);
    const auto n = static_cast<std::size_t>(size);
    // Before the audio, a write from before the end rewrites the header and may make it
    // longer (RF64 does at its first frames), and a write at the end starts the audio;
    // after it, only rewrites inside the header may come from before the end.
    const bool header = !opened_ || (audio_ ? at + n <= header_ : pos_ != end_);
    if (header) {
        if (image_.size() < at + n) image_.resize(at + n);
        std::memcpy(image_.data() + at, bytes, n);
        if (!audio_) header_ = image_.size();
    } else {
        if (!audio_) begin_audio();
        if (pos_ != end_) {
            in_order_ = false;
            return 0;
        }
        if (fd_ >= 0) {
            if (buffer_.size() + n > kBlock && !flush()) return 0;
            if (n >= kBlock) {
                if (!send(bytes, n)) return 0;
            } else {
                buffer_.insert(buffer_.end(), bytes, bytes + n);
            }
        }
    }
    pos_ += size;
    end_ = std::max(end_, pos_);
    return size;
}

bool StreamSink::flush() {
    if (!audio_) begin_audio();  // a file without audio is its header alone
    const bool ok = send(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool StreamSink::send(const char *data, std::size_t size) {
    while (size > 0 && errno_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR && !(cancel_ && *cancel_)) {
            continue;
        } else {
            errno_ = n < 0 ? errno : EIO;
        }
    }
    return errno_ == 0;
}

}  // namespace zuresample
