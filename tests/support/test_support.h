// Fixtures shared by the test programs.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "signals/signals.h"
#include "zuResample/zuResample.h"

namespace zutest {

// A host memory table over malloc/free that counts every call, can fail its n-th
// allocation (leaving a null buffer), and checks that every freed block was handed out.
class CountingTable {
public:
    CountingTable();
    ~CountingTable();
    CountingTable(const CountingTable &) = delete;
    CountingTable &operator=(const CountingTable &) = delete;

    MemOperator *table() { return &table_; }
    InitUserData user() { return InitUserData{0, &table_}; }
    // 0: never fail; n: the n-th Alloc from now on fails (once; later ones succeed again).
    void fail_at(int n) { fail_at_ = allocs_ + n; }
    // Every Alloc from the next one on fails until succeed_again().
    void fail_all() { fail_all_ = true; }
    void succeed_again() { fail_all_ = false; fail_at_ = 0; }

    int allocs() const { return allocs_; }        // calls of Alloc
    int handed_out() const { return handed_out_; } // blocks Alloc gave
    int frees() const { return frees_; }
    int live() const { return static_cast<int>(blocks_.size()); }
    bool bad_free() const { return bad_free_; }    // a Free of a block not handed out
    int other_calls() const { return other_calls_; }
    // Sizes of the blocks handed out, in order.
    const std::vector<uint32_t> &sizes() const { return sizes_; }
    // Blocks handed out and freed, in order of the frees.
    const std::vector<void *> &freed() const { return freed_; }
    const std::vector<void *> &allocated() const { return allocated_; }

private:
    static uint32_t Alloc(uint32_t id, MemInfo *info);
    static uint32_t Free(uint32_t id, void *block);
    static uint32_t Other(uint32_t, void *, int32_t, uint32_t);
    static uint32_t OtherCopy(uint32_t, void *, const void *, uint32_t);
    static uint32_t OtherCheck(uint32_t, void *, uint32_t);
    static int32_t OtherCompare(uint32_t, const void *, const void *, uint32_t);

    MemOperator table_{};
    int allocs_ = 0, handed_out_ = 0, frees_ = 0, fail_at_ = 0, other_calls_ = 0;
    bool fail_all_ = false, bad_free_ = false;
    std::vector<void *> blocks_;
    std::vector<void *> freed_, allocated_;
    std::vector<uint32_t> sizes_;
};

// An output buffer with guard bytes after the room handed to the library.
class GuardedOutput {
public:
    static constexpr std::size_t kGuard = 64;
    static constexpr uint8_t kPattern = 0xA5;
    explicit GuardedOutput(std::size_t room) : bytes_(room + kGuard, kPattern), room_(room) {}
    CodecBuffer buffer() { return CodecBuffer{bytes_.data(), static_cast<uint32_t>(room_)}; }
    bool guard_intact() const {
        for (std::size_t i = room_; i < bytes_.size(); ++i) {
            if (bytes_[i] != kPattern) return false;
        }
        return true;
    }
    const int16_t *samples() const { return reinterpret_cast<const int16_t *>(bytes_.data()); }
    uint8_t *data() { return bytes_.data(); }
    std::size_t room() const { return room_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t room_;
};

// Little-endian bytes of random samples of the given width, full scale for that width.
std::vector<uint8_t> random_pcm(std::size_t samples, int width, uint32_t seed);

// Little-endian bytes of the given sample values at the given width.
using zusignal::pcm_bytes;

// An instance made through the entry table whose fields the tests then set by hand,
// released at scope exit.
struct Instance {
    Instance();
    ~Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    ResampleApi api{};
    ResampleInstance *h = nullptr;
};

// An instance through the entry table, parameters set, released at scope exit.
struct Converter {
    struct Settings {
        int32_t inRate = 48000, outRate = 48000, inChannels = 2, outChannels = 2;
        int32_t quality = 1, sampleBytes = 2;
        uint32_t selectMask = 0xFFFF;
    };
    explicit Converter(const Settings &s, MemOperator *table = nullptr);
    ~Converter();
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    uint32_t set(int32_t id, int32_t value);

    ResampleApi api{};
    ResampleInstance *handle = nullptr;
    uint32_t init_result = 0;
};

// One GetOutputData call into `room` bytes that must fail with `code` and write nothing:
// not a byte of the buffer or past it, not its length word, not the OutputInfo.
void expect_refused_output(Converter &c, std::size_t room, uint32_t code);

// Result of streaming bytes through a converter in chunks.
struct StreamResult {
    std::vector<uint8_t> output;        // all output bytes, in order
    std::vector<uint32_t> codes;        // every GetOutputData result
    std::vector<uint32_t> frame_bytes;  // output bytes of each successful call
    bool guard_ok = true;
};

// Feeds input in chunks of the given sizes (cycled; a chunk list of one entry 0 means
// the whole input at once), calling GetOutputData until it asks for more after each chunk.
// room: output bytes offered per call.
StreamResult stream(Converter &c, const std::vector<uint8_t> &input,
                    const std::vector<std::size_t> &chunks, std::size_t room);

// The rate the converter starts from after the half-band ladder, and the doublings that
// take a host rate there (8 to 32 kHz input is raised to 48 or 64 kHz; others stay).
struct Raised {
    int32_t rate;
    int doublings;
};
Raised raised(int32_t rate);

}  // namespace zutest
