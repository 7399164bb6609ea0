/*
 * zuResample: fixed-point sample-rate and channel conversion.
 *
 * Conventions of this header (it compiles as C and as C++):
 *  - Every entry point returns a 32-bit result code: RESAMPLE_OK (0) or a value with the
 *    top bit set (RESAMPLE_ERR_*).
 *  - Lengths in CodecBuffer and OutputInfo are bytes. Samples are interleaved; a frame is
 *    one sample of every channel.
 *  - Input is little-endian signed PCM of 2, 3 or 4 bytes per sample, at any address;
 *    output is signed 16-bit PCM in native byte order, written to a buffer at any
 *    address. (Extensions below: 24- and 32-bit and float output, float input, dither.)
 *  - The host owns its input and output buffers and the records it passes in. The library
 *    owns every block it allocates, and it obtains and releases all of them through the
 *    memory table chosen at Init (MemOperator below).
 *  - Work proceeds in frames of inChannels x frameLength samples: each successful
 *    GetOutputData consumes one whole frame of input and returns its converted output;
 *    input short of a frame is kept inside the instance and reported with
 *    RESAMPLE_ERR_NEED_MORE_INPUT.
 *
 * The instance record and the engine's building blocks are declared in
 * zuResampleEngine.h, which this header includes.
 */
#ifndef ZURESAMPLE_ZURESAMPLE_H
#define ZURESAMPLE_ZURESAMPLE_H

#include <stdint.h>

#if defined(_WIN32) && defined(ZU_SHARED_BUILD)
#define ZU_API __declspec(dllexport)
#elif defined(__GNUC__) || defined(__clang__)
#define ZU_API __attribute__((visibility("default")))
#else
#define ZU_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------------------ */
#define RESAMPLE_OK                  0x00000000u
#define RESAMPLE_ERR_OUT_OF_MEMORY   0x80000002u
#define RESAMPLE_ERR_INVALID_ARG     0x80000004u
#define RESAMPLE_ERR_NEED_MORE_INPUT 0x80000005u
#define RESAMPLE_ERR_OUTPUT_TOO_SMALL 0x80000006u
#define RESAMPLE_ERR_NO_INSTANCE     0x80000007u
#define RESAMPLE_ERR_WRONG_PARAM_ID  0x80000008u

/* ---- Parameter identifiers (SetParam reads one 32-bit word through its pointer) ------ */
/* PARAM_FLUSH, non-zero: the rate converter restarts its stream (positions, interpolation
 * and FIR histories back to silence, as a configuration leaves them). It keeps the input
 * staged and pending, the configuration, and the half-band states of 8 to 32 kHz input,
 * so output after a flush differs from a new instance's there until the half-band filters'
 * memory of the earlier input has died away (a few milliseconds); zuResampleReset below
 * restarts everything. */
#define PARAM_FLUSH            0x40000005
#define PARAM_CHANNELS         0x42000003 /* 1..7: input and output channels alike */
#define PARAM_IN_SAMPLE_RATE   0x4AAA1001 /* one of sampRateTab */
#define PARAM_OUT_SAMPLE_RATE  0x4AAA1002 /* one of sampRateTab */
/* 0 linear, 1 cubic, 2 cubic + FIR smoothing; 3 high: a windowed-sinc converter of its own
 * (pass band flat to 0.9 of the lower Nyquist, stop band from 1.05 of it), exact timing
 * whatever PARAM_CONTINUOUS_TIMING says (positions in exact rational steps, 64-bit, so the
 * stream has the exact duration), no half-band stages at 8 to 32 kHz, mixing and channel
 * selection as the others. 24- and 32-bit input reaches it at its width where nothing is
 * mixed or mono is mixed to mono (the row's two gains applied at that width), and is
 * rounded to its 16-bit history there (the others cut it to 16 bits); other mixed or
 * selected frames are the mixer's 16-bit output. Its result is carried to a wider output
 * format (ZU_PARAM_OUTPUT_FORMAT below). Its tables come from the memory table at the first frame after a
 * change of rates or channels; a failed allocation gives RESAMPLE_ERR_OUT_OF_MEMORY for that
 * frame and the next one tries again. Its delay (ZU_QUERY_DELAY_FRAMES) is tens of output
 * frames; ZU_PARAM_TRIM_DELAY cuts it. The default stays 1.
 * 4, very high (an extension value; before it, 4 was refused like any value outside 0 to 3):
 * the quality-3 converter for 24-bit masters, with a longer low-pass (stop band at -140 dB
 * from 1.05 of the lower Nyquist, pass band flat to 0.9 of it), coefficients of up to 30
 * bits, and 24- and 32-bit input kept at its width where nothing is mixed, whatever the
 * output format; everything else as at quality 3. */
