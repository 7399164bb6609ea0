/*
 * zuResample engine: the instance record and the building blocks behind the entry points.
 *
 * Hosts normally need only zuResample.h (which includes this header). The functions here
 * are exported for hosts that drive the stages themselves or test them: the half-band
 * filters, the FIR, the interpolators, the rate core and the channel mixer.
 *
 * Fixed-point formats: rate ratios and FIR cut-offs Q20 (1.0 = 2^20), interpolation phases
 * Q10 (0..1024), FIR coefficients and window values Q30, mixing gains Q23
 * (1.0 = 8388608), speaker sines Q15. Blocks are interleaved int16 frames unless a
 * declaration says otherwise; counts called "frames" are per channel.
 */
#ifndef ZURESAMPLE_ZURESAMPLE_ENGINE_H
#define ZURESAMPLE_ZURESAMPLE_ENGINE_H

#include <stdint.h>

#ifndef ZURESAMPLE_ZURESAMPLE_H
#include "zuResample.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ZU_MAX_CHANNELS 8
#define ZU_STAGE_BYTES 16384
#define ZU_WORK_BYTES 131072
#define ZU_PLANE_SAMPLES 4096 /* one channel plane of the conversion path */
#define ZU_FIR_MAX_TAPS 128   /* coefficient buffer entries */
#define ZU_FIR_HIST_SAMPLES 1024
#define ZU_PHASE_TABLE_SIZE 16 /* one phase per output of the largest factor, 16 */
#define ZU_RATE_PLAN_WORDS 16  /* pointer-sized words of the rate converter's plan */

/* Values of the instance's rateMode, mixMode and selectMask fields. */
#define ZU_RATE_DOWN (-1)     /* lower output rate */
#define ZU_RATE_EQUAL 0
#define ZU_RATE_FRACTIONAL 1  /* higher by a fractional ratio */
#define ZU_RATE_TWICE 2       /* exactly twice */
#define ZU_RATE_WHOLE 3       /* a whole-number multiple of 3 or more */
#define ZU_MIX_NONE 0
#define ZU_MIX_MATRIX 1
#define ZU_MIX_SELECT (-2)    /* channel selection by selectMask */
#define ZU_NO_SELECTION 0xFFFFu

/* The FIR low-pass of an instance. */
typedef struct FirFilter {
    int32_t length;    /* taps: 7, 15, 31, 63 or 127; 0 before the first configuration */
    int32_t *coeffs;   /* Q30, ZU_FIR_MAX_TAPS entries, symmetric around length / 2 */
    int16_t *histBuf;  /* input frames just before the block, interleaved like it */
    int32_t histCount; /* samples held in histBuf (all channels) */
} FirFilter;

/* One half-band by-2 filter for one channel: two branches of four words each. */
typedef struct HalfbandState {
    int32_t w[8];
} HalfbandState;

typedef int32_t (*ZuInterpolateFn)(int32_t a, int32_t b, int32_t phase_q10);

/* The instance record. Fields up to memOp are laid out as the ABI fixes them; fields
 * after it are this library's own additions. */
struct ResampleInstance {
    FirFilter *filter;
    int32_t quality;       /* 0 linear, 1 cubic, 2 cubic + smoothing, 3 high */
    int32_t filterLength;  /* FIR taps of the configuration */
    int32_t configured;    /* 0: configure before the next conversion */
    int32_t history[3 * ZU_MAX_CHANNELS]; /* interpolation history, 3 words per channel */
    int32_t inRate;        /* Hz; the doubled rate while the ladder's frame converts */
    int32_t outRate;       /* Hz */
    int32_t outPerIn;      /* Q20 outRate / inRate */
    int32_t inPerOut;      /* Q20 inRate / outRate, the phase step */
    int32_t rateMode;      /* -1 down, 0 equal, 1 fractional up, 2 by 2, 3 by N >= 3 */
    int32_t filterPos;     /* FIR input frame of the next block's first output */
    int32_t phase;         /* Q10 phase of the next block's first output */
    int32_t phaseTable[ZU_PHASE_TABLE_SIZE]; /* Q10 phases of whole-number factors */
    int32_t upFactor;      /* whole-number up-sampling factor */
    int32_t mixRows;       /* rows allocated in mixMatrix */
    int32_t **mixMatrix;   /* Q23 gains, one row per output channel */
    int32_t mixMode;       /* 0 none, 1 matrix, -2 channel selection */
    int32_t inChannels;    /* 2 while a mono frame converts */
    int32_t outChannels;
    int32_t inMask;        /* speaker masks of the mixing layouts */
    int32_t outMask;
    uint32_t selectMask;   /* 0xFFFF: no channel selection */
    uint8_t stage[ZU_STAGE_BYTES]; /* input bytes carried between calls */
    int32_t stagedBytes;
    const uint8_t *inPtr;  /* next unread byte of the host's input */
    int32_t inRemaining;   /* unread bytes from inPtr on */
    int32_t *work;         /* ZU_WORK_BYTES: the frame as int32, then as merged */
    int32_t workCount;     /* samples held in work */
    int32_t frameLength;   /* samples per channel in one frame */
    int32_t sampleBytes;   /* 2, 3 or 4 */
    int16_t *smoothBuf;    /* scratch of the smoothing filter */
    int32_t smoothCap;     /* samples of smoothBuf */
    HalfbandState *halfband[3][ZU_MAX_CHANNELS]; /* [stage][channel] */
    ZuInterpolateFn interpolate; /* two-point interpolation of the linear up-samplers */
    MemOperator *memOp;    /* the table every block of this instance comes from */

