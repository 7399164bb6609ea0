// Streams one conformance vector through the library's entry table and digests the result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "vectors.h"

namespace zuconf {

struct Digest {
    uint64_t outputBytes = 0;
    std::string output;  // SHA-256 of every output byte, in order
    // SHA-256 of the call trace: every result code in call order, and after each
    // GetOutputData the output length and the four OutputInfo words, each as a
    // little-endian 32-bit word.
    std::string trace;
    bool guardIntact = true;  // no call wrote past the room it was given
    bool bounded = true;      // no run of successful calls outlasted its input

    bool operator==(const Digest &o) const {
        return outputBytes == o.outputBytes && output == o.output && trace == o.trace;
    }
};

// log, when given, receives one line per call: what was called and what it gave.
Digest run(const Vector &v, std::FILE *log = nullptr);

}  // namespace zuconf