#define PARAM_QUALITY          0x4AAA1003
#define PARAM_CHANNEL_SELECT   0x4AAA1004 /* mask of input channels; 0xFFFF = none */
#define PARAM_IN_CHANNELS      0x4AAA1005 /* 1..8; frameLength 512 for 1, 256 for 2..8 */
#define PARAM_OUT_CHANNELS     0x4AAA1006 /* 1..7 */
#define PARAM_IN_SAMPLE_BYTES  0x4AAA1008 /* 2, 3 or 4; no default, must be set */
/* 0 (default): block-relative timing. Each frame's outputs lie on a grid that starts
 * again at the frame (the rate ratio rounded to Q20 from the rates in hundreds of hertz,
 * the next output's position carried only as a Q10 phase or a whole frame), so a stream
 * drifts from the exact ratio: 44100 to 48000 Hz gives 279 outputs for every 256 input
 * frames, 0.13 % too many.
 * 1: continuous timing. Output instants are kept exactly across frames, so a stream of any
 * length has the exact duration and no glitch at frame boundaries. */
#define PARAM_CONTINUOUS_TIMING 0x4AAA1010

/* ---- Memory services ----------------------------------------------------------------- */
#define MODULE_ID_RESAMPLE 0x02230000u

/* One allocation request. Alloc stores the block (or null) in buffer. */
typedef struct MemInfo {
    uint32_t size;     /* bytes wanted */
    uint32_t flag;     /* always 0 from this library */
    void *buffer;      /* out: the block, or null */
    uint32_t reserved; /* neither set nor read by the library */
} MemInfo;

/* Seven memory functions; each takes the module identifier first. The library itself
 * calls only Alloc and Free. */
typedef struct MemOperator {
    uint32_t (*Alloc)(uint32_t moduleId, MemInfo *info);
    uint32_t (*Free)(uint32_t moduleId, void *block);
    uint32_t (*Set)(uint32_t moduleId, void *dst, int32_t value, uint32_t size);
    uint32_t (*Copy)(uint32_t moduleId, void *dst, const void *src, uint32_t size);
    uint32_t (*Check)(uint32_t moduleId, void *block, uint32_t size);
    int32_t (*Compare)(uint32_t moduleId, const void *a, const void *b, uint32_t size);
    uint32_t (*Move)(uint32_t moduleId, void *dst, const void *src, uint32_t size);
} MemOperator;

/* The process-wide default table, filled by cmnMemFillPointer. */
ZU_API extern MemOperator g_memOP;

ZU_API uint32_t cmnMemFillPointer(uint32_t ignored);
ZU_API uint32_t cmnMemAlloc(uint32_t moduleId, MemInfo *info);
ZU_API uint32_t cmnMemFree(uint32_t moduleId, void *block);
ZU_API uint32_t cmnMemSet(uint32_t moduleId, void *dst, int32_t value, uint32_t size);
ZU_API uint32_t cmnMemCopy(uint32_t moduleId, void *dst, const void *src, uint32_t size);
ZU_API uint32_t cmnMemCheck(uint32_t moduleId, void *block, uint32_t size);
ZU_API int32_t cmnMemCompare(uint32_t moduleId, const void *a, const void *b, uint32_t size);
ZU_API uint32_t cmnMemMove(uint32_t moduleId, void *dst, const void *src, uint32_t size);

/* Allocation helpers: every block of the library comes through one of these. */
ZU_API void *zuauMalloc(MemOperator *table, uint32_t size);
ZU_API void *zuauCalloc(MemOperator *table, uint32_t size);
ZU_API int32_t zuauFree(MemOperator *table, void *block);
/* An aligned address inside a larger block; the byte below it holds the distance to the
 * block's start. Alignments 4..255 (powers of two align exactly, others to the largest
 * power of two below them); anything else gives null. */
ZU_API void *zuMallocAligned(MemOperator *table, int32_t size, int32_t alignment);
ZU_API void *zucallocAligned(MemOperator *table, int32_t size, int32_t alignment);
ZU_API void zuFreeAligned(MemOperator *table, void *aligned);
/* floor(log2 x) for x >= 2; 0 for 0 and 1. */
ZU_API int32_t LOG2(uint32_t x);
/* memset / memcpy with a null or empty destination doing nothing. */
ZU_API void *zuMemset(void *dst, int32_t value, uint32_t size);
ZU_API void *zuMemcpy(void *dst, const void *src, uint32_t size);

