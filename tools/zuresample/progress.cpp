/*
 * Draws a one-line progress bar on stderr from a background thread while other threads do the
 * work. Workers only bump atomic counters; the thread wakes five times a second, turns them into
 * text and redraws. One mutex covers both drawing and printed lines, so the two never interleave,
 * and the methods ending in _locked expect the caller to hold it.
 */
#include "progress.hpp"

#include <algorithm>
#include <cmath>

namespace zuresample {

Progress::Progress(bool enabled, double totalSeconds, int files)
    : enabled_(enabled), total_seconds_(totalSeconds), files_(files), start_(std::chrono::steady_clock::now()) {
    if (enabled_) thread_ = std::thread([this] { run(); });
}

// stop_ is set under the mutex so the thread cannot miss it between testing and sleeping. The lock
// is released before the join, since run() needs it to return; only after the join can no further
// draw follow the final clear.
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
    // wait_for releases the mutex while it sleeps, which lets line() print between redraws.
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, 200ms, [this] { return stop_; })) {
        if (std::chrono::steady_clock::now() - start_ >= 1s) draw_locked();
    }
}

// With 30 of 120 seconds done after 10, part is 0.25, so 7 of 30 cells fill, the speed is 3.0x and
// 90 / 3 gives "0:30 left".
std::string Progress::text(double doneSeconds, double totalSeconds, double elapsed, int filesDone, int files) {
    constexpr int kWidth = 30;
    char text[160];
    int n = 0;
    if (totalSeconds > 0) {
        const double part = std::clamp(doneSeconds / totalSeconds, 0.0, 1.0);
        const int filled = static_cast<int>(part * kWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        n = std::snprintf(text, sizeof text, "[%s] %3d%%", bar.c_str(), static_cast<int>(part * 100));
    } else {
        n = std::snprintf(text, sizeof text, "%.1f s of audio", doneSeconds);  // a stream of unknown length
    }
    if (elapsed > 0 && doneSeconds > 0) {
        const double speed = doneSeconds / elapsed;
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  %.1fx", speed);
        if (totalSeconds > 0) {
            const auto left = static_cast<long>(std::ceil(std::max(0.0, totalSeconds - doneSeconds) / speed));
            if (left >= 3600) {
                n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  %ld:%02ld:%02ld left",
                                   left / 3600, left / 60 % 60, left % 60);
            } else {
                n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  %ld:%02ld left",
                                   left / 60, left % 60);
            }
        }
    }
    if (files > 1) std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  %d/%d files", filesDone, files);
    return text;
}

void Progress::draw_locked() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string bar = text(static_cast<double>(done_us_.load()) / 1e6, total_seconds_, elapsed,
                                 done_files_.load(), files_);
    std::fprintf(stderr, "\r%s\033[K", bar.c_str());
    std::fflush(stderr);
    shown_ = true;
}

// shown_ stays true after clearing, which is how line() knows to draw the bar again.
void Progress::clear_locked() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace zuresample
