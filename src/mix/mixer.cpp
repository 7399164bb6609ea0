// Applying the mix to a block: frames of inChannels samples in, frames of outChannels int16
// samples out, possibly over the same memory. The samples are int32 at the input's width
// (ChannelDownMixType), or int16 standing for themselves shifted left to that width
// (mix_narrowed: the pipeline's own frames, narrowed once).
//
// Scaling: an input sample is a 16-bit value shifted left by s = (sampleBytes - 2) x 8.
// Each output is sum_c floor(x[c] gain_q23[c] / 2^23), the 64-bit product floored to 32
// bits and the terms added in 32 bits with wrap-around; the sum is shifted right by s
// (toward minus infinity) and saturated to 16 bits. For the 16-bit value n of x = n 2^s a
// term is floor(n gain_q23 / 2^(23 - s)): the same 64-bit product, shifted less.
#include <algorithm>
#include <bit>
#include <cstddef>

#include "fixed_point.h"
#include "mix/mix.h"
#include "mix/simd/mix_vector.h"

namespace zu {
namespace {

constexpr int kGainShift = 23;  // Q23 gains
constexpr int32_t kMaxChannels = ZU_MAX_CHANNELS;
constexpr uint32_t kSelectBits = 0xFFFF;  // selectable input channels 0 .. 15

using kernel::term_shift;

int32_t mix_term(int32_t x, int32_t gain_q23, int k) {
    return zu::wrap32(zu::floor_shift64(zu::mul64(x, gain_q23), k));
}

int16_t mix_sample(const int32_t *x, const int32_t *gain_q23, int32_t inChannels, int k, int s) {
    int32_t sum = 0;
    for (int32_t c = 0; c < inChannels; ++c) {
        sum = zu::add_wrap(sum, mix_term(x[c], gain_q23[c], k));
    }
    return zu::sat16(zu::floor_shift(sum, s));
}

// Over the same memory, the 16-bit output frames grow from the start of the input. An
// output frame no larger than an input frame never reaches input still to be read when
// frames go first to last; a larger one never reaches earlier input frames going last to
// first. Each frame's input is read whole before its output is written.
struct FrameOrder {
    bool forward;
    int32_t frames;
    int32_t at(int32_t i) const { return forward ? i : frames - 1 - i; }
};

template <typename T>
FrameOrder frame_order(int32_t inChannels, int32_t outChannels, int32_t frames) {
    return FrameOrder{kernel::output_goes_forward<T>(inChannels, outChannels), frames};
}

std::ptrdiff_t offset(int32_t frame, int32_t channels) {
    return static_cast<std::ptrdiff_t>(frame) * channels;
}

void write_silence(int16_t *output, int32_t frames, int32_t channels) {
    const std::ptrdiff_t n = offset(frames, channels);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        output[i] = 0;
    }
}

// One output of 5.1: the six terms added in order.
inline int32_t six_terms(const int32_t (&x)[6], const int32_t (&g)[6], int k) {
    int32_t sum = mix_term(x[0], g[0], k);
    for (int c = 1; c < 6; ++c) sum = zu::add_wrap(sum, mix_term(x[c], g[c], k));
    return sum;
}

// 5.1 to stereo: the twelve gains stay in registers for the whole block; each frame costs
// six loads, twelve products and two stores. Frames go first to last (2 <= 6).
template <typename T>
void mix_six_to_two(int32_t *const *rows, const T *input, int32_t frames, int s,
                    int16_t *output) {
    const int k = term_shift<T>(s);
    int32_t left[6], right[6];
    for (int c = 0; c < 6; ++c) {
        left[c] = rows[0][c];
        right[c] = rows[1][c];
    }
    for (int32_t f = 0; f < frames; ++f) {
        const T *frame = input + offset(f, 6);
        int32_t x[6];
        for (int c = 0; c < 6; ++c) x[c] = frame[c];
        int16_t *o = output + offset(f, 2);
        o[0] = zu::sat16(zu::floor_shift(six_terms(x, left, k), s));
        o[1] = zu::sat16(zu::floor_shift(six_terms(x, right, k), s));
    }
}

// Every frame through frame(in, out), in the mixer's frame order over the same memory.
template <typename T, typename Frame>
void each_frame(const T *input, int32_t in, int32_t out, int32_t frames, int16_t *output,
                Frame frame) {
    const FrameOrder order = frame_order<T>(in, out, frames);
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t f = order.at(i);
        frame(input + offset(f, in), output + offset(f, out));
    }
}

