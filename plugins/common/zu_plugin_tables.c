/* The library's sample types, rates, qualities and channel counts for the plugins. */
#include "zu_plugin_tables.h"

#include <stdio.h>
#include <string.h>

#include <zuResample/zuResample.h>

/* The order of entries carries no meaning to the lookups here, which scan the whole array. The
   count beside each array follows its initializer, so a new type needs no second edit there, but
   it does need a case in the switches below. */
const ZuPcmType zu_input_types[] = {ZU_PCM_S16, ZU_PCM_S24, ZU_PCM_S32, ZU_PCM_F32};
const size_t zu_input_type_count = sizeof zu_input_types / sizeof zu_input_types[0];
const ZuPcmType zu_output_types[] = {ZU_PCM_S16, ZU_PCM_S24, ZU_PCM_S32, ZU_PCM_F32};
const size_t zu_output_type_count = sizeof zu_output_types / sizeof zu_output_types[0];

/* Bytes per sample of one channel, with 24-bit packed into three; 0 marks a value outside the
   switch. */
int zu_pcm_bytes(ZuPcmType type) {
    switch (type) {
    case ZU_PCM_S16: return 2;
    case ZU_PCM_S24: return 3;
    case ZU_PCM_S32: return 4;
    case ZU_PCM_F32: return 4;
    }
    return 0;
}

int zu_pcm_is_float(ZuPcmType type) { return type == ZU_PCM_F32; }

/* An unlisted type falls back to 16-bit, so the result alone can't reveal a bad type;
   zu_pcm_is_output can. */
int zu_pcm_output_format(ZuPcmType type) {
    switch (type) {
    case ZU_PCM_S16: return ZU_FORMAT_S16;
    case ZU_PCM_S24: return ZU_FORMAT_S24;
    case ZU_PCM_S32: return ZU_FORMAT_S32;
    case ZU_PCM_F32: return ZU_FORMAT_F32;
    }
    return ZU_FORMAT_S16;
}

static int listed(const ZuPcmType *types, size_t count, ZuPcmType type) {
    for (size_t i = 0; i < count; ++i) {
        if (types[i] == type) return 1;
    }
    return 0;
}

int zu_pcm_is_input(ZuPcmType type) { return listed(zu_input_types, zu_input_type_count, type); }
int zu_pcm_is_output(ZuPcmType type) { return listed(zu_output_types, zu_output_type_count, type); }

const ZuQuality zu_qualities[] = {
    {0, "low", "linear interpolation"},
    {1, "medium", "four-point cubic interpolation"},
    {2, "smooth", "cubic interpolation followed by a windowed-sinc FIR"},
    {3, "high", "windowed sinc at exact positions, any rate from 1000 to 768000 Hz"},
    {4, "very-high", "longer windowed sinc for 24-bit masters, any rate from 1000 to 768000 Hz"},
};
const size_t zu_quality_count = sizeof zu_qualities / sizeof zu_qualities[0];
/* This is a quality value to pass to zu_quality_by_value, not an index into the table. */
const int zu_default_quality = 2;

/* The match is exact and case-sensitive. A null or unknown nick gives NULL; otherwise the result
   points into the static table and must not be freed. */
const ZuQuality *zu_quality_by_nick(const char *nick) {
    for (size_t i = 0; nick != NULL && i < zu_quality_count; ++i) {
        if (strcmp(zu_qualities[i].nick, nick) == 0) return &zu_qualities[i];
    }
    return NULL;
}

const ZuQuality *zu_quality_by_value(int value) {
    for (size_t i = 0; i < zu_quality_count; ++i) {
        if (zu_qualities[i].value == value) return &zu_qualities[i];
    }
    return NULL;
}

/* Qualities 0 to 2 take the library's table of rates (held from the highest down); quality 3
 * any rate of a range. */
enum { kRateCount = sizeof sampRateTab / sizeof sampRateTab[0] };
enum { kAnyRateQuality = 3, kAnyRateMin = 1000, kAnyRateMax = 768000 };

/* A return of 0 means a continuous range, not an empty list. Otherwise the full count comes back
   even when capacity cut the copy short, and rates are written in ascending order. */
size_t zu_rate_list(int quality, int32_t *rates, size_t capacity) {
    if (quality == kAnyRateQuality) return 0;
    for (size_t i = 0; i < kRateCount && i < capacity; ++i) {
        rates[i] = sampRateTab[kRateCount - 1 - i];
    }
    return kRateCount;
}

/* The table descends, so its last entry is the lowest rate. */
int32_t zu_rate_min(int quality) {
    if (quality == kAnyRateQuality) return kAnyRateMin;
    return sampRateTab[kRateCount - 1];
}

int32_t zu_rate_max(int quality) {
    if (quality == kAnyRateQuality) return kAnyRateMax;
    return sampRateTab[0];
}

int zu_rate_supported(int quality, int32_t rate) {
    int32_t rates[kRateCount];
    const size_t n = zu_rate_list(quality, rates, kRateCount);
    /* Both ends are included: at quality 3, 1000 passes and 999 does not. */
    if (n == 0) return rate >= zu_rate_min(quality) && rate <= zu_rate_max(quality);
    for (size_t i = 0; i < n; ++i) {
        if (rates[i] == rate) return 1;
    }
    return 0;
}

void zu_rates_text(int quality, char *text, size_t size) {
    int32_t rates[kRateCount];
    const size_t n = zu_rate_list(quality, rates, kRateCount);
    if (size == 0) return;
    text[0] = '\0';
    if (n == 0) {
        snprintf(text, size, "%ld to %ld Hz", (long)zu_rate_min(quality), (long)zu_rate_max(quality));
        return;
    }
    size_t used = 0;
    /* snprintf returns the untruncated length, so used can pass size; the test then stops the loop
       before size - used wraps. With size 8, "8000" makes used 4, then ", 11025" adds 7 for 11,
       leaving "8000, 1" terminated. */
    for (size_t i = 0; i < n && used < size; ++i) {
        const int w = snprintf(text + used, size - used, "%s%ld", i == 0 ? "" : ", ", (long)rates[i]);
        if (w < 0) return;
        used += (size_t)w;
    }
    /* After truncation the unit is left off. */
    if (used < size) snprintf(text + used, size - used, " Hz");
}
