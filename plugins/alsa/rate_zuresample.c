/*
 * libasound_module_rate_zuresample.so: an ALSA PCM rate converter on zuResample, for the
 * `plug` and `rate` PCMs: rate_converter "zuresample" (the default quality) or
 * "zuresample_<quality>" (one name per quality of plugins/common/zu_plugin_tables.h), or
 * rate_converter { name "zuresample" quality "<quality>" }.
 *
 * alsa-lib hands the converter one period at a time, always the same src_frames in for the
 * same dst_frames out (the two period sizes), and their ratio is near the rate ratio but
 * seldom exactly it (5512 to 6000 frames for 44100 to 48000 Hz). The library converts at
 * the exact ratio of the two rates in blocks of its own, so its output goes through a
 * queue that starts with a fixed lead of silence, enough to cover the block it gathers and
 * its delay; dst_frames are taken from the queue's head. The difference between the
 * period ratio and the rate ratio is counted exactly, and each time it reaches a whole
 * frame one frame is added to the head of the queue (the mean of its neighbours) or two
 * are merged into their mean, so the queue neither runs dry nor grows.
 *
 * Input: S16_LE, S24_3LE, S32_LE or FLOAT_LE (what the library reads); output: S16 (the
 * queue holds 16-bit frames).
 * Channels are the same on both sides, 1 to 8, and are copied, not mixed. Errors in
 * init are ALSA error codes (-EINVAL for what the library cannot convert, -ENOMEM).
 */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>

#include <zuResample/zuResample.h>

#include "zu_alsa_entries.h"
#include "zu_plugin_tables.h"

typedef struct ZuRate {
    int quality;
    ResampleInstance *zu;
    unsigned int channels;
    unsigned int in_rate, out_rate;
    snd_pcm_uframes_t in_period, out_period;
    int in_bytes;           /* input sample width */
    size_t in_bpf, out_bpf; /* bytes per frame */
    size_t room;            /* bytes one GetOutputData asks for */

    int16_t *queue;      /* converted frames not yet taken */
    size_t queue_len;    /* frames in the queue */
    size_t queue_cap;    /* frames it holds */
    size_t lead;         /* silent frames a stream starts with */
    uint8_t *src_copy;   /* one input period, interleaved, for non-interleaved areas */
    int16_t *dst_copy;   /* one output period, likewise */
    int64_t drift;       /* (taken - converted) frames, in units of 1 / in_rate */

    /* For dump(). */
    unsigned long periods, added, merged, short_periods, failures;
} ZuRate;

/* ---- Formats ----------------------------------------------------------------------------- */