template <typename T>
void mix_general(int32_t *const *rows, const ResampleInstance *inst, const T *input,
                 int32_t frames, int s, int16_t *output) {
    const int32_t in = inst->inChannels;
    const int32_t out = inst->outChannels;
    const int shift = term_shift<T>(s);
    each_frame(input, in, out, frames, output, [&](const T *frame, int16_t *o) {
        int32_t x[kMaxChannels];
        for (int32_t c = 0; c < in; ++c) x[c] = frame[c];
        for (int32_t k = 0; k < out; ++k) o[k] = mix_sample(x, rows[k], in, shift, s);
    });
}

// Output k takes input channel b, the k-th lowest set bit among bits 0 .. 15 of the
// select mask, shifted down to 16 bits and saturated; b at or above inChannels (or no
// such bit) gives silence. A 16-bit sample is its own result.
template <typename T>
void select_channels(const ResampleInstance *inst, const T *input, int32_t frames, int s,
                     int16_t *output) {
    const int32_t in = inst->inChannels;
    const int32_t out = inst->outChannels;
    int32_t source[kMaxChannels];
    uint32_t bits = inst->selectMask & kSelectBits;
    for (int32_t k = 0; k < out; ++k) {
        source[k] = -1;
        if (bits != 0) {
            const int32_t b = std::countr_zero(bits);
            bits &= bits - 1;
            source[k] = b < in ? b : -1;
        }
    }
    const int down = sizeof(T) == sizeof(int16_t) ? 0 : s;
    each_frame(input, in, out, frames, output, [&](const T *frame, int16_t *o) {
        int32_t picked[kMaxChannels];
        for (int32_t k = 0; k < out; ++k) picked[k] = source[k] >= 0 ? frame[source[k]] : 0;
        for (int32_t k = 0; k < out; ++k) o[k] = zu::sat16(zu::floor_shift(picked[k], down));
    });
}

// The block mix of a call whose arguments hold; s is the input width's narrowing shift.
template <typename T>
void mix_block(ResampleInstance *inst, const T *input, int32_t frames, int s, int16_t *output) {
    if (inst->mixMode == ZU_MIX_SELECT) {
        // A selection never has more than eight outputs; more cannot be configured.
        if (inst->outChannels > kMaxChannels) {
            write_silence(output, frames, inst->outChannels);
        } else {
            select_channels(inst, input, frames, s, output);
        }
        return;
    }
    // Any other non-zero mode mixes through the matrix. Layouts of more than eight
    // channels are never projected, so their gains are all 0 and so is the mix.
    if (inst->inChannels > kMaxChannels || inst->outChannels > kMaxChannels ||
        !zu::mix_matrix_ready(inst)) {
        write_silence(output, frames, inst->outChannels);
        return;
    }
    const zu::kernel::MixRunOf<T> run{inst->mixMatrix, inst->inChannels, inst->outChannels,
                                      input, frames, s, output};
    if (zu::kernel::mix(zu::kernel::mix_kernels(), run)) {
        return;
    }
    if (inst->inChannels == 6 && inst->outChannels == 2) {
        mix_six_to_two(inst->mixMatrix, input, frames, s, output);
    } else {
        mix_general(inst->mixMatrix, inst, input, frames, s, output);
    }
}

// The calls the mixer takes: anything else gives its frames back untouched.
template <typename T>
bool mixes(const ResampleInstance *inst, const T *input, int32_t frames, const int16_t *output) {
    return inst != nullptr && input != nullptr && output != nullptr && frames > 0 &&
           inst->mixMode != ZU_MIX_NONE && inst->inChannels >= 1 && inst->outChannels >= 1;
}

}  // namespace

int32_t mix_narrowed(ResampleInstance *inst, const int16_t *input, int32_t frames,
                     int16_t *output) {
    if (mixes(inst, input, frames, output)) {  // as ChannelDownMixType takes its widths
        mix_block(inst, input, frames, narrowing_shift(std::clamp(inst->sampleBytes, 2, 4)), output);
    }
    return frames;
}

}  // namespace zu

extern "C" {

int32_t ChannelDownMixType(ResampleInstance *inst, const int32_t *input, int32_t frames,
                           int16_t *output) {
    if (!zu::mixes(inst, input, frames, output)) {
        return frames;
    }
    // The exported block mix takes any width; those outside 2 to 4 bytes count as the
    // nearest one.
    zu::mix_block(inst, input, frames, zu::narrowing_shift(std::clamp(inst->sampleBytes, 2, 4)), output);
    return frames;
}

}  // extern "C"