/* ---- Records crossing the boundary --------------------------------------------------- */
typedef struct ResampleInstance ResampleInstance; /* the handle; see zuResampleEngine.h */

typedef struct InitUserData {
    uint32_t memFlag;         /* low four bits 0: use memOperator; otherwise the default */
    MemOperator *memOperator; /* null: the default table */
} InitUserData;

typedef struct CodecBuffer {
    uint8_t *buffer; /* start of the bytes */
    uint32_t length; /* input: bytes held; output: room on entry, bytes written on return */
} CodecBuffer;

typedef struct OutputInfo {
    int32_t sampleRate; /* output rate in Hz */
    int32_t channels;   /* output channels */
    int32_t sampleBits; /* 16; with ZU_PARAM_OUTPUT_FORMAT the output sample's bits */
    int32_t length;     /* a length word: output bytes on the pass-through, 4 x the
                           frame's (duplicated, doubled) sample count when converting */
} OutputInfo;

/* ---- Entry points -------------------------------------------------------------------- */
typedef struct ResampleApi {
    uint32_t (*Init)(ResampleInstance **handle, uint32_t unused, const InitUserData *user);
    uint32_t (*SetInputData)(ResampleInstance *handle, const CodecBuffer *input);
    uint32_t (*GetOutputData)(ResampleInstance *handle, CodecBuffer *output, OutputInfo *info);
    uint32_t (*SetParam)(ResampleInstance *handle, int32_t paramId, const void *value);
    uint32_t (*GetParam)(ResampleInstance *handle, int32_t paramId, void *value);
    uint32_t (*Uninit)(ResampleInstance *handle);
} ResampleApi;

/* Fills the six slots in the order above. */
ZU_API uint32_t zuGetResampleAPI(ResampleApi *api);

ZU_API uint32_t zuResampleInit(ResampleInstance **handle, uint32_t unused,
                               const InitUserData *user);
ZU_API uint32_t zuResampleSetInputData(ResampleInstance *handle, const CodecBuffer *input);
ZU_API uint32_t zuResampleGetOutputData(ResampleInstance *handle, CodecBuffer *output,
                                        OutputInfo *info);
ZU_API uint32_t zuResampleSetParam(ResampleInstance *handle, int32_t paramId,
                                   const void *value);
/* Reports no value: RESAMPLE_OK for a handle, nothing written. */
ZU_API uint32_t zuResampleGetParam(ResampleInstance *handle, int32_t paramId, void *value);
ZU_API uint32_t zuResampleUninit(ResampleInstance *handle);

/* The 14 accepted rates in Hz, from 192000 down to 8000. */
ZU_API extern const int32_t sampRateTab[14];

/* ==== Extensions ========================================================================
 * Everything below is this library's own, beside the six entry points above; none of it
 * changes what those entry points do unless the host asks for it (ZU_PARAM_STRICT,
 * ZU_PARAM_TRIM_DELAY, zuResampleDrain, zuResampleReset). A host that holds only the entry
 * table reaches these functions through zuGetResampleExtAPI; the two parameters are set
 * through the ordinary SetParam.
 *
 * Every function below with a handle gives RESAMPLE_ERR_NO_INSTANCE for a null handle and
 * RESAMPLE_ERR_INVALID_ARG for a null pointer it needs; a function that reports an error
 * writes nothing and changes nothing.
 *
 * Streams and timing. A stream starts at Init, at a flush, at a reset, when a drain
 * completes, and when a frame reconfigures the converter (a changed rate, quality, timing
 * or channel set-up). The converter's filters delay the signal by a whole number of output
 * frames, the delay (ZU_QUERY_DELAY_FRAMES): an event at input frame t comes out near
 * output frame delay + t x outRate / inRate. Draining a stream of N input frames lets the
 * filters' tail out, so the stream gives delay + M output frames in all, M being
 * zuResampleOutputFrames(N): round(N x outRate / inRate) (halves up) in continuous timing
 * and at quality 3;
 * in block-relative timing the outputs its grid places within the N frames' span, which
 * exceeds the exact ratio as that grid does. With ZU_PARAM_TRIM_DELAY the library cuts the
 * delay itself and the stream gives exactly M frames.
 *
 * Output room. The conversion path asks for room = max(2 (C F + 4), 2 C (F + 1)) bytes,
 * F = round(outPerIn x the block's frames at the converter's rate), C the output channels;
 * at quality 3, 2 C (ceil(frames x outRate / inRate) + 1) bytes; the pass-through for the
 * frame's own bytes. A frame may write less than it asks for: in
 * a running stream by up to 280 bytes (11025 to 176400 Hz, mono in, 7 channels out: 20
 * frames), and the first frame of a stream at quality 2 by up to 1,162 bytes (the
 * smoothing holds outputs back). ZU_QUERY_OUTPUT_ROOM tells the room the next
 * GetOutputData or zuResampleDrain asks for.
 *
 * Refused frames. By default a frame refused for lack of room is consumed and dropped; on
 * 8 to 32 kHz input its half-band stages have already run on it, so the rest of the stream
 * equals neither the stream without that frame nor the undisturbed one. In strict mode the
 * room is checked before anything else: a refused frame leaves every state as if it had
 * never been offered, and offering it again with enough room converts it as usual.
 *
 * Output address. The output buffer of GetOutputData and zuResampleDrain may lie at any
 * address: every path stores its samples safely at an odd one too, the same bytes as at
 * an aligned one.
 */

