/*
 * What the library converts, said once for every plugin: the sample types it takes and
 * writes, the rates it converts at each quality, the qualities by name and the channel
 * counts. Each plugin maps these onto its host's own names (caps strings, ALSA formats);
 * when the library learns a new type, rate or quality, only this table changes.
 */
#ifndef ZU_PLUGIN_TABLES_H
#define ZU_PLUGIN_TABLES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Interleaved, packed, little-endian sample types. */
typedef enum ZuPcmType {
    ZU_PCM_S16, /* 2 bytes */
    ZU_PCM_S24, /* 3 bytes */
    ZU_PCM_S32, /* 4 bytes */
    ZU_PCM_F32  /* 4 bytes, float, full scale 1.0 */
} ZuPcmType;

/* The types the converter reads and the types it writes, best first. */
extern const ZuPcmType zu_input_types[];
extern const size_t zu_input_type_count;
extern const ZuPcmType zu_output_types[];
extern const size_t zu_output_type_count;

/* Bytes of one sample of the type. */
int zu_pcm_bytes(ZuPcmType type);
/* 1 for floating-point samples (ZU_PARAM_INPUT_FLOAT). */
int zu_pcm_is_float(ZuPcmType type);
/* The library's ZU_PARAM_OUTPUT_FORMAT value for the type. */
int zu_pcm_output_format(ZuPcmType type);
/* 1 when the type is one the converter reads (writes). */
int zu_pcm_is_input(ZuPcmType type);
int zu_pcm_is_output(ZuPcmType type);

/* Qualities, in ascending order of cost. */
typedef struct ZuQuality {
    int value;               /* PARAM_QUALITY */
    const char *nick;        /* short name: ALSA's converter suffix, GStreamer's enum nick */
    const char *description; /* one line for the user */
} ZuQuality;

extern const ZuQuality zu_qualities[];
extern const size_t zu_quality_count;
/* The best quality that keeps the exact output grid (continuous timing). */
extern const int zu_default_quality;
/* The entry of a nick or of a value; null when there is none. */
const ZuQuality *zu_quality_by_nick(const char *nick);
const ZuQuality *zu_quality_by_value(int value);

/* Rates at a quality. The converter takes the rates zu_rate_list gives; when it gives none,
 * it takes every rate from zu_rate_min to zu_rate_max. */
size_t zu_rate_list(int quality, int32_t *rates, size_t capacity); /* ascending */
int32_t zu_rate_min(int quality);
int32_t zu_rate_max(int quality);
int zu_rate_supported(int quality, int32_t rate);
/* The rates for a message ("8000, 11025, ... 192000 Hz"), cut to fit size bytes. */
void zu_rates_text(int quality, char *text, size_t size);

/* Channels: 1 to ZU_MAX_IN_CHANNELS in; 1 to ZU_MAX_MIXED_CHANNELS out through the mixer,
 * and up to ZU_MAX_IN_CHANNELS out when channels are selected by mask. */
#define ZU_MAX_IN_CHANNELS 8
#define ZU_MAX_MIXED_CHANNELS 7

#ifdef __cplusplus
}
#endif

#endif /* ZU_PLUGIN_TABLES_H */