    /* Channel set-up the configuration was made for; a frame that finds other values
     * reconfigures first. */
    int32_t cfgInChannels;
    int32_t cfgOutChannels;
    uint32_t cfgSelectMask;
    int32_t mixCols; /* gains allocated in each row of mixMatrix */
    int32_t continuousTiming; /* PARAM_CONTINUOUS_TIMING: 0 or 1 */

    /* Continuous timing only. Output instants lie on an exact grid: position units are
     * 1/contStepOut input frames, and every output advances contStepIn units. */
    int32_t contStepIn;   /* inRate / gcd(inRate, outRate) */
    int32_t contStepOut;  /* outRate / gcd(inRate, outRate) */
    int32_t contPos;      /* the next output's position, from the block's reference frame */
    int32_t contChannels; /* channels the down-sampler's tail holds; 0: start it again */
    int32_t contPhases;   /* phases in contTable (contStepOut when it is built) */
    int32_t contTaps;     /* Q30 taps per phase; 0 while there is no table */
    uint32_t contBytes;   /* bytes of the block at contTable */
    int32_t *contTable;   /* the down-sampler's polyphase table, then its input tail */
    int16_t *contTail;    /* contTaps - 1 input frames, inside contTable's block */
    int32_t contRowsTwice; /* 1: the down-sampler's rows held twice over, for two channels */

    /* Private to the rate converter: what configuration chose for the fields above (the
     * engine, its stages, the vector kernels of this processor). Hosts leave it alone;
     * all zeros hold no plan, and RateCore then chooses from the fields on every call. */
    void *ratePlan[ZU_RATE_PLAN_WORDS];

    /* The extensions' state (zuResample.h). */
    int32_t strict;        /* ZU_PARAM_STRICT */
    int32_t trimDelay;     /* ZU_PARAM_TRIM_DELAY */
    int32_t streamRoute;   /* route of the stream's frames: 0 none yet, 1 converted,
                              2 passed through */
    int32_t draining;      /* 1 once zuResampleDrain has begun its silence */
    int64_t streamIn;      /* input frames the stream has converted */
    int64_t streamOut;     /* output frames the converter gave the stream, the cut included */
    int64_t streamDelivered; /* output frames the stream handed to the host */
    int64_t drainEnd;      /* while draining: the stream's output frames in all */
    int32_t outFormat;     /* ZU_PARAM_OUTPUT_FORMAT */
    int32_t inputFloat;    /* ZU_PARAM_INPUT_FLOAT */
    int32_t dither;        /* ZU_PARAM_DITHER */
    uint32_t ditherSeed;   /* ZU_PARAM_DITHER_SEED */
    uint32_t ditherState;  /* the dither generator; 0: start it from the seed */

    /* Quality 3 only: the high-fidelity converter's state, a block of its own from memOp
     * (null while none is held). Private to the rate converter, like ratePlan. */
    void *hifi;

    /* Private to the stream: what a whole frame found that only a parameter, Reset or
     * Drain changes, so that the frames after it skip the checks: 0 (check every call),
     * else the route its successors keep (1 converted, 2 passed through) with nothing
     * checked but the frame test; plainFrameBytes is a frame's input bytes (a width or
     * channel count written directly, or `configured` cleared on a converted stream, sends
     * the next call through the checks again). */
    int32_t plainRoute;
    int32_t plainFrameBytes;

    /* Private to the pipeline: the forms a frame's samples take on their way into the
     * converter, chosen with the configuration for the sample width inputPlanWidth (0: none
     * chosen yet; another width chooses again). */
    int32_t inputPlanWidth;
    uint8_t inputPlan[4];
};

/* ---- Stream pipeline ----------------------------------------------------------------- */
/* One whole frame is available: fetch it and convert it into output. */
ZU_API uint32_t ProcessFrame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info);
/* One little-endian sample of 2, 3 or 4 bytes, sign-extended; 0 for other widths. */
ZU_API int32_t GetSample(const uint8_t *bytes, int32_t width);
/* work (int32, interleaved) -> 16-bit planes of ZU_PLANE_SAMPLES each; mono is duplicated. */
ZU_API int32_t zuSeparateChannels(ResampleInstance *inst, int16_t *planes, int32_t channels,
                                  int32_t frames);