/* Result code of the extensions: new input offered while a drain is under way (see
 * zuResampleDrain). */
#define ZU_RESAMPLE_ERR_DRAINING 0x80000020u
/* Result code of GetOutputData and zuResampleDrain: a rate set through ZU_PARAM_IN_RATE_HZ
 * or ZU_PARAM_OUT_RATE_HZ outside sampRateTab, with a quality other than 3 or 4. Nothing
 * is written or consumed; a table rate or quality 3 or 4 lets the stream go on. */
#define ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH 0x80000021u

/* Parameters (SetParam; zuResampleQuery reports them). The two switches refuse other values
 * than 0 and 1 with RESAMPLE_ERR_INVALID_ARG, strict mode or not. */
/* 1: strict mode. SetParam refuses a value outside a parameter's accepted set with
 * RESAMPLE_ERR_INVALID_ARG and changes nothing (rates not in sampRateTab, channel counts
 * outside 1..8 in and 1..7 out, qualities outside 0..4, timing outside 0..1, sample widths
 * outside 2..4, select masks other than 0xFFFF that do not select 1 to 8 of bits 0..15);
 * GetOutputData checks the room first and refuses a frame without consuming it. */
#define ZU_PARAM_STRICT         0x4AAA1011
/* 1: the first ZU_QUERY_DELAY_FRAMES output frames of every stream are cut (those still to
 * come when it is set), so output frame k of a stream lies near input time
 * k x inRate / outRate. */
#define ZU_PARAM_TRIM_DELAY     0x4AAA1012
/* Any input or output rate in Hz, 1000 to 768000 (others: RESAMPLE_ERR_INVALID_ARG,
 * strict mode or not, nothing changed). They set the rates PARAM_IN_SAMPLE_RATE and
 * PARAM_OUT_SAMPLE_RATE set (which keep to sampRateTab, and which the query then reports
 * too). Quality 3 converts between any two; the other qualities take the rates of
 * sampRateTab only, and a frame with another rate gives ZU_RESAMPLE_ERR_RATE_NEEDS_HIGH. */
#define ZU_PARAM_IN_RATE_HZ     0x4AAA1018
#define ZU_PARAM_OUT_RATE_HZ    0x4AAA1019

/* Facts zuResampleQuery reports besides the parameters. All describe the next frame's
 * configuration (the parameters in force), so they can be asked before the first frame. */
#define ZU_QUERY_OUT_CHANNELS     0x5A510001 /* channels of each output frame */
#define ZU_QUERY_FRAME_LENGTH     0x5A510002 /* input frames (per channel) in one frame */
#define ZU_QUERY_FRAME_BYTES      0x5A510003 /* input bytes of a frame; 0 without a usable width */
#define ZU_QUERY_CONVERTER_RATE   0x5A510004 /* input rate after the half-band doublings */
#define ZU_QUERY_PASS_THROUGH     0x5A510005 /* 1: frames only narrow to 16 bits */
#define ZU_QUERY_DELAY_FRAMES     0x5A510006 /* the stream's delay, output frames */
#define ZU_QUERY_OUTPUT_ROOM      0x5A510007 /* bytes the next GetOutputData or Drain asks for */
#define ZU_QUERY_HELD_FRAMES      0x5A510008 /* input frames staged inside, short of a frame */
#define ZU_QUERY_STREAM_IN_FRAMES 0x5A510009 /* input frames the stream has converted */
#define ZU_QUERY_STREAM_OUT_FRAMES 0x5A51000A /* output frames the stream has delivered */
#define ZU_QUERY_DRAIN_FRAMES     0x5A51000B /* output frames a drain would still deliver */

