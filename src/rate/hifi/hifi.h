// The high-fidelity rate engine: what the rest of the rate subsystem may call.
//
// A polyphase windowed-sinc converter for any pair of integer rates, with half-band stages
// before it when the input is the higher rate by a large ratio and after it when the output
// is (engine.cpp says when). Output instants are
// exact rational positions of the input (the rates in lowest terms, 64-bit counters), so
// the output length is exact for any stream length and no block boundary shows. Every
// product is summed exactly in integers and rounded once at the output, which makes the
// result the same bit for bit whatever the kernel (plain, SSE4.1, AVX2, NEON) and however
// the stream is cut into blocks.
#pragma once

#include <cstdint>

#include "rate/hifi/prototype.h"
#include "zuResample/zuResample.h"

namespace zu::hifi {

struct Engine;

struct Settings {
    int32_t inRate = 48000;   // Hz, 1000 .. 768000
    int32_t outRate = 48000;  // Hz, 1000 .. 768000
    int32_t channels = 2;     // 1 .. kMaxChannels, interleaved in and out
    int32_t maxBlock = 512;   // input frames per process() call at most
    // The low-pass: its length and transition (prototype.h); null for kHifiPrototypeHigh.
    // The coefficient precision follows from it and the ratio (coefficients.h).
    const Prototype *prototype = nullptr;
    // The precision the history keeps, in bits (16 .. 32): samples entering it are rounded
    // to this many. 16 takes the 16-bit kernels; wider histories the wide ones (kernel.h).
    int32_t dataBits = 16;
    // The precision of the int32 process()'s output (16 .. 32): rounded once there, low
    // bits zero. The int16 process() always rounds to 16.
    int32_t outBits = 16;
};

constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 768000;
constexpr int32_t kMaxChannels = 8;

enum class Status : int32_t {
    kOk = 0,
    kBadSettings,  // a value outside the ranges above
    kTooLarge,     // the pair needs more table than the engine allows itself
    kOutOfMemory,  // the memory table gave nothing
};

// Builds an engine for the settings from the memory table; null with the reason in
// *status (when status is not null) on failure, nothing held then.
Engine *create(MemOperator *mem, const Settings &settings, Status *status);
// Gives every block back to the table it came from; nothing for null.
void destroy(Engine *engine);

// Back to the start of a stream: the history silent, positions at the first output.
void reset(Engine *engine);

// Output frames that process() writes for the next `frames` input frames, exactly.
int32_t outputs_for(const Engine *engine, int32_t frames);
// An upper bound of outputs_for() for any block of at most maxBlock frames.
int32_t max_outputs(const Engine *engine);

// Converts `frames` interleaved input frames (at most maxBlock) into `out`, which has
// room for `room` output frames. Returns the frames written, or -1 with nothing consumed
// or written when room < outputs_for(frames) or frames is out of range.
int32_t process(Engine *engine, const int16_t *in, int32_t frames, int16_t *out, int32_t room);
// The same with samples left-justified in 32 bits (a 16-bit sample << 16, a 24-bit one
// << 8): the input rounded to dataBits on its way into the history, the output rounded
// once to outBits and saturated. With dataBits and outBits 16 its outputs are those of
// the int16 process() << 16.
int32_t process(Engine *engine, const int32_t *in, int32_t frames, int32_t *out, int32_t room);
// 16-bit input (each sample taken as << 16) into that output.
int32_t process(Engine *engine, const int16_t *in, int32_t frames, int32_t *out, int32_t room);

// Output frame k lines up with input instant (k - delay) * inRate / outRate: the first
// `delay` output frames come before the first input frame.
int32_t delay_frames(const Engine *engine);
// The same from the settings alone, nothing allocated (0 for settings create() refuses).
int32_t delay_for(const Settings &settings);

// What the engine is made of, for tests, tools and the documented costs.
struct Shape {
    int32_t up = 1, down = 1;   // the polyphase stage's ratio in lowest terms: down frames in per up out
    int32_t rows = 0;           // coefficient rows (phases)
    bool interpolated = false;  // rows between which the coefficients are interpolated
    int32_t taps = 0;           // input frames under the filter for one output
    int32_t stride = 0;         // taps rounded up to the kernels' step
    int32_t coefBits = 0;       // fraction bits of the coefficients
    int32_t loBits = 0;         // bits of their low halves
    int32_t chunk = 0;          // taps the kernels sum in 32 bits at a time
    int32_t dataBits = 16;      // bits of the history's samples
    int32_t midBits = 0;        // bits of the samples between stages (0: a single stage)
    int32_t downStages = 0;     // half-band decimators before the polyphase stage
    int32_t upStages = 0;       // half-band interpolators after it
    int32_t halfbandTaps = 0;   // their taps, summed (half of them zero)
    uint32_t bytes = 0;         // every block the engine holds
};
Shape shape(const Engine *engine);

}  // namespace zu::hifi
