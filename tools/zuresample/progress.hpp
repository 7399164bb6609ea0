// A progress bar on stderr for long work, and the per-file lines printed beside it.
#pragma once

#include <atomic>
#include <chrono>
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
    // once the work has run for a second. totalSeconds: the audio the work reads, in
    // seconds of its own rate (0 when not known).
    Progress(bool enabled, double totalSeconds, int files);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // frames of input at rate Hz were read.
    void add(int64_t frames, int rate) {
        done_us_ += frames * 1000000 / (rate > 0 ? rate : 1);
    }
    void file_done() { ++done_files_; }
    // Prints one whole line, out of the bar's way.
    void line(std::FILE *stream, const std::string &text);

    // The bar's text: share done, speed as a multiple of real time and time left (when the
    // total is known), files done in a batch.
    static std::string text(double doneSeconds, double totalSeconds, double elapsed, int filesDone, int files);

private:
    void run();
    void draw_locked();
    void clear_locked();

    const bool enabled_;
    const double total_seconds_;
    const int files_;
    std::atomic<int64_t> done_us_{0};
    std::atomic<int> done_files_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::thread thread_;
};

}  // namespace zuresample