/* Reports one value: a parameter in force (any PARAM_* or ZU_PARAM_* identifier except
 * PARAM_FLUSH and PARAM_CHANNELS, which set and hold nothing of their own) or a ZU_QUERY_*
 * fact. Unknown identifiers give RESAMPLE_ERR_WRONG_PARAM_ID. */
ZU_API uint32_t zuResampleQuery(ResampleInstance *handle, int32_t id, int64_t *value);

/* ---- Sample formats and dither ---------------------------------------------------------
 * Output format (ZU_PARAM_OUTPUT_FORMAT). Every format is written in native byte order at
 * any address; OutputInfo.sampleBits gives the bits of one output sample (16, 24, 32; 32
 * for float) and every byte count (the room asked for, the room check, the bytes written,
 * the pass-through's length word) scales with the output sample's bytes
 * (ZU_QUERY_OUTPUT_SAMPLE_BYTES): 24-bit output asks for 3/2 and 32-bit output for twice
 * the room of 16-bit output.
 *  - ZU_FORMAT_S16 (0, the default): signed 16-bit, as without this parameter.
 *  - ZU_FORMAT_S24 (1): signed 24-bit packed in three bytes.
 *  - ZU_FORMAT_S32 (2): signed 32-bit.
 *  - ZU_FORMAT_F32 (3): 32-bit float, full scale 1.0.
 * What a wider sample holds (ZU_QUERY_OUTPUT_PRECISION tells the bits): qualities 0 to 2
 * convert at 16 bits, so their converted output is the 16-bit result widened: the same
 * value as the 16-bit output shifted left by 8 (24-bit) or 16 (32-bit) bits, or divided
 * by 32768 (float, exactly). Qualities 3 and 4 carry their result to the wider output:
 * rounded once to 24 bits for packed 24-bit output and to 32 bits for 32-bit and float
 * output (then rounded to the nearest float). Quality 3 converts from its 16-bit history
 * (wider input rounded to 16 bits), quality 4 from 24- and 32-bit input at its own width
 * where nothing is mixed, and where mono input is mixed to mono (the row's two gains,
 * applied at the input's width as one sum rounded down: the default row gives the
 * samples themselves); other mixed or selected frames are the mixer's 16 bits. A change of the output format, the dither or the input width
 * restarts the stream of qualities 3 and 4 like a change of rate (their converter is made
 * for them). The pass-through (equal rates and channels) keeps the input's
 * own precision: each input sample at the output's width (shifted left to a wider one,
 * shifted right, toward minus infinity, to a narrower integer one, divided by 2^(bits-1)
 * to float, rounded to the nearest float for 32-bit input).
 *
 * Float input (ZU_PARAM_INPUT_FLOAT 1): the input samples are 32-bit floats in native byte
 * order, full scale 1.0, with PARAM_IN_SAMPLE_BYTES 4 (with any other width GetOutputData
 * and zuResampleDrain give ZU_RESAMPLE_ERR_FLOAT_WIDTH and consume nothing). Each is
 * converted as it is read to a 32-bit integer sample of the same full scale, rounded to the
 * nearest (halves away from zero) and saturated: values beyond +-1.0 and the infinities
 * become the nearer end of the range (+1.0 and above give 2^31 - 1, -1.0 and below
 * -2^31), NaN becomes 0, and values below 2^-32 in size become 0.
 *
 * Dither (ZU_PARAM_DITHER 1): where a sample of more than 16 bits is narrowed to 16 bits
 * (qualities 0 to 2, and 3 and 4 where they mix, at the fetch of 24- and 32-bit input;
 * quality 3's history, whatever the output format; quality 4's result from such input to
 * 16-bit output; the pass-through to 16-bit output), triangular (TPDF) noise of one 16-bit
 * step at most either way is added first and the sample is rounded to the nearest instead
 * of cut toward minus infinity. The noise comes
 * from an integer generator seeded by ZU_PARAM_DITHER_SEED (0: the library's own seed),
 * one draw per sample, so a given seed gives the same output on every platform. The
 * sequence starts again from the seed when either parameter is set and at
 * zuResampleReset (and so when a drain completes). 16-bit input is never dithered.
 *
 * These parameters take effect from the next frame, refuse other values than listed with
 * RESAMPLE_ERR_INVALID_ARG (strict mode or not), and zuResampleQuery reports them. */
