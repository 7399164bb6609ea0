// zuresample: converts audio files with zuResample. See usage_text() in options.cpp.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio_file.hpp"
#include "convert_job.hpp"
#include "options.hpp"
#include "progress.hpp"

namespace {

std::atomic<bool> g_cancel{false};

extern "C" void on_signal(int) { g_cancel = true; }

// INT, TERM, HUP (a closed terminal or SSH session) and QUIT stop the work: files in
// progress are removed and the exit status is 130. Without SA_RESTART a write to a FIFO
// or pipe that nobody reads, or the open of a FIFO that nobody opened, returns instead of
// waiting on. SIGPIPE is ignored: a reader of standard output that goes away makes the
// write fail, which is reported like any failed write.
void handle_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

namespace fs = std::filesystem;

// Output names for -o: the input's name in the folder, with the -f extension if given,
// the input's own if it is a format we write, and .wav otherwise.
std::string batch_output(const std::string &input, const zuresample::Options &o) {
    const fs::path in(input);
    std::string ext = o.format;
    if (ext.empty()) {
        ext = in.extension().string();
        ext = ext.empty() ? "wav" : ext.substr(1);
        if (zuresample::format_for_extension(ext) == 0) ext = "wav";
    }
    return (fs::path(o.outputDir) / in.stem()).string() + "." + ext;
}

// Seconds of audio in a file, for the progress bar. Only a regular file is opened ahead:
// the header of standard input or of a FIFO, once read, would be gone for the conversion.
double seconds_of(const std::string &path) {
    std::error_code ec;
    if (path == "-" || !fs::is_regular_file(path, ec)) return 0;
    try {
        const zuresample::AudioInfo info = zuresample::InputFile(path).info();
        return info.frames > 0 && info.rate > 0 ? static_cast<double>(info.frames) / info.rate : 0.0;
    } catch (const std::exception &) {
        return 0;  // reported when the file's turn comes
    }
}

}  // namespace

int main(int argc, char **argv) {
    handle_signals();
    std::string error;
    const auto parsed = zuresample::parse_options(argc, argv, &error);
    if (!parsed) {
        std::fprintf(stderr, "zuresample: %s\nTry 'zuresample --help'.\n", error.c_str());
        return 2;
    }
    zuresample::Options o = *parsed;
    if (o.help) {
        std::fputs(zuresample::usage_text(), stdout);
        return 0;
    }
    if (o.version) {
        std::fputs(zuresample::version_text().c_str(), stdout);
        return 0;
    }
    if (o.generate) {
        try {
            const auto done = zuresample::generate_signal(
                *o.generate, o.type, o.rate.value_or(44100), o.channels.value_or(2), o.seconds, o.force, g_cancel);
            if (!o.quiet) std::fprintf(done.onStdout ? stderr : stdout, "%s\n", done.line.c_str());
            return 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "zuresample: error: %s\n", e.what());
            return g_cancel ? 130 : 1;
        }
    }

    std::vector<zuresample::Job> jobs;
    if (!o.outputDir.empty()) {
        std::error_code ec;
        fs::create_directories(o.outputDir, ec);
        if (ec || !fs::is_directory(o.outputDir)) {
            std::fprintf(stderr, "zuresample: error: cannot create the folder %s: %s\n",
                         o.outputDir.c_str(), ec ? ec.message().c_str() : "a file has that name");
            return 1;
        }
        for (const auto &input : o.inputs) jobs.push_back({input, batch_output(input, o)});
    } else {
        std::string output = o.output;
        std::error_code ec;
        if (fs::is_directory(output, ec)) {
            output = (fs::path(output) / fs::path(o.inputs[0]).filename()).string();
        }
        if (zuresample::output_format(output, o.type) == 0) {
            std::fprintf(stderr, "zuresample: %s: unknown output format %s; use one of %s\nTry 'zuresample --help'.\n",
                         output.c_str(), fs::path(output).extension().c_str(), zuresample::known_extensions());
            return 2;
        }
        jobs.push_back({o.inputs[0], output});
    }

    double total = 0;
    const bool bar = !o.quiet && isatty(STDERR_FILENO);
    if (bar) {
        // -G reads every input twice.
        for (const auto &j : jobs) total += seconds_of(j.input) * (o.guard ? 2 : 1);
    }
    // Two inputs with the same name would both write one output; the second one fails.
    std::map<std::string, std::string> first_input;
    std::vector<std::string> clash(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        auto [it, fresh] = first_input.emplace(fs::absolute(jobs[i].output).lexically_normal(), jobs[i].input);
        if (!fresh) clash[i] = it->second;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    {
        zuresample::Progress progress(bar, total, static_cast<int>(jobs.size()));
        auto worker = [&] {
            for (std::size_t i; (i = next++) < jobs.size();) {
                try {
                    if (!clash[i].empty()) {
                        throw std::runtime_error(jobs[i].input + ": its output " + jobs[i].output +
                                                 " is also the output of " + clash[i]);
                    }
                    const auto done = zuresample::convert_file(jobs[i], o, progress, g_cancel);
                    if (!o.quiet) {
                        progress.line(done.onStdout ? stderr : stdout,
                                      o.verbose ? done.line + "\n" + done.detail : done.line);
                    }
                    if (!done.notice.empty()) progress.line(stderr, "zuresample: warning: " + done.notice);
                    if (!done.warning.empty()) {
                        ++failures;
                        progress.line(stderr, "zuresample: warning: " + done.warning);
                    }
                } catch (const std::exception &e) {
                    ++failures;
                    progress.line(stderr, std::string("zuresample: error: ") + e.what());
                }
                progress.file_done();
            }
        };
        const auto threads = std::min<std::size_t>(static_cast<std::size_t>(o.jobs), jobs.size());
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
        worker();
        for (auto &t : pool) t.join();
    }
    if (g_cancel) return 130;
    return failures > 0 ? 1 : 0;
}
