// SHA-256 of a byte stream, for the conformance digests. Small and self-contained so that
// the digests need nothing from the platform beyond the C++ library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zuconf {

class Sha256 {
public:
    Sha256();
    void update(const void *data, std::size_t size);
    // Finishes the hash; the object must not be updated afterwards.
    std::array<uint8_t, 32> digest();
    // Lower-case hexadecimal of digest().
    std::string hex();

private:
    void block(const uint8_t *p);

    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buf_{};
    std::size_t used_ = 0;
    uint64_t total_ = 0;  // bytes hashed
};

}  // namespace zuconf