/* planes -> work, as int16 (no mixing) or as int32 scaled back to the input width. */
ZU_API int32_t zuMergeChannels(ResampleInstance *inst, const int16_t *planes,
                               int32_t channels, int32_t frames);
/* Mixes and converts the merged frame in work; output frames, negative on failure. */
ZU_API int32_t ResampleCore(ResampleInstance *inst, int16_t *output);
/* Half-band doubling: count samples in, 2 x count out; returns the new w[3]. */
ZU_API int32_t zuUpsampleBy2(const int16_t *input, int16_t count, int16_t *output,
                             HalfbandState *state);
/* Half-band halving: count / 2 pairs in, one sample out each; returns the end of the
 * input read. */
ZU_API const int16_t *zuDownsampleBy2(const int16_t *input, int32_t count, int16_t *output,
                                      HalfbandState *state);

/* ---- Rate conversion engine ---------------------------------------------------------- */
ZU_API int32_t InitResample(ResampleInstance *inst);
ZU_API int32_t InitFilter(FirFilter *filter, int32_t length, int32_t cutoff_q20);
ZU_API int32_t FilterProcess(const FirFilter *filter, const int16_t *input, int32_t position,
                             int32_t channel, int32_t channels);
ZU_API int32_t RateCore(ResampleInstance *inst, const int16_t *input, int32_t frames,
                        int32_t channels, int16_t *output);
ZU_API int32_t SmoothFilterProcess(ResampleInstance *inst, int32_t frames, int32_t channels,
                                   int16_t *buffer);
ZU_API int32_t LinerInterpolation(int32_t a, int32_t b, int32_t phase_q10);
ZU_API int32_t RateUp2x(ResampleInstance *inst, const int16_t *input, int32_t frames,
                        int32_t channels, int16_t *output);
ZU_API int32_t RateUpLowMulti(ResampleInstance *inst, const int16_t *input, int32_t frames,
                              int32_t channels, int16_t *output);
ZU_API int32_t RateUpLow(ResampleInstance *inst, const int16_t *input, int32_t frames,
                         int32_t channels, int16_t *output);
ZU_API int32_t CubicInterpolation(int32_t p0, int32_t p1, int32_t p2, int32_t p3,
                                  int32_t t_q10);
ZU_API int32_t RateUpNormHighMulti(ResampleInstance *inst, const int16_t *input,
                                   int32_t frames, int32_t channels, int16_t *output);
ZU_API int32_t RateUpNormHigh(ResampleInstance *inst, const int16_t *input, int32_t frames,
                              int32_t channels, int16_t *output);

ZU_API extern const int32_t FilterLength[12]; /* taps by ratio class + 4 x quality */
ZU_API extern const int32_t SinTab[1024];     /* Q30 sin(pi n / 1024) */
ZU_API extern const int32_t HammTab[127];     /* Q30 127-point Hamming window */

/* ---- Channel mixing ------------------------------------------------------------------ */
ZU_API int32_t DefaultChannelMask(int32_t channels);
ZU_API int32_t lookup_sine(int32_t angle);
ZU_API void DumbBubble(int32_t *values, int32_t *companions, int32_t count);
ZU_API void GetChannelNumAtSpeakerPosition(int32_t mask, int32_t position, int16_t *index);
ZU_API uint32_t InitNonLFEChDnMixThroughProjections(int32_t inCount, int32_t inMask,
                                                    int32_t outCount, int32_t outMask,
                                                    int32_t matrix[8][8]);
ZU_API uint32_t InitChDnMixThroughProjections(int32_t inCount, int32_t inMask,
                                              int32_t outCount, int32_t outMask,
                                              int32_t **rows);
/* RESAMPLE_OK, RESAMPLE_ERR_INVALID_ARG, RESAMPLE_ERR_OUT_OF_MEMORY, or 1 when the
 * layouts cannot be projected (the rows stay 0). */
ZU_API uint32_t InitChanDnUpMix(ResampleInstance *inst);
/* frames x inChannels int32 -> frames x outChannels int16; input and output may be the
 * same memory. Returns frames. */
ZU_API int32_t ChannelDownMixType(ResampleInstance *inst, const int32_t *input,
                                  int32_t frames, int16_t *output);

ZU_API extern const uint16_t sine_table[258];
ZU_API extern const int32_t SpeakerAzimuthTab[11];
ZU_API extern const int32_t DefaultMaskTab[9];
ZU_API extern const int32_t rgrgfltChDnMix8_6[6][8];
ZU_API extern const int32_t rgrgfltChDnMix8_2[2][8];
ZU_API extern const int32_t rgrgfltChDnMix6_2[2][6];

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZURESAMPLE_ZURESAMPLE_ENGINE_H */
