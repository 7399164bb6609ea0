// Whether a file's header announces more audio than the file holds. libsndfile reads such
// a file up to its end and gives the frame count of what is there (WAV, AIFF, AU, W64,
// RF64 cut short read as complete files), but it notes the disagreement in its log, and
// the log is where the header's own count is found.
#pragma once

#include <cstdint>
#include <string>

namespace zuresample {

struct HeaderLength {
    bool longer = false;     // the header announces more than the file holds
    int64_t frames = -1;     // the frames it announces, when the log tells them
};

// log: libsndfile's log of the file (SFC_GET_LOG_INFO); frameBytes: bytes per frame in
// the file (0 when the encoding has none), to turn an announced data size into frames.
HeaderLength header_length(const std::string &log, int frameBytes);

}  // namespace zuresample
