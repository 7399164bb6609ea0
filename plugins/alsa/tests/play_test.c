/*
 * The ALSA rate plugin under alsa-lib's `plug`, without a sound card: audio written to a
 * plug PCM whose slave is a `file` PCM at another rate (over a `null` one) is read back
 * from the file. Where the two period sizes keep the exact rate ratio, the file holds the
 * plugin's lead of silence and then the library's own conversion, bit for bit; where they
 * do not, its length follows the periods and the tone keeps its pitch. Configurations the
 * library cannot convert fail with ALSA error codes.
 */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <alsa/asoundlib.h>

#include <zuResample/zuResample.h>

static int failures;

#define CHECK(cond, ...)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond);                            \
            fprintf(stderr, __VA_ARGS__);                                                          \
            fputc('\n', stderr);                                                                   \
            ++failures;                                                                            \
            return;                                                                                \
        }                                                                                          \
    } while (0)

typedef struct Play {
    const char *name;
    const char *converter; /* the rate_converter value, as written in a configuration */
    int quality;           /* the quality it names */
    unsigned int in_rate, out_rate, channels;
    snd_pcm_format_t format;
    int bytes;
    unsigned int latency_us; /* buffer time asked for: a quarter of it is the period */
    int exact;               /* the periods keep the rate ratio */
} Play;

static const Play plays[] = {
    {"default quality, 44.1 to 48 kHz stereo", "\"zuresample\"", 2, 44100, 48000, 2, SND_PCM_FORMAT_S16_LE, 2,
     400000, 1},
    {"low, 48 to 44.1 kHz mono 24-bit", "\"zuresample_low\"", 0, 48000, 44100, 1, SND_PCM_FORMAT_S24_3LE, 3,
     400000, 1},
    {"quality by name, 8 channels 32-bit", "{ name \"zuresample\" quality \"medium\" }", 1, 48000, 96000, 8,
     SND_PCM_FORMAT_S32_LE, 4, 400000, 1},
    {"smooth, periods off the ratio", "\"zuresample_smooth\"", 2, 44100, 48000, 2, SND_PCM_FORMAT_S16_LE, 2,
     500000, 0},
    {"high, 44.1 to 48 kHz stereo", "\"zuresample_high\"", 3, 44100, 48000, 2, SND_PCM_FORMAT_S16_LE, 2,
     400000, 1},
    {"periods off the ratio, downwards", "\"zuresample\"", 2, 48000, 44100, 2, SND_PCM_FORMAT_S16_LE, 2, 500000,
     0},
};

static char *config_text(const char *converter, unsigned int out_rate, const char *file) {
    static char text[1024];
    snprintf(text, sizeof text,
             "pcm.zu { type plug rate_converter %s\n"
             "  slave { rate %u format S16_LE\n"
             "    pcm { type file file \"%s\" format raw slave.pcm { type null } } } }\n",
             converter, out_rate, file);
    return text;
}

static int open_pcm(const char *text, snd_pcm_t **pcm) {
    snd_config_t *conf = NULL;
    snd_input_t *in = NULL;
    int err = snd_config_top(&conf);
    if (err == 0) err = snd_input_buffer_open(&in, text, (ssize_t)strlen(text));
    if (err == 0) err = snd_config_load(conf, in);
    if (in != NULL) snd_input_close(in);
    if (err == 0) err = snd_pcm_open_lconf(pcm, "zu", SND_PCM_STREAM_PLAYBACK, 0, conf);
    if (conf != NULL) snd_config_delete(conf);
    return err;
}

/* A 1 kHz tone at half scale with a little noise, little-endian at the width given. */
static uint8_t *make_signal(const Play *p, size_t frames) {
    uint8_t *pcm = malloc(frames * p->channels * (size_t)p->bytes);
    uint32_t seed = 5;
    for (size_t i = 0; i < frames * p->channels; ++i) {
        const size_t frame = i / p->channels, ch = i % p->channels;
        seed = seed * 1664525u + 1013904223u;
        const double v = 0.5 * sin(2.0 * M_PI * 1000.0 * (double)frame / p->in_rate + (double)ch) +
                         ((double)(seed >> 8) / 16777216.0 - 0.5) * 0.01;
        const uint32_t u = (uint32_t)(int32_t)(v * 2147483647.0) >> (8 * (4 - p->bytes));
        for (int b = 0; b < p->bytes; ++b) pcm[i * (size_t)p->bytes + (size_t)b] = (uint8_t)(u >> (8 * b));
    }
    return pcm;
}

