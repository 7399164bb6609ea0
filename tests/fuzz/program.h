// Reading a fuzz program: bytes are taken in order, and a program that runs out reads
// zeros, so every byte string is a valid program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zufuzz {

class Program {
public:
    Program(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }
    std::size_t left() const { return done() ? 0 : size_ - pos_; }

    uint8_t u8() { return done() ? 0 : data_[pos_++]; }
    uint16_t u16() {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    // The next n bytes as they stand in the program (fewer when it ends first).
    const uint8_t *take(std::size_t &n) {
        if (n > left()) n = left();
        const uint8_t *p = data_ + pos_;
        pos_ += n;
        return p;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace zufuzz
