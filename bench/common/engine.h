// The interface every measured converter sits behind: interleaved input frames of the
// case's format in (sampleBytes: 16, packed 24 or 32-bit integers), interleaved samples of
// its outBytes out, streamed chunk by chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/ours.h"

namespace zubench {

class Engine {
public:
    virtual ~Engine() = default;
    // Converts `frames` input frames; writes at most `room` output samples of the
    // format's outBytes. Returns the samples written, or -1 on failure (also for a width
    // the engine does not produce).
    virtual long process(const uint8_t *in, std::size_t frames, void *out, std::size_t room) = 0;
};

struct EngineSpec {
    std::string name;
    bool ours = false;
    int quality = -1;  // ours and the model only
    std::function<std::unique_ptr<Engine>(const Format &)> make;
    bool continuous = false;  // ours: continuous timing
};

// Our converter at quality q, in the default timing or in continuous timing
// ("zuResample q1" and "zuResample q1 cont").
EngineSpec ours_spec(int q, bool continuous = false);

}  // namespace zubench