#define ZU_PARAM_OUTPUT_FORMAT 0x4AAA101C /* ZU_FORMAT_*; default ZU_FORMAT_S16 */
#define ZU_PARAM_INPUT_FLOAT   0x4AAA101D /* 0 integer input (default), 1 float32 input */
#define ZU_PARAM_DITHER        0x4AAA101E /* 0 off (default), 1 TPDF dither */
#define ZU_PARAM_DITHER_SEED   0x4AAA101F /* any 32-bit value; default 0 */

#define ZU_FORMAT_S16 0
#define ZU_FORMAT_S24 1
#define ZU_FORMAT_S32 2
#define ZU_FORMAT_F32 3

#define ZU_QUERY_OUTPUT_SAMPLE_BYTES 0x5A510010 /* bytes of one output sample: 2, 3 or 4 */
/* significant bits the next frame's output carries, at most the output's (24 for float):
 * 16 when converting, or quality 3's (above); the input's on the pass-through */
#define ZU_QUERY_OUTPUT_PRECISION    0x5A510011

/* Float input with a sample width other than 4 bytes; nothing is consumed. */
#define ZU_RESAMPLE_ERR_FLOAT_WIDTH 0x80000025u

/* Output frames a whole stream of inputFrames input frames gives with the delay cut (M
 * above), for the configuration in force. inputFrames 0 .. 2^37: otherwise
 * RESAMPLE_ERR_INVALID_ARG. */
ZU_API uint32_t zuResampleOutputFrames(ResampleInstance *handle, int64_t inputFrames,
                                       int64_t *outputFrames);

/* Ends the stream. Call it like GetOutputData, with the same room, until it returns
 * RESAMPLE_OK with an output length of 0. Each call delivers the output of one frame:
 * first the whole frames still pending in the input, then the input held inside completed
 * with silence, then as many frames of silence as the filters' tail needs; output beyond
 * the stream's end (delay + M frames, see above) is cut. Every call checks the room first
 * (ZU_QUERY_OUTPUT_ROOM): too little gives RESAMPLE_ERR_OUTPUT_TOO_SMALL and changes
 * nothing. When the stream's last frame is out the instance is reset (zuResampleReset),
 * so the next stream starts as on a new instance, and a drain of an empty stream gives
 * length 0. Once the silence has
 * begun, SetInputData gives ZU_RESAMPLE_ERR_DRAINING until the drain completes or the
 * instance is reset or flushed. */
ZU_API uint32_t zuResampleDrain(ResampleInstance *handle, CodecBuffer *output, OutputInfo *info);

/* Back to the start of a stream as a new instance with the same parameters would be: the
 * staged and pending input dropped, half-band states, histories and positions cleared,
 * the configuration redone on the next frame (as on a new instance, which makes the
 * mixing matrix and continuous timing's table again); the following output equals a new
 * instance's bit for bit. Keeps the parameters; allocates nothing itself. */
ZU_API uint32_t zuResampleReset(ResampleInstance *handle);

/* A sentence for a result code (never null; unknown codes get a sentence saying so). */
ZU_API const char *zuResampleErrorText(uint32_t result);

/* The extension functions as a table, for hosts that hold only the entry table. */
typedef struct ZuResampleExtApi {
    uint32_t (*Query)(ResampleInstance *handle, int32_t id, int64_t *value);
    uint32_t (*OutputFrames)(ResampleInstance *handle, int64_t inputFrames,
                             int64_t *outputFrames);
    uint32_t (*Drain)(ResampleInstance *handle, CodecBuffer *output, OutputInfo *info);
    uint32_t (*Reset)(ResampleInstance *handle);
    const char *(*ErrorText)(uint32_t result);
} ZuResampleExtApi;

/* Fills the slots that fit in size bytes (sizeof(ZuResampleExtApi) as the host was
 * compiled with; later versions only append slots). A null table or a size below one slot
 * gives RESAMPLE_ERR_INVALID_ARG. */
ZU_API uint32_t zuGetResampleExtAPI(ZuResampleExtApi *api, uint32_t size);

#ifdef __cplusplus
} /* extern "C" */
#endif

#include "zuResampleEngine.h"

#endif /* ZURESAMPLE_ZURESAMPLE_H */
