// The operations of a fuzz program and the state they share.
#pragma once

#include <cstdint>

#include "fuzz/program.h"
#include "zuResample/zuResample.h"

namespace zufuzz {

// Opcodes, taken modulo kOps. Arguments in brackets, one byte each unless noted.
enum Op : uint8_t {
    kInit = 0,       // [table] [n]: Uninit any instance, then Init (see init_instance)
    kSetParam = 1,   // [which] [choice] (+4 raw bytes for a raw identifier or value)
    kSetInput = 2,   // [kind] [size] (+ sizes' bytes, + content bytes for kind 0)
    kGetOutput = 3,  // [room] (+ room bytes) [info]
    kDrain = 4,      // [count]: GetOutputData with ample room until it stops giving OK
    kFeed = 5,       // [frames] [extra] [kind]: frames of input in one buffer, then drain
    kFlush = 6,      // [value]
    kGetParam = 7,   // [4 raw bytes: identifier]
    kMemory = 8,     // [mode] [n]: plan allocation failures of the host table
    kUninit = 9,     //
    kNullCalls = 10, // every entry point with a null handle
    kConfigure = 11, // [in rate] [out rate] [in ch] [out ch] [quality] [width] [select]
                     // [continuous timing]
    kTwin = 12,      // [configuration as above] [frames] [extra] [kind] [chunking]: one
                     // stream into two fresh instances, whole and in pieces; equal output
    kFlushTwin = 13, // [configuration] [frames before] [frames after] [kind]: a flushed
                     // instance converts a stream as a fresh one does
    kExtCalls = 14,  // [which] (+ its bytes): query, output count, ext table and error
                     // text, null handles, reset, drain to the end (ext_ops.cpp)
    kExtStream = 15, // [configuration] [shape] [frames] [extra]: a stream through a fresh
                     // instance with the extensions, ended by the drain
    kOps = 16
};

// A whole configuration, read from eight bytes.
struct Config {
    int32_t inRate, outRate, inChannels, outChannels, quality, width, mask, continuous;
};
Config read_config(Program &p);

struct Session {
    ResampleInstance *handle = nullptr;
    bool hostTable = false;    // the instance's blocks come from the fuzz table
    uint8_t *input = nullptr;  // the input buffer in force, kept until the library is done
    int op = 0;
    bool trace = false;
    // Conversion work left to this program, in bytes of ample output room: a program
    // that has used it up skips further frames, so that no single input runs for long.
    int64_t budget = 512 << 10;
    int framesLeft = 32;
};

// Whether the instance's settings let a frame convert at all: a usable sample width, a
// float input 32 bits wide, rates its quality serves. Otherwise every call is refused.
bool settings_convert(const ResampleInstance *h);

void run_op(Program &p, Session &s);
void op_twin(Program &p, Session &s);
void op_flush_twin(Program &p, Session &s);
void op_ext_calls(Program &p, Session &s);
void op_ext_stream(Program &p, Session &s);
// n bytes of synthetic input in an exactly sized heap block (see fill in api_ops.cpp).
uint8_t *synthetic(uint32_t n, uint8_t kind, uint8_t seed);
void trace(const Session &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Ends the program: Uninit, input released, no block left.
void finish(Session &s);

// Output room that no frame of the instance's configuration can exceed.
uint32_t ample_room(const ResampleInstance *h);
// Equal rates and channel counts, and no channel selection configured for the stream: the
// next frame leaves narrowed to 16 bits, one sample out per sample in.
bool takes_pass_through(const ResampleInstance *h);
// The smallest output room the instance accepts for its next frame.
uint32_t edge_room(const ResampleInstance *h);

// Checked calls, shared by the operations.
// True when GetOutputData would convert a frame now (a usable width and a whole frame).
bool frame_due(const ResampleInstance *h);

uint32_t checked_get_output(Session &s, uint32_t room, bool nullRecord, bool nullBuffer,
                            bool withInfo);
uint32_t checked_set_param(Session &s, int32_t id, int32_t value, bool nullValue);
uint32_t checked_set_input(Session &s, uint8_t *bytes, uint32_t length, bool nullRecord);
void checked_uninit(Session &s);

}  // namespace zufuzz
