#include "header_length.hpp"

#include <cstdlib>
#include <sstream>

namespace zuresample {

namespace {

// The number after text in line, or -1.
int64_t number_after(const std::string &line, const std::string &text) {
    const auto at = line.find(text);
    if (at == std::string::npos) return -1;
    const char *start = line.c_str() + at + text.size();
    char *end = nullptr;
    const long long v = std::strtoll(start, &end, 10);
    return end == start ? -1 : v;
}

}  // namespace

HeaderLength header_length(const std::string &log, int frameBytes) {
    HeaderLength h;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // "data : 40000 (should be 956)": a size past the end of the file.
        const bool past_end = line.find("(should be ") != std::string::npos;
        h.longer |= past_end;
        if (const int64_t n = number_after(line, "Frame count read from 'COMM' chunk ("); n >= 0) {
            h.longer = true;  // AIFF
            h.frames = n;
        } else if (const int64_t m = number_after(line, "does not match value from 'ds64' chunk of "); m >= 0) {
            h.longer = true;  // RF64
            h.frames = m;
        } else if (past_end && frameBytes > 0 && h.frames < 0) {
            // The audio chunk's size in bytes: WAV "data", AU "Data Size", AIFF "SSND"
            // (which counts 8 bytes of offset and block size before the audio).
            for (const char *tag : {"data : ", "Data Size   : ", "SSND : "}) {
                if (line.find(tag) == std::string::npos) continue;
                const int64_t bytes = number_after(line, tag) - (tag[0] == 'S' ? 8 : 0);
                if (bytes >= 0) h.frames = bytes / frameBytes;
            }
        }
    }
    return h;
}

}  // namespace zuresample