static snd_pcm_format_t zu_alsa_format(ZuPcmType type) {
    switch (type) {
    case ZU_PCM_S16: return SND_PCM_FORMAT_S16_LE;
    case ZU_PCM_S24: return SND_PCM_FORMAT_S24_3LE;
    case ZU_PCM_S32: return SND_PCM_FORMAT_S32_LE;
    case ZU_PCM_F32: return SND_PCM_FORMAT_FLOAT_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

/* The table type of an ALSA format; 0 when the tables lack it. */
static int zu_alsa_type(snd_pcm_format_t format, ZuPcmType *type) {
    static const ZuPcmType all[] = {ZU_PCM_S16, ZU_PCM_S24, ZU_PCM_S32, ZU_PCM_F32};
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) {
        if (zu_alsa_format(all[i]) == format) {
            *type = all[i];
            return 1;
        }
    }
    return 0;
}

static uint64_t zu_alsa_mask(const ZuPcmType *types, size_t count) {
    uint64_t mask = 0;
    for (size_t i = 0; i < count; ++i) mask |= 1ULL << (unsigned)zu_alsa_format(types[i]);
    return mask;
}

static int zu_rate_get_supported_formats(void *obj, uint64_t *in_formats, uint64_t *out_formats,
                                         unsigned int *flags) {
    (void)obj;
    *in_formats = zu_alsa_mask(zu_input_types, zu_input_type_count);
    /* The queue holds 16-bit frames; plug widens them to the slave's format after it. */
    *out_formats = 1ULL << (unsigned)SND_PCM_FORMAT_S16;
    *flags = SND_PCM_RATE_FLAG_INTERLEAVED;
    return 0;
}

static int zu_rate_get_supported_rates(void *obj, unsigned int *rate_min, unsigned int *rate_max) {
    const ZuRate *r = obj;
    *rate_min = (unsigned int)zu_rate_min(r->quality);
    *rate_max = (unsigned int)zu_rate_max(r->quality);
    return 0;
}

/* ---- Set-up -------------------------------------------------------------------------------- */

static void zu_rate_release(ZuRate *r) {
    if (r->zu != NULL) zuResampleUninit(r->zu);
    free(r->queue);
    free(r->src_copy);
    free(r->dst_copy);
    r->zu = NULL;
    r->queue = NULL;
    r->src_copy = NULL;
    r->dst_copy = NULL;
}

static void zu_rate_reset(void *obj) {
    ZuRate *r = obj;
    if (r->zu == NULL) return;
    zuResampleReset(r->zu);
    memset(r->queue, 0, r->lead * r->out_bpf);
    r->queue_len = r->lead;
    r->drift = 0;
}

static int zu_rate_set(ZuRate *r, int32_t id, int32_t value) {
    const uint32_t rc = zuResampleSetParam(r->zu, id, &value);
    if (rc != RESAMPLE_OK) {
        SNDERR("zuresample: cannot set parameter 0x%x to %d: %s", (unsigned)id, value, zuResampleErrorText(rc));
        return -EINVAL;
    }
    return 0;
}

static int64_t zu_rate_query(ZuRate *r, int32_t id) {
    int64_t value = 0;
    zuResampleQuery(r->zu, id, &value);
    return value;
}

static int zu_rate_init(void *obj, snd_pcm_rate_info_t *info) {
    ZuRate *r = obj;
    ZuPcmType in_type, out_type;
    zu_rate_release(r);
    if (!zu_alsa_type(info->in.format, &in_type) || !zu_pcm_is_input(in_type)) {
        SNDERR("zuresample: cannot read %s samples", snd_pcm_format_name(info->in.format));
        return -EINVAL;
    }
    if (!zu_alsa_type(info->out.format, &out_type) || !zu_pcm_is_output(out_type) ||
        info->out.format != SND_PCM_FORMAT_S16) {
        SNDERR("zuresample: cannot write %s samples", snd_pcm_format_name(info->out.format));
        return -EINVAL;
    }
    for (int side = 0; side < 2; ++side) {
        const unsigned int rate = side == 0 ? info->in.rate : info->out.rate;
        if (rate > INT32_MAX || !zu_rate_supported(r->quality, (int32_t)rate)) {
            char rates[256];
            zu_rates_text(r->quality, rates, sizeof rates);
            SNDERR("zuresample: cannot convert %s %u Hz; it converts %s", side == 0 ? "from" : "to", rate, rates);
            return -EINVAL;
        }
    }
    if (info->channels < 1 || info->channels > ZU_MAX_IN_CHANNELS) {
        SNDERR("zuresample: converts 1 to %d channels, not %u", ZU_MAX_IN_CHANNELS, info->channels);
        return -EINVAL;
    }
    if (info->in.period_size == 0 || info->out.period_size == 0 ||
        info->in.period_size > (1u << 24) || info->out.period_size > (1u << 24)) {
        SNDERR("zuresample: unusable period sizes %lu and %lu", (unsigned long)info->in.period_size,
               (unsigned long)info->out.period_size);
        return -EINVAL;
    }
    r->channels = info->channels;
    r->in_rate = info->in.rate;
    r->out_rate = info->out.rate;
    r->in_period = info->in.period_size;
    r->out_period = info->out.period_size;
    r->in_bytes = zu_pcm_bytes(in_type);
    r->in_bpf = (size_t)r->in_bytes * r->channels;
    r->out_bpf = sizeof(int16_t) * r->channels;

    const uint32_t rc = zuResampleInit(&r->zu, 0, NULL);
    if (rc != RESAMPLE_OK) {
        r->zu = NULL;
        return rc == RESAMPLE_ERR_OUT_OF_MEMORY ? -ENOMEM : -EINVAL;
    }
    const int32_t ch = (int32_t)r->channels;
    int err = 0;
    err = err ? err : zu_rate_set(r, ZU_PARAM_STRICT, 1);
    err = err ? err : zu_rate_set(r, ZU_PARAM_INPUT_FLOAT, zu_pcm_is_float(in_type));
    err = err ? err : zu_rate_set(r, ZU_PARAM_IN_RATE_HZ, (int32_t)r->in_rate);
    err = err ? err : zu_rate_set(r, ZU_PARAM_OUT_RATE_HZ, (int32_t)r->out_rate);
    err = err ? err : zu_rate_set(r, PARAM_IN_CHANNELS, ch);
    err = err ? err : zu_rate_set(r, PARAM_OUT_CHANNELS, ch < ZU_MAX_MIXED_CHANNELS ? ch : ZU_MAX_MIXED_CHANNELS);
    /* Every channel selected: copied through, none mixed. */
    err = err ? err : zu_rate_set(r, PARAM_CHANNEL_SELECT, (int32_t)((1u << r->channels) - 1));
    err = err ? err : zu_rate_set(r, PARAM_IN_SAMPLE_BYTES, r->in_bytes);
    err = err ? err : zu_rate_set(r, PARAM_QUALITY, r->quality);
    err = err ? err : zu_rate_set(r, PARAM_CONTINUOUS_TIMING, 1);
    err = err ? err : zu_rate_set(r, ZU_PARAM_TRIM_DELAY, 1);
    if (err != 0) {
        zu_rate_release(r);
        return err;
    }
    r->room = (size_t)zu_rate_query(r, ZU_QUERY_OUTPUT_ROOM);
    const size_t block = (size_t)zu_rate_query(r, ZU_QUERY_FRAME_LENGTH);
    const size_t delay = (size_t)zu_rate_query(r, ZU_QUERY_DELAY_FRAMES);
    /* The output a block of input stands for, and what the block gathers behind it. */
    const size_t block_out = (size_t)(((uint64_t)block * r->out_rate + r->in_rate - 1) / r->in_rate);
    r->lead = block_out + delay + 2;
    /* The lead, a period taken, and every block a period can complete, each writing up to
     * its room. */
    const size_t blocks = r->in_period / block + 2;
    const size_t room_frames = r->room / r->out_bpf + 1;
    r->queue_cap = r->lead + r->out_period + blocks * room_frames + 2;
    r->queue = malloc(r->queue_cap * r->out_bpf);
    r->src_copy = malloc(r->in_period * r->in_bpf);
    r->dst_copy = malloc(r->out_period * r->out_bpf);
    if (r->queue == NULL || r->src_copy == NULL || r->dst_copy == NULL) {
        zu_rate_release(r);
        return -ENOMEM;
    }
    r->periods = r->added = r->merged = r->short_periods = r->failures = 0;
    zu_rate_reset(r);
    return 0;
}

/* ---- Conversion ------------------------------------------------------------------------------ */

/* The mean of two frames, sample by sample. */
static void zu_rate_mean(int16_t *dst, const int16_t *a, const int16_t *b, unsigned int channels) {
    for (unsigned int c = 0; c < channels; ++c) dst[c] = (int16_t)(((int32_t)a[c] + b[c]) >> 1);
}

/* One frame more at the head of the queue, or two merged into one, whichever the drift
 * asks for. */
static void zu_rate_follow_periods(ZuRate *r, unsigned int src_frames, unsigned int dst_frames) {
    const unsigned int ch = r->channels;
    r->drift += (int64_t)dst_frames * r->in_rate - (int64_t)src_frames * r->out_rate;
    while (r->drift >= (int64_t)r->in_rate && r->queue_len + 1 <= r->queue_cap && r->queue_len >= 2) {
        memmove(r->queue + 2 * ch, r->queue + ch, (r->queue_len - 1) * r->out_bpf);
        zu_rate_mean(r->queue + ch, r->queue, r->queue + 2 * ch, ch);
        ++r->queue_len;
        ++r->added;
        r->drift -= r->in_rate;
    }
    while (r->drift <= -(int64_t)r->in_rate && r->queue_len >= 3) {
        zu_rate_mean(r->queue + ch, r->queue + ch, r->queue + 2 * ch, ch);
        memmove(r->queue + 2 * ch, r->queue + 3 * ch, (r->queue_len - 3) * r->out_bpf);
        --r->queue_len;
        ++r->merged;
        r->drift += r->in_rate;
    }
}

static void zu_rate_run(ZuRate *r, int16_t *dst, unsigned int dst_frames, const uint8_t *src,
                        unsigned int src_frames) {
    ++r->periods;
    const CodecBuffer in = {(uint8_t *)src, (uint32_t)(src_frames * r->in_bpf)};
    uint32_t rc = zuResampleSetInputData(r->zu, &in);
    while (rc == RESAMPLE_OK) {
        const size_t free_bytes = (r->queue_cap - r->queue_len) * r->out_bpf;
        if (free_bytes < r->room) {
            rc = RESAMPLE_ERR_OUTPUT_TOO_SMALL;
            break;
        }
        CodecBuffer out = {(uint8_t *)(r->queue + r->queue_len * r->channels), (uint32_t)free_bytes};
        rc = zuResampleGetOutputData(r->zu, &out, NULL);
        if (rc == RESAMPLE_OK) r->queue_len += out.length / r->out_bpf;
    }
    if (rc != RESAMPLE_ERR_NEED_MORE_INPUT) {
        /* Nothing a period can do fixes this: start the stream again. */
        ++r->failures;
        zu_rate_reset(r);
    }
    zu_rate_follow_periods(r, src_frames, dst_frames);
    const size_t take = r->queue_len < dst_frames ? r->queue_len : dst_frames;
    memcpy(dst, r->queue, take * r->out_bpf);
    if (take < dst_frames) {
        memset(dst + take * r->channels, 0, (dst_frames - take) * r->out_bpf);
        ++r->short_periods;
    }
    memmove(r->queue, r->queue + take * r->channels, (r->queue_len - take) * r->out_bpf);
    r->queue_len -= take;
}

/* Whether an area set is one interleaved buffer of frames of `bytes` per sample. */
static const uint8_t *zu_rate_interleaved(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                                          unsigned int channels, int bytes) {
    const unsigned int step = channels * (unsigned int)bytes * 8;
    for (unsigned int c = 0; c < channels; ++c) {
        if (areas[c].addr != areas[0].addr || areas[c].step != step ||
            areas[c].first != areas[0].first + c * (unsigned int)bytes * 8 || areas[c].first % 8 != 0) {
            return NULL;
        }
    }
    return (const uint8_t *)areas[0].addr + areas[0].first / 8 + offset * step / 8;
}

static void zu_rate_convert(void *obj, const snd_pcm_channel_area_t *dst_areas, snd_pcm_uframes_t dst_offset,
                            unsigned int dst_frames, const snd_pcm_channel_area_t *src_areas,
                            snd_pcm_uframes_t src_offset, unsigned int src_frames) {
    ZuRate *r = obj;
    if (r->zu == NULL || src_frames > r->in_period || dst_frames > r->out_period) {
        ++r->failures;
        snd_pcm_areas_silence(dst_areas, dst_offset, r->channels, dst_frames, SND_PCM_FORMAT_S16);
        return;
    }
    const uint8_t *src = zu_rate_interleaved(src_areas, src_offset, r->channels, r->in_bytes);
    uint8_t *dst = (uint8_t *)zu_rate_interleaved(dst_areas, dst_offset, r->channels, 2);
    if (src == NULL) {
        /* Gather each channel into one interleaved period. */
        for (unsigned int c = 0; c < r->channels; ++c) {
            const snd_pcm_channel_area_t *a = &src_areas[c];
            for (unsigned int f = 0; f < src_frames; ++f) {
                const uint8_t *p = (const uint8_t *)a->addr + (a->first + (src_offset + f) * a->step) / 8;
                memcpy(r->src_copy + f * r->in_bpf + c * (size_t)r->in_bytes, p, (size_t)r->in_bytes);
            }
        }
        src = r->src_copy;
    }
    zu_rate_run(r, dst != NULL ? (int16_t *)dst : r->dst_copy, dst_frames, src, src_frames);
    if (dst == NULL) {
        for (unsigned int c = 0; c < r->channels; ++c) {
            const snd_pcm_channel_area_t *a = &dst_areas[c];
            for (unsigned int f = 0; f < dst_frames; ++f) {
                uint8_t *p = (uint8_t *)a->addr + (a->first + (dst_offset + f) * a->step) / 8;
                memcpy(p, r->dst_copy + f * r->channels + c, sizeof(int16_t));
            }
        }
    }
}

static void zu_rate_convert_s16(void *obj, int16_t *dst, unsigned int dst_frames, const int16_t *src,
                                unsigned int src_frames) {
    ZuRate *r = obj;
    if (r->zu == NULL || r->in_bytes != 2 || src_frames > r->in_period || dst_frames > r->out_period) {
        ++r->failures;
        memset(dst, 0, (size_t)dst_frames * r->channels * sizeof *dst);
        return;
    }
    zu_rate_run(r, dst, dst_frames, (const uint8_t *)src, src_frames);
}

/* Frame counts between the sides follow the periods, as alsa-lib moves them. */
static snd_pcm_uframes_t zu_rate_scale(snd_pcm_uframes_t frames, uint64_t to, uint64_t from) {
    return from == 0 ? frames : (snd_pcm_uframes_t)(((uint64_t)frames * to + from / 2) / from);
}

static snd_pcm_uframes_t zu_rate_input_frames(void *obj, snd_pcm_uframes_t frames) {
    const ZuRate *r = obj;
    return r->out_period != 0 ? zu_rate_scale(frames, r->in_period, r->out_period)
                              : zu_rate_scale(frames, r->in_rate, r->out_rate);
}

static snd_pcm_uframes_t zu_rate_output_frames(void *obj, snd_pcm_uframes_t frames) {
    const ZuRate *r = obj;
    return r->in_period != 0 ? zu_rate_scale(frames, r->out_period, r->in_period)
                             : zu_rate_scale(frames, r->out_rate, r->in_rate);
}

static void zu_rate_dump(void *obj, snd_output_t *out) {
    const ZuRate *r = obj;
    const ZuQuality *q = zu_quality_by_value(r->quality);
    snd_output_printf(out, "Converter: zuresample, quality %s (%s)\n", q ? q->nick : "?", q ? q->description : "?");
    if (r->zu != NULL) {
        snd_output_printf(out, "  %u Hz to %u Hz, %u channels, periods %lu to %lu frames, lead %lu frames\n",
                          r->in_rate, r->out_rate, r->channels, (unsigned long)r->in_period,
                          (unsigned long)r->out_period, (unsigned long)r->lead);
        snd_output_printf(out, "  %lu periods, %lu frames added and %lu merged to follow them, "
                               "%lu short, %lu failed\n",
                          r->periods, r->added, r->merged, r->short_periods, r->failures);
    }
}

static void zu_rate_free(void *obj) { zu_rate_release(obj); }

static void zu_rate_close(void *obj) {
    zu_rate_release(obj);
    free(obj);
}

/* ---- Entry points ------------------------------------------------------------------------------ */

/* alsa-lib finds the entries by name; everything else stays hidden. */
#define ZU_ALSA_EXPORT __attribute__((visibility("default")))

static int zu_rate_open(unsigned int version, void **objp, snd_pcm_rate_ops_t *ops, const char *nick) {
    const ZuQuality *q = nick != NULL ? zu_quality_by_nick(nick) : zu_quality_by_value(zu_default_quality);
    if (q == NULL) {
        SNDERR("zuresample: no quality named %s", nick);
        return -EINVAL;
    }
    if (version < 0x010002) {
        SNDERR("zuresample: alsa-lib's rate protocol 0x%x is older than 0x010002", version);
        return -EINVAL;
    }
    ZuRate *r = calloc(1, sizeof *r);
    if (r == NULL) return -ENOMEM;
    r->quality = q->value;
    memset(ops, 0, version >= 0x010003 ? sizeof *ops : sizeof(snd_pcm_rate_v2_ops_t));
    ops->version = version < SND_PCM_RATE_PLUGIN_VERSION ? version : SND_PCM_RATE_PLUGIN_VERSION;
    ops->init = zu_rate_init;
    ops->free = zu_rate_free;
    ops->close = zu_rate_close;
    ops->reset = zu_rate_reset;
    ops->input_frames = zu_rate_input_frames;
    ops->output_frames = zu_rate_output_frames;
    ops->get_supported_rates = zu_rate_get_supported_rates;
    ops->dump = zu_rate_dump;
    if (ops->version >= 0x010003) {
        /* Any width the library reads, through the areas. */
        ops->convert = zu_rate_convert;
        ops->get_supported_formats = zu_rate_get_supported_formats;
    } else {
        ops->convert_s16 = zu_rate_convert_s16;
    }
    *objp = r;
    return 0;
}

/* rate_converter { name "zuresample" quality "<nick>" } */
static int zu_rate_open_conf(unsigned int version, void **objp, snd_pcm_rate_ops_t *ops,
                             const snd_config_t *conf, const char *nick) {
    snd_config_iterator_t i, next;
    if (conf != NULL && snd_config_get_type(conf) == SND_CONFIG_TYPE_COMPOUND) {
        snd_config_for_each(i, next, conf) {
            snd_config_t *n = snd_config_iterator_entry(i);
            const char *id = NULL;
            if (snd_config_get_id(n, &id) < 0 || strcmp(id, "quality") != 0) continue;
            if (snd_config_get_string(n, &nick) < 0) {
                SNDERR("zuresample: quality must be one of the names, e.g. \"%s\"", zu_qualities[0].nick);
                return -EINVAL;
            }
        }
    }
    return zu_rate_open(version, objp, ops, nick);
}

ZU_ALSA_EXPORT int SND_PCM_RATE_PLUGIN_ENTRY(zuresample)(unsigned int version, void **objp,
                                                         snd_pcm_rate_ops_t *ops);
int SND_PCM_RATE_PLUGIN_ENTRY(zuresample)(unsigned int version, void **objp, snd_pcm_rate_ops_t *ops) {
    return zu_rate_open(version, objp, ops, NULL);
}

ZU_ALSA_EXPORT int SND_PCM_RATE_PLUGIN_CONF_ENTRY(zuresample)(unsigned int version, void **objp,
                                                              snd_pcm_rate_ops_t *ops, const snd_config_t *conf);
int SND_PCM_RATE_PLUGIN_CONF_ENTRY(zuresample)(unsigned int version, void **objp, snd_pcm_rate_ops_t *ops,
                                               const snd_config_t *conf) {
    return zu_rate_open_conf(version, objp, ops, conf, NULL);
}

/* zuresample_<nick>: one entry per quality (the list comes from the build, which also
 * makes the file name alsa-lib looks for under each). */
#define ZU_ALSA_QUALITY_ENTRY(nick)                                                                    \
    ZU_ALSA_EXPORT int SND_PCM_RATE_PLUGIN_ENTRY(zuresample_##nick)(unsigned int version, void **objp,              \
                                                     snd_pcm_rate_ops_t *ops);                        \
    int SND_PCM_RATE_PLUGIN_ENTRY(zuresample_##nick)(unsigned int version, void **objp,              \
                                                     snd_pcm_rate_ops_t *ops) {                       \
        return zu_rate_open(version, objp, ops, #nick);                                                \
    }
ZU_ALSA_QUALITY_ENTRIES(ZU_ALSA_QUALITY_ENTRY)
