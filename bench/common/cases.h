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

inline const Case *find_case(const std::string &name) {
    for (const Case &c : timing_cases()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

}  // namespace zubench
