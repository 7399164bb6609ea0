#include "progress.hpp"

#include <algorithm>
#include <chrono>

namespace zuresample {

Progress::Progress(bool enabled, int64_t totalFrames, int files)
    : enabled_(enabled), total_frames_(totalFrames), files_(files) {
    if (enabled_) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    clear_locked();
}

void Progress::line(std::FILE *stream, const std::string &text) {
    std::lock_guard lock(mutex_);
    clear_locked();
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    if (shown_) draw_locked();
}

void Progress::run() {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, 100ms, [this] { return stop_; })) {
        if (std::chrono::steady_clock::now() - start >= 1s) draw_locked();
    }
}

void Progress::draw_locked() {
    constexpr int kWidth = 30;
    const double part = total_frames_ > 0
                            ? std::clamp(static_cast<double>(done_frames_) / static_cast<double>(total_frames_), 0.0, 1.0)
                            : 0.0;
    const int filled = static_cast<int>(part * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), static_cast<int>(part * 100));
    if (files_ > 1) std::fprintf(stderr, "  %d/%d files", done_files_.load(), files_);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear_locked() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace zuresample