/* The library's own conversion of the whole input with the plugin's settings. */
static int16_t *reference(const Play *p, const uint8_t *pcm, size_t frames, size_t *out_frames) {
    ResampleInstance *h = NULL;
    zuResampleInit(&h, 0, NULL);
    const int32_t params[][2] = {{ZU_PARAM_IN_RATE_HZ, (int32_t)p->in_rate},
                                 {ZU_PARAM_OUT_RATE_HZ, (int32_t)p->out_rate},
                                 {PARAM_IN_CHANNELS, (int32_t)p->channels},
                                 {PARAM_OUT_CHANNELS, p->channels < 7 ? (int32_t)p->channels : 7},
                                 {PARAM_CHANNEL_SELECT, (int32_t)((1u << p->channels) - 1)},
                                 {PARAM_IN_SAMPLE_BYTES, p->bytes},
                                 {PARAM_QUALITY, p->quality},
                                 {PARAM_CONTINUOUS_TIMING, 1},
                                 {ZU_PARAM_TRIM_DELAY, 1}};
    for (size_t i = 0; i < sizeof params / sizeof params[0]; ++i) zuResampleSetParam(h, params[i][0], &params[i][1]);
    const size_t cap = (frames * p->out_rate / p->in_rate + 65536) * p->channels;
    int16_t *out = malloc(cap * sizeof *out);
    size_t used = 0;
    const CodecBuffer in = {(uint8_t *)pcm, (uint32_t)(frames * p->channels * (size_t)p->bytes)};
    zuResampleSetInputData(h, &in);
    for (int draining = 0;;) {
        CodecBuffer ob = {(uint8_t *)(out + used), (uint32_t)((cap - used) * sizeof *out)};
        const uint32_t rc = draining ? zuResampleDrain(h, &ob, NULL) : zuResampleGetOutputData(h, &ob, NULL);
        if (!draining && rc == RESAMPLE_ERR_NEED_MORE_INPUT) {
            draining = 1;
            continue;
        }
        if (rc != RESAMPLE_OK || ob.length == 0) break;
        used += ob.length / sizeof *out;
    }
    zuResampleUninit(h);
    *out_frames = used / p->channels;
    return out;
}

