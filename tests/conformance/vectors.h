// The conformance vectors: named stream configurations whose output digests are checked
// in (manifest.txt) and must be reproduced on every architecture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signals/signals.h"

namespace zuconf {

using zusignal::Signal;
using zusignal::signal_name;

struct Settings {
    int32_t inRate = 48000, outRate = 48000;
    int32_t inChannels = 2, outChannels = 2;
    int32_t quality = 1;
    int32_t sampleBytes = 2;
    uint32_t selectMask = 0xFFFF;
};

// A SetParam call made once the stream has fed `offset` input bytes.
struct Event {
    std::size_t offset;
    int32_t id;
    int32_t value;
};

struct Vector {
    std::string name;  // unique; says the configuration
    Settings settings;
    Signal signal = Signal::Mix;
    int frames = 6;  // whole input frames of the starting settings; half a frame follows
    uint32_t seed = 1;
    // Bytes per SetInputData, cycled; empty: the whole input at once.
    std::vector<std::size_t> chunks;
    uint32_t chunkSeed = 0;  // non-zero: random chunk lengths from 1 to 2 frames instead
    std::vector<Event> events;  // in increasing offset
    uint32_t room = 0;          // output bytes offered per call; 0: ample
    // Sample formats and dither, set after the settings when they differ from the defaults.
    int32_t outFormat = 0;    // ZU_PARAM_OUTPUT_FORMAT
    int32_t inputFloat = 0;   // ZU_PARAM_INPUT_FLOAT: the signal as floats, beyond full scale
    int32_t dither = 0;       // ZU_PARAM_DITHER
    uint32_t ditherSeed = 0;  // ZU_PARAM_DITHER_SEED
    bool drain = false;         // the stream ended by zuResampleDrain after its input
    bool trimDelay = false;     // ZU_PARAM_TRIM_DELAY set before the first frame
};

// Every vector, in manifest order.
const std::vector<Vector> &all_vectors();

// The configuration in words, for failure messages and --list.
std::string describe(const Vector &v);

// Samples per channel in one frame, and input bytes of one frame, for the given settings.
std::size_t frame_length(const Settings &s);
std::size_t frame_bytes(const Settings &s);

}  // namespace zuconf
