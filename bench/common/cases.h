// The conversions every timing program measures, in one list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/ours.h"

namespace zubench {

struct Case {
    const char *name;  // short label, also the command-line key
    Format format;     // quality is set per run where the case converts rates
    // A case of the high-fidelity comparison only: qualities 3 and 4 beside the long
    // filters of the peers (engines_for()).
    bool high_fidelity = false;
    bool rate_change() const { return format.inRate != format.outRate; }
};

// 20 ms at 48 kHz: the packet a typical host hands at a time.
constexpr std::size_t kChunkFrames = 960;

inline const std::vector<Case> &timing_cases() {
    static const std::vector<Case> cases = {
        {"pass-16bit-stereo", {48000, 48000, 2, 2, 2, 1}},
        {"pass-24to16-stereo", {48000, 48000, 2, 2, 3, 1}},
        {"44100-48000-stereo", {44100, 48000, 2, 2, 2, 1}},
        {"48000-44100-stereo", {48000, 44100, 2, 2, 2, 1}},
        {"48000-8000-mono", {48000, 8000, 1, 1, 2, 1}},
        {"8000-48000-mono", {8000, 48000, 1, 1, 2, 1}},
        {"16000-48000-mono", {16000, 48000, 1, 1, 2, 1}},
        {"48000-96000-stereo", {48000, 96000, 2, 2, 2, 1}},
        {"96000-48000-stereo", {96000, 48000, 2, 2, 2, 1}},
        {"192000-48000-stereo", {192000, 48000, 2, 2, 2, 1}},
        {"5.1-to-stereo-48000", {48000, 48000, 6, 2, 2, 1}},
    };
    return cases;
}

// The rest of the cases the high-fidelity converters are compared on: 44.1 -> 16 kHz mono
// with 16-bit samples, and every case of that comparison with 32-bit integer samples in
// and out (the 24-bit masters' container).
inline const std::vector<Case> &high_fidelity_cases() {
    constexpr int32_t kWide = 4;
    static const std::vector<Case> cases = {
        {"44100-16000-mono", {44100, 16000, 1, 1, 2, 3}, true},
        {"44100-48000-stereo-s32", {44100, 48000, 2, 2, kWide, 3, 0, kWide}, true},
        {"48000-44100-stereo-s32", {48000, 44100, 2, 2, kWide, 3, 0, kWide}, true},
        {"48000-8000-mono-s32", {48000, 8000, 1, 1, kWide, 3, 0, kWide}, true},
        {"8000-48000-mono-s32", {8000, 48000, 1, 1, kWide, 3, 0, kWide}, true},
        {"16000-48000-mono-s32", {16000, 48000, 1, 1, kWide, 3, 0, kWide}, true},
        {"48000-96000-stereo-s32", {48000, 96000, 2, 2, kWide, 3, 0, kWide}, true},
        {"44100-16000-mono-s32", {44100, 16000, 1, 1, kWide, 3, 0, kWide}, true},
        {"96000-48000-stereo-s32", {96000, 48000, 2, 2, kWide, 3, 0, kWide}, true},
        {"192000-48000-stereo-s32", {192000, 48000, 2, 2, kWide, 3, 0, kWide}, true},
    };
    return cases;
}

inline const Case *find_case(const std::string &name) {
    for (const auto *list : {&timing_cases(), &high_fidelity_cases()}) {
        for (const Case &c : *list) {
            if (name == c.name) return &c;
        }
    }
    return nullptr;
}

}  // namespace zubench
