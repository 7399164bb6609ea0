/*
 * zuResample: fixed-point sample-rate and channel conversion.
 *
 * Conventions of this header (it compiles as C and as C++):
 *  - Every entry point returns a 32-bit result code: RESAMPLE_OK (0) or a value with the
 *    top bit set (RESAMPLE_ERR_*).
 *  - Lengths in CodecBuffer and OutputInfo are bytes. Samples are interleaved; a frame is
 *    one sample of every channel.
 *  - Input is little-endian signed PCM of 2, 3 or 4 bytes per sample, at any address;
 *    output is signed 16-bit PCM in native byte order, written to a buffer aligned to
 *    2 bytes.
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
#define PARAM_FLUSH            0x40000005 /* non-zero: restart the converter's stream state */
#define PARAM_CHANNELS         0x42000003 /* 1..7: input and output channels alike */
#define PARAM_IN_SAMPLE_RATE   0x4AAA1001 /* one of sampRateTab */
#define PARAM_OUT_SAMPLE_RATE  0x4AAA1002 /* one of sampRateTab */
#define PARAM_QUALITY          0x4AAA1003 /* 0 linear, 1 cubic, 2 cubic + FIR smoothing */
#define PARAM_CHANNEL_SELECT   0x4AAA1004 /* mask of input channels; 0xFFFF = none */
#define PARAM_IN_CHANNELS      0x4AAA1005 /* 1..8; frameLength 512 for 1, 256 for 2..8 */
#define PARAM_OUT_CHANNELS     0x4AAA1006 /* 1..7 */
#define PARAM_IN_SAMPLE_BYTES  0x4AAA1008 /* 2, 3 or 4; no default, must be set */
/* 0 (default): positions restart on each frame's own grid, the classic behaviour.
 * 1: output instants are kept exactly across frames, so a stream of any length has the
 * exact duration and no glitch at frame boundaries. */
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
    int32_t sampleBits; /* always 16 */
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

#ifdef __cplusplus
} /* extern "C" */
#endif

#include "zuResampleEngine.h"

#endif /* ZURESAMPLE_ZURESAMPLE_H */