static void play(const Play *p, const char *dir) {
    char file[512];
    snprintf(file, sizeof file, "%s/play-%u-%u-%u.raw", dir, p->in_rate, p->out_rate, p->channels);
    remove(file);
    snd_pcm_t *pcm = NULL;
    CHECK(open_pcm(config_text(p->converter, p->out_rate, file), &pcm) == 0, "%s: open", p->name);
    int err = snd_pcm_set_params(pcm, p->format, SND_PCM_ACCESS_RW_INTERLEAVED, p->channels, p->in_rate, 1,
                                 p->latency_us);
    CHECK(err == 0, "%s: set_params: %s", p->name, snd_strerror(err));
    snd_pcm_uframes_t buffer = 0, period = 0;
    snd_pcm_get_params(pcm, &buffer, &period);

    /* What the plugin says of itself: it is the converter, its lead and the periods. */
    snd_output_t *out = NULL;
    snd_output_buffer_open(&out);
    snd_pcm_dump(pcm, out);
    char *dump = NULL;
    snd_output_buffer_string(out, &dump);
    unsigned long in_period = 0, out_period = 0, lead = 0;
    const char *line = strstr(dump, "periods ");
    CHECK(strstr(dump, "Converter: zuresample") != NULL && line != NULL &&
              sscanf(line, "periods %lu to %lu frames, lead %lu frames", &in_period, &out_period, &lead) == 3,
          "%s: dump:\n%s", p->name, dump);
    snd_output_close(out);
    CHECK(in_period == period, "%s: period %lu, plugin %lu", p->name, (unsigned long)period, in_period);
    CHECK(!p->exact || (uint64_t)in_period * p->out_rate == (uint64_t)out_period * p->in_rate,
          "%s: periods %lu and %lu", p->name, in_period, out_period);

    const size_t frames = 10 * in_period + (p->exact ? 0 : in_period / 3);
    uint8_t *signal = make_signal(p, frames);
    const size_t bpf = p->channels * (size_t)p->bytes;
    for (size_t done = 0; done < frames;) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, signal + done * bpf, frames - done);
        CHECK(n > 0, "%s: writei: %s", p->name, snd_strerror((int)n));
        done += (size_t)n;
    }
    CHECK(snd_pcm_drain(pcm) == 0, "%s: drain", p->name);
    snd_output_buffer_open(&out);
    snd_pcm_dump(pcm, out);
    snd_output_buffer_string(out, &dump);
    unsigned long periods = 0, added = 0, merged = 0, short_periods = 0, failed = 1;
    line = strstr(dump, "  ") ? strstr(strstr(dump, "lead "), "\n") : NULL;
    CHECK(line != NULL && sscanf(line, " %lu periods, %lu frames added and %lu merged to follow them, %lu short, "
                                       "%lu failed", &periods, &added, &merged, &short_periods, &failed) == 5,
          "%s: dump:\n%s", p->name, dump);
    snd_output_close(out);
    snd_pcm_close(pcm);
    CHECK(short_periods == 0 && failed == 0, "%s: %lu short, %lu failed periods", p->name, short_periods, failed);

    FILE *f = fopen(file, "rb");
    CHECK(f != NULL, "%s: no %s", p->name, file);
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    int16_t *got = malloc((size_t)size + 1);
    const size_t got_frames = fread(got, 1, (size_t)size, f) / (2 * p->channels);
    fclose(f);
    /* alsa-lib writes whole periods, and of the last part what its length maps to. */
    const size_t rem = frames % in_period;
    const size_t want_frames = frames / in_period * out_period +
                               (rem ? (rem * out_period + in_period / 2) / in_period : 0);
    CHECK(got_frames == want_frames, "%s: %zu frames written, wanted %zu", p->name, got_frames, want_frames);

    size_t ref_frames = 0;
    int16_t *ref = reference(p, signal, frames, &ref_frames);
    if (p->exact) {
        /* The lead of silence, then the library's conversion as it is. */
        CHECK(added == 0 && merged == 0, "%s: %lu added, %lu merged", p->name, added, merged);
        for (size_t i = 0; i < lead * p->channels; ++i) CHECK(got[i] == 0, "%s: lead sample %zu is %d", p->name, i, got[i]);
        for (size_t i = lead * p->channels; i < got_frames * p->channels; ++i) {
            CHECK(got[i] == ref[i - lead * p->channels], "%s: sample %zu is %d, the library gives %d", p->name, i,
                  got[i], ref[i - lead * p->channels]);
        }
    } else {
        /* One frame added or merged for each frame the periods run apart. */
        const double apart = fabs((double)periods * ((double)out_period - (double)in_period * p->out_rate / p->in_rate));
        CHECK(fabs((double)(added + merged) - apart) <= 1.0, "%s: %lu added, %lu merged, periods %.2f frames apart",
              p->name, added, merged, apart);
        /* The tone keeps its pitch: zero crossings of the first channel, after the lead. */
        unsigned long crossings = 0;
        const size_t from = lead + 8, to = lead + ref_frames * 9 / 10;
        for (size_t i = from + 1; i < to && i < got_frames; ++i) {
            crossings += (got[(i - 1) * p->channels] < 0) != (got[i * p->channels] < 0);
        }
        const double hz = crossings / 2.0 * p->out_rate / (double)(to - from);
        CHECK(fabs(hz - 1000.0) < 2.0, "%s: tone at %.2f Hz", p->name, hz);
    }
    free(ref);
    free(got);
    free(signal);
    remove(file);
    printf("ok: %s (%lu periods of %lu -> %lu, lead %lu, %lu added, %lu merged)\n", p->name, periods, in_period,
           out_period, lead, added, merged);
}

typedef struct Refusal {
    const char *name;
    const char *converter;
    unsigned int in_rate, out_rate;
    int want; /* the error code */
} Refusal;

/* The plugin's init refuses the rate; alsa-lib reports a converter that does not open as
 * one it cannot find. */
static const Refusal refusals[] = {
    {"a rate the library lacks", "\"zuresample\"", 44000, 48000, -EINVAL},
    {"a rate the library lacks, at the other side", "\"zuresample_low\"", 44100, 47000, -EINVAL},
    {"an unknown quality name", "{ name \"zuresample\" quality \"loudest\" }", 44100, 48000, -ENOENT},
};

static void refuse(const Refusal *r, const char *dir) {
    char file[512];
    snprintf(file, sizeof file, "%s/refused.raw", dir);
    snd_pcm_t *pcm = NULL;
    int err = open_pcm(config_text(r->converter, r->out_rate, file), &pcm);
    if (err == 0) {
        err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, r->in_rate, 1,
                                 400000);
        snd_pcm_close(pcm);
    }
    remove(file);
    CHECK(err == r->want, "%s: %d (%s), wanted %d", r->name, err, snd_strerror(err), r->want);
    printf("ok: refused %s (%s)\n", r->name, snd_strerror(err));
}

int main(int argc, char **argv) {
    const char *dir = argc > 1 ? argv[1] : ".";
    for (size_t i = 0; i < sizeof plays / sizeof plays[0]; ++i) play(&plays[i], dir);
    for (size_t i = 0; i < sizeof refusals / sizeof refusals[0]; ++i) refuse(&refusals[i], dir);
    snd_config_update_free_global();
    return failures == 0 ? 0 : 1;
}
