// A progress bar on stderr for long work, and the per-file lines printed beside it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace zuresample {

class Progress {
public:
    // The bar appears only when enabled (stderr is a terminal and not --quiet), and only
    // once the work has run for a second.
    Progress(bool enabled, int64_t totalFrames, int files);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void add_frames(int64_t frames) { done_frames_ += frames; }
    void file_done() { ++done_files_; }
    // Prints one whole line, out of the bar's way.
    void line(std::FILE *stream, const std::string &text);

private:
    void run();
    void draw_locked();
    void clear_locked();

    const bool enabled_;
    const int64_t total_frames_;
    const int files_;
    std::atomic<int64_t> done_frames_{0};
    std::atomic<int> done_files_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool shown_ = false;
    std::thread thread_;
};

}  // namespace zuresample
