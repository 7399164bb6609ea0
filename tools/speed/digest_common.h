// Shared pieces of the bit-exactness digest: a 64-bit running hash, a seeded generator and
// the list of groups each part of the digest reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zuspeed {

// A 64-bit running hash over 8-byte words (multiply and rotate, in the manner of FNV) and
// a byte tail. Every bit of the input moves the value, so any changed output bit, count or
// state word changes the digest of its group.
class Hash {
public:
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

private:
    void mix(uint64_t w) {
        h_ = (h_ ^ w) * 0x100000001B3ull;
        h_ = (h_ << 29) | (h_ >> 35);
    }

    uint64_t h_ = 0xCBF29CE484222325ull;
};

// xorshift64*: small, fast and the same on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
        if (s_ == 0) s_ = 1;
    }
    uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in lo .. hi inclusive.
    int64_t range(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    int32_t any32() { return static_cast<int32_t>(static_cast<uint32_t>(next() >> 16)); }
    int16_t any16() { return static_cast<int16_t>(static_cast<uint16_t>(next() >> 40)); }
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    uint64_t s_;
};

// One named digest; `streams` counts the cases folded into it.
struct Group {
    std::string name;
    Hash hash{};
    long streams = 0;
};

// Groups of the stream part (public entry points) and of the kernel part (the exported
// building blocks called directly with edge-case arguments).
void digest_streams(std::vector<Group> &groups, bool per_stream, std::FILE *trace);
void digest_kernels(std::vector<Group> &groups, bool per_stream, std::FILE *trace);

}  // namespace zuspeed
