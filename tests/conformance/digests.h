// The speed digests: one 64-bit running hash per group of cases, over everything the
// library computes for a broad set of seeded streams through the entry points and for
// direct calls of its exported building blocks with edge-case arguments. Recorded in
// digests.txt; a speed change must reproduce every group, with the vector kernels and with
// the plain ones alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "signals/signals.h"

namespace zuconf {

using Rng = zusignal::XorShift64;

// The supported rates, in the order the digests' generators draw from.
constexpr int32_t kRates[] = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                              44100, 48000, 64000, 88200, 96000, 176400, 192000};

// A 64-bit running hash over 8-byte words (multiply and rotate, in the manner of FNV) and
// a byte tail. Every bit of the input moves the value, so any changed output bit, count or
// state word changes the digest of its group.
class Hash {
public:
    Hash() = default;
    // A hash whose value is a recorded one.
    explicit Hash(uint64_t value) : h_(value) {}
    void bytes(const void *data, std::size_t n) {
        const auto *p = static_cast<const uint8_t *>(data);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            mix(w);
        }
        for (; i < n; ++i) mix(p[i]);
        mix(n);
    }
    void word(int64_t v) { bytes(&v, sizeof v); }
    uint64_t value() const { return h_; }
    // Sixteen lower-case hexadecimal digits, as recorded.
    std::string hex() const;

private:
    void mix(uint64_t w) {
        h_ = (h_ ^ w) * 0x100000001B3ull;
        h_ = (h_ << 29) | (h_ >> 35);
    }

    uint64_t h_ = 0xCBF29CE484222325ull;
};

// One digest: the hash of its cases and how many there were.
struct Group {
    std::string name;
    Hash hash{};
    long cases = 0;
};

// A group that can be computed on its own. per_case, when given, receives one line per
// stream (or one per group of kernel calls) for diffing two builds.
struct GroupSpec {
    std::string name;
    void (*run)(Group &g, std::size_t index, std::FILE *per_case);
    std::size_t index;  // which group of its part
};

// Groups of the stream part (public entry points) and of the kernel part (the exported
// building blocks called directly), appended in recorded order.
void add_stream_groups(std::vector<GroupSpec> &groups);
void add_kernel_groups(std::vector<GroupSpec> &groups);

// Every group, in recorded order.
const std::vector<GroupSpec> &digest_groups();

Group compute(const GroupSpec &recipe, std::FILE *per_case = nullptr);

// The hash over every group's hash, recorded as the group "total".
Group total(const std::vector<Group> &groups);

}  // namespace zuconf
