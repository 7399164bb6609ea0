// Sample types the package takes and gives, and a strided view of a numpy array's frames.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zupy {

// The input types, numbered as the Python side names them (zuresample/_types.py).
enum class Kind : int { int16 = 0, int32 = 1, float32 = 2 };

// The output takes the input's type: int16, int32 (32-bit samples) or float32 (full scale
// 1.0). This is the one place that says so: f is called with a value of the output's type.
// Qualities 0 to 2 convert at 16 bits, so their wider output is the 16-bit result widened.
template <typename F>
decltype(auto) with_output_type(Kind k, F &&f) {
    switch (k) {
    case Kind::int16: return f(int16_t{});
    case Kind::int32: return f(int32_t{});
    default: return f(float{});
    }
}

inline std::size_t item_size(Kind k) { return k == Kind::int16 ? 2 : 4; }

// Bytes of one input sample as the converter reads it: int16 as 2 bytes; int32, and
// float32 scaled to 32-bit integers, as 4.
inline int converter_width(Kind k) { return k == Kind::int16 ? 2 : 4; }

// float32 at full scale +-1.0 to a 32-bit sample: scaled by 2^31, rounded to the nearest
// (halves to even), clipped at full scale, the way the command-line tool reads floating
// point files; NaN becomes 0.
inline int32_t float_to_i32(float x) {
    const double v = static_cast<double>(x) * 2147483648.0;
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(v));
}

// Frames x channels of one input type at any strides (bytes, either sign) and address.
struct View {
    const char *data;
    std::ptrdiff_t frames;
    std::ptrdiff_t channels;
    std::ptrdiff_t frame_stride;
    std::ptrdiff_t channel_stride;
    Kind kind;

    // The samples lie interleaved with no gaps, as the converter reads them.
    bool interleaved() const {
        const auto item = static_cast<std::ptrdiff_t>(item_size(kind));
        return (channels == 1 || channel_stride == item) && (frames <= 1 || frame_stride == channels * item);
    }
};

// Copies frames [first, first + count) of the view, interleaved, as the converter's
// samples: int16_t for int16 input, int32_t for int32 and float32.
template <typename T>
void gather(const View &v, std::ptrdiff_t first, std::ptrdiff_t count, T *to) {
    for (std::ptrdiff_t f = 0; f < count; ++f) {
        const char *frame = v.data + (first + f) * v.frame_stride;
        for (std::ptrdiff_t c = 0; c < v.channels; ++c) {
            const char *at = frame + c * v.channel_stride;
            if (v.kind == Kind::float32) {
                float x;
                std::memcpy(&x, at, sizeof x);
                *to++ = static_cast<T>(float_to_i32(x));
            } else {
                T x;
                std::memcpy(&x, at, sizeof x);
                *to++ = x;
            }
        }
    }
}

}  // namespace zupy
