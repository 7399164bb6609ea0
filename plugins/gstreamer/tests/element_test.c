/*
 * The zuresample element through gst-check: its output equals the library's own
 * conversion of the same input bit for bit, whatever the buffer sizes; timestamps, durations
 * and offsets follow from sample counts; EOS drains the tail; flushes, discontinuities and
 * timestamp jumps start new streams; caps are negotiated both ways and refused with a
 * reason; latency includes the converter's delay.
 */
#include <string.h>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/check/gstcheck.h>
#include <gst/check/gstharness.h>

#include <zuResample/zuResample.h>

/* ---- Test signal and the library's own conversion ------------------------------------- */

typedef struct Stream {
    /* Rates are in Hz and channel counts are per frame. A row must give every field up to quality;
       out_format may be left off the end of the initialiser, which makes it NULL and so S16LE. */
    gint in_rate, out_rate;
    gint in_channels, out_channels;
    gint bytes; /* input sample width */
    const gchar *format;
    /* A bit mask with bit n standing for input channel n, so 0x30 picks the fifth and sixth
       channels. out_channels must then equal the number of bits set. */
    guint select; /* the element's channel-select (0: mix) */
    gint quality;
    const gchar *out_format; /* NULL: S16LE */
} Stream;

static const gchar *out_format(const Stream *s) { return s->out_format != NULL ? s->out_format : "S16LE"; }

/* Output bytes per frame, and the library's name of the output format. */
static gsize out_bpf(const Stream *s) {
    const gchar *f = out_format(s);
    /* Anything that is not S16LE or S24LE counts as four bytes, which covers S32LE and F32LE. A
       stereo S24LE stream gives 3 x 2 = 6 bytes a frame. A new format of another width needs its
       own case here and in zu_output_format. */
    const gsize bytes = strcmp(f, "S16LE") == 0 ? 2 : strcmp(f, "S24LE") == 0 ? 3 : 4;
    return bytes * (gsize)s->out_channels;
}

static int32_t zu_output_format(const Stream *s) {
    const gchar *f = out_format(s);
    /* S16LE is the fallback, so a misspelt format name would silently select it rather than fail. */
    return strcmp(f, "S24LE") == 0 ? ZU_FORMAT_S24
           : strcmp(f, "S32LE") == 0 ? ZU_FORMAT_S32
           : strcmp(f, "F32LE") == 0 ? ZU_FORMAT_F32
                                     : ZU_FORMAT_S16;
}

static gchar *input_caps(const Stream *s) {
    /* Indexed by channel count, with as many bits set as there are channels: 6 gives 0x3F and 7
       gives 0x13F. Entries 0 to 2 are never read, because GStreamer needs a channel-mask only
       above two channels. */
    static const guint64 layouts[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0xFF};
    gchar *mask = s->in_channels > 2
                      ? g_strdup_printf(",channel-mask=(bitmask)0x%" G_GINT64_MODIFIER "x",
                                        layouts[s->in_channels])
                      : g_strdup("");
    /* The mask text is empty for mono and stereo, so the same format string serves both cases. The
       caller frees the result. */
    gchar *caps = g_strdup_printf("audio/x-raw,format=%s,layout=interleaved,rate=%d,channels=%d%s",
                                  s->format, s->in_rate, s->in_channels, mask);
    g_free(mask);
    return caps;
}

/* frames of a 997 Hz tone at half scale with a little noise, each channel its own phase,
 * little-endian at the stream's width. */
static guint8 *make_signal(const Stream *s, gsize frames, guint32 seed) {
    /* Counts single samples over all channels, since the loop below fills the interleaved buffer
       one sample at a time. The caller frees the buffer with g_free. */
    const gsize samples = frames * (gsize)s->in_channels;
    guint8 *pcm = g_malloc(samples * (gsize)s->bytes);
    for (gsize i = 0; i < samples; ++i) {
        const gsize frame = i / (gsize)s->in_channels, ch = i % (gsize)s->in_channels;
        /* The 32-bit state wraps by design and makes the noise depend on the seed alone, so a
           failing run can be repeated exactly. */
        seed = seed * 1664525u + 1013904223u;
        /* The channel number is added as a phase in radians, so channels differ from each other
           and a swapped or duplicated channel shows up in the byte comparison. */
        const double tone = 0.5 * sin(2.0 * G_PI * 997.0 * (double)frame / s->in_rate + (double)ch);
        /* The top 24 bits of the state become a value from 0 up to 1, then noise within 0.005
           either way. With the tone's 0.5 the peak stays near 0.505, so the conversion to gint32
           below cannot overflow. */
        const double noise = ((double)(seed >> 8) / 16777216.0 - 0.5) * 0.01;
        const gint32 v = (gint32)((tone + noise) * 2147483647.0);
        /* Keeps the most significant bytes of the 32-bit sample. At two bytes the shift is 16, so
           0x40000000 becomes 0x4000 and is stored as 00 40. The samples are integers, so a Stream
           row used with this function needs an integer input format. */
        const guint32 u = (guint32)v >> (8 * (4 - s->bytes));
        for (gint b = 0; b < s->bytes; ++b) pcm[i * (gsize)s->bytes + (gsize)b] = (guint8)(u >> (8 * b));
    }
    return pcm;
}

/* The whole input converted in one go by the library, drained: what the element must give.
 * The same channel count in and out is a selection of every channel, as in the element. */
static GByteArray *reference(const Stream *s, const guint8 *pcm, gsize frames) {
    /* Works with a converter of its own, configured from the same Stream as the element, so the
       two results share no state. The caller owns the returned array. */
    ResampleInstance *h = NULL;
    fail_unless_equals_int(zuResampleInit(&h, 0, NULL), RESAMPLE_OK);
    /* An explicit selection wins. Otherwise equal counts give a mask of all channels, 0x3 for
       stereo and 0xFF for eight, and differing counts give 0xFFFF, the mix. */
    const guint select = s->select != 0                      ? s->select
                         : s->in_channels == s->out_channels ? (1u << s->in_channels) - 1
                                                             : 0xFFFFu;
    /* The output count is capped at 7, so the eight-channel row passes 7 here while its select
       mask 0xFF still names all eight channels. Trimming the delay and draining at the end are
       what make the length comparable with exact_frames. */
    const int32_t params[][2] = {{ZU_PARAM_STRICT, 1},
                                 {ZU_PARAM_IN_RATE_HZ, s->in_rate},
                                 {ZU_PARAM_OUT_RATE_HZ, s->out_rate},
                                 {PARAM_IN_CHANNELS, s->in_channels},
                                 {PARAM_OUT_CHANNELS, MIN(s->out_channels, 7)},
                                 {PARAM_CHANNEL_SELECT, (int32_t)select},
                                 {PARAM_IN_SAMPLE_BYTES, s->bytes},
                                 {PARAM_QUALITY, s->quality},
                                 {PARAM_CONTINUOUS_TIMING, 1},
                                 {ZU_PARAM_TRIM_DELAY, 1},
                                 {ZU_PARAM_OUTPUT_FORMAT, zu_output_format(s)}};
    /* Parameters go in table order, with the strict setting first. Each must be accepted, so a row
       the library refuses fails here and not later as a puzzling byte difference. */
    for (guint i = 0; i < G_N_ELEMENTS(params); ++i) {
        fail_unless_equals_int(zuResampleSetParam(h, params[i][0], &params[i][1]), RESAMPLE_OK);
    }
    GByteArray *out = g_byte_array_new();
    /* The length is in bytes and must fit 32 bits. The largest row, 72077 frames of six 16-bit
       channels, comes to 864924. */
    const CodecBuffer in = {(uint8_t *)pcm, (uint32_t)(frames * (gsize)(s->in_channels * s->bytes))};
    fail_unless_equals_int(zuResampleSetInputData(h, &in), RESAMPLE_OK);
    /* Runs in two phases. It first takes output until the library asks for more input, which means
       the single input buffer is used up, then drains until a call succeeds with no bytes. */
    for (gboolean draining = FALSE;;) {
        int64_t room = 0;
        /* The room is asked for again before each call, and the array grows by that much so the
           library writes straight into it. */
        zuResampleQuery(h, ZU_QUERY_OUTPUT_ROOM, &room);
        const guint at = out->len;
        g_byte_array_set_size(out, at + (guint)room);
        /* The pointer is taken only after the array has grown, because growing may move its data. */
        CodecBuffer ob = {out->data + at, (uint32_t)room};
        const uint32_t rc = draining ? zuResampleDrain(h, &ob, NULL) : zuResampleGetOutputData(h, &ob, NULL);
        if (!draining && rc == RESAMPLE_ERR_NEED_MORE_INPUT) {
            /* Nothing was produced by this call, so the room added for it is taken off again
               before draining starts. */
            g_byte_array_set_size(out, at);
            draining = TRUE;
            continue;
        }
        fail_unless_equals_int(rc, RESAMPLE_OK);
        /* Cuts the array back to what was really written; otherwise unused room would stay between
           the pieces. */
        g_byte_array_set_size(out, at + ob.length);
        if (draining && ob.length == 0) break;
    }
    zuResampleUninit(h);
    return out;
}

/* Adding in_rate before dividing by twice in_rate rounds in integers, without floating point
   error. From 44100 to 48000 Hz, 33152 frames are 36083.81 and give 36084. */
static guint64 exact_frames(const Stream *s, guint64 frames) {
    /* round(frames x out / in), halves up */
    return (frames * (guint64)s->out_rate * 2 + (guint64)s->in_rate) / (2 * (guint64)s->in_rate);
}

/* The time in nanoseconds of a frame counted from t0. It is always computed from the whole count,
   so rounding never adds up: one frame at 44100 Hz is 22676 ns, yet 441 frames are exactly 10 ms. */
static GstClockTime at(GstClockTime t0, guint64 frames, gint rate) {
    return t0 + gst_util_uint64_scale_int_round(frames, GST_SECOND, rate);
}

/* Pushes frames of the signal in buffers of the sizes given (cycling), timestamped from t0. */
static void push_signal(GstHarness *h, const Stream *s, const guint8 *pcm, gsize frames,
                        GstClockTime t0, gboolean discont) {
    /* Sizes are in frames and run from a single frame to 4000, mostly unrelated to each other, so
       buffer edges fall at many different places in the converter's input. */
    static const gsize sizes[] = {1, 100, 441, 1024, 4000, 7, 256, 255, 2048};
    const gsize bpf = (gsize)(s->in_channels * s->bytes);
    gsize done = 0;
    for (guint k = 0; done < frames; ++k) {
        /* The last buffer is cut short so that exactly the requested number of frames is pushed. */
        const gsize n = MIN(sizes[k % G_N_ELEMENTS(sizes)], frames - done);
        GstBuffer *buf = gst_buffer_new_memdup(pcm + done * bpf, n * bpf);
        GST_BUFFER_PTS(buf) = at(t0, done, s->in_rate);
        /* The duration is the difference of two rounded times, so each buffer ends on the very
           nanosecond where the next begins and no gap appears between them. */
        GST_BUFFER_DURATION(buf) = at(t0, done + n, s->in_rate) - GST_BUFFER_PTS(buf);
        /* Only the first buffer can carry the flag; the ones after it continue the same stream. */
        if (discont && done == 0) GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        /* The push takes over the buffer. Its data was copied from pcm, so the caller still owns
           pcm and can go on to use it for the reference. */
        fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
        done += n;
    }
}

/* Pulls what the element has given so far and checks it is one stream from t0: contiguous
 * timestamps and offsets computed from the frame count. Returns the bytes. */
static GByteArray *pull_frames(GstHarness *h, const Stream *s, GstClockTime t0, gboolean first_discont,
                               guint64 limit) {
    const gsize bpf = out_bpf(s);
    GByteArray *bytes = g_byte_array_new();
    guint64 frames = 0, offset0 = 0;
    GstBuffer *buf;
    /* The limit is tested before pulling, so buffers of a following stream stay queued for the
       next call. Buffers are not split: one that runs across the limit is taken whole, and the
       caller's length comparison then fails. Pulling does not wait, so an empty queue ends the
       loop. */
    while (frames < limit && (buf = gst_harness_try_pull(h)) != NULL) {
        GstMapInfo map;
        fail_unless(gst_buffer_map(buf, &map, GST_MAP_READ));
        fail_unless_equals_int(map.size % bpf, 0);
        const guint64 n = map.size / bpf;
        if (frames == 0) {
            /* Offsets are checked relative to the first buffer, because a later stream need not
               start again at 0. */
            offset0 = GST_BUFFER_OFFSET(buf);
            /* Only the first buffer's flag is checked, against what the caller expects for this
               kind of stream start. */
            fail_unless_equals_int(GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DISCONT), first_discont);
        }
        fail_unless_equals_uint64(GST_BUFFER_PTS(buf), at(t0, frames, s->out_rate));
        /* Compares with the difference of the rounded end and start times, not with a rounded
           length, which could be off by a nanosecond. */
        fail_unless_equals_uint64(GST_BUFFER_DURATION(buf),
                                  at(t0, frames + n, s->out_rate) - at(t0, frames, s->out_rate));
        fail_unless_equals_uint64(GST_BUFFER_OFFSET(buf), offset0 + frames);
        fail_unless_equals_uint64(GST_BUFFER_OFFSET_END(buf), offset0 + frames + n);
        g_byte_array_append(bytes, map.data, (guint)map.size);
        /* Advances only after the checks, which need the number of frames before this buffer. */
        frames += n;
        gst_buffer_unmap(buf, &map);
        gst_buffer_unref(buf);
    }
    return bytes;
}

static void assert_same_bytes(GByteArray *got, GByteArray *want) {
    /* Lengths are compared first, since the loop below indexes both arrays by the length of the
       first. */
    fail_unless_equals_int(got->len, want->len);
    for (guint i = 0; i < got->len; ++i) {
        if (got->data[i] != want->data[i]) {
            fail("byte %u differs: %u, wanted %u", i, got->data[i], want->data[i]);
        }
    }
}

/* Everything the element has given so far, as one stream. */
static GByteArray *pull_stream(GstHarness *h, const Stream *s, GstClockTime t0, gboolean first_discont) {
    /* With the largest possible limit, pulling goes on until the harness queue is empty. */
    return pull_frames(h, s, t0, first_discont, G_MAXUINT64);
}

/* The next stream of the output: exactly the library's conversion of its input. */
static void expect_stream(GstHarness *h, const Stream *s, const guint8 *pcm, gsize frames, GstClockTime t0,
                          gboolean first_discont, gboolean whole) {
    /* Set whole when another stream follows in the queue: pulling then stops at the exact frame
       count, such as 21769 for 20000 frames from 44100 to 48000 Hz. Otherwise everything queued is
       taken, so surplus output shows up as a length difference. */
    GByteArray *got = pull_frames(h, s, t0, first_discont, whole ? exact_frames(s, frames) : G_MAXUINT64);
    GByteArray *want = reference(s, pcm, frames);
    assert_same_bytes(got, want);
    g_byte_array_unref(got);
    g_byte_array_unref(want);
}

static GstHarness *new_harness(const Stream *s) {
    GstHarness *h = gst_harness_new("zuresample");
    /* Properties are set before any caps, because the selection decides how many output channels
       the element can offer. */
    g_object_set(h->element, "quality", s->quality, "channel-select", s->select, NULL);
    gchar *in = input_caps(s);
    /* No channel-mask is named, not even for eight channels, so the test puts no limit on the
       positions the element chooses. */
    gchar *out = g_strdup_printf("audio/x-raw,format=%s,rate=%d,channels=%d", out_format(s), s->out_rate,
                                 s->out_channels);
    gst_harness_set_caps_str(h, in, out);
    g_free(in);
    g_free(out);
    return h;
}

/* ---- Streams: content, counts and timing ----------------------------------------------- */

static const Stream streams[] = {
    {44100, 48000, 2, 2, 2, "S16LE", 0, 2},
    {48000, 44100, 1, 1, 3, "S24LE", 0, 2},
    {8000, 192000, 1, 1, 4, "S32LE", 0, 1},
    {96000, 22050, 6, 2, 2, "S16LE", 0, 2},
    {22050, 22050, 2, 1, 2, "S16LE", 0, 0},
    {32000, 44100, 8, 8, 2, "S16LE", 0, 2},
    {48000, 16000, 6, 2, 2, "S16LE", 0x30, 2},
    {44100, 48000, 2, 2, 3, "S24LE", 0, 2, "S24LE"},
    {48000, 96000, 1, 1, 2, "S16LE", 0, 1, "F32LE"},
    {44100, 48000, 2, 2, 2, "S16LE", 0, 3},
    {37800, 44100, 2, 2, 3, "S24LE", 0, 3, "S24LE"}, /* a rate only quality 3 takes */
};

/* Runs once for each row of streams, with __i__ as the row. Timing is checked inside pull_stream,
   content by comparing bytes with reference. */
GST_START_TEST(stream_equals_the_library_and_is_timed_from_counts) {
    const Stream *s = &streams[__i__];
    const gsize frames = (gsize)s->in_rate * 3 / 4 + 77; /* not a whole number of blocks */
    /* A start other than zero shows that output timestamps follow the input's first timestamp. */
    const GstClockTime t0 = 3 * GST_SECOND;
    guint8 *pcm = make_signal(s, frames, 1u + (guint)__i__);
    GstHarness *h = new_harness(s);
    push_signal(h, s, pcm, frames, t0, FALSE);
    /* EOS must come before pulling; until then the converter still holds the end of the signal. */
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    GByteArray *got = pull_stream(h, s, t0, FALSE);
    GByteArray *want = reference(s, pcm, frames);
    /* EOS drained the tail: the stream covers the input's span exactly. */
    fail_unless_equals_uint64(got->len / out_bpf(s), exact_frames(s, frames));
    assert_same_bytes(got, want);
    g_byte_array_unref(got);
    g_byte_array_unref(want);
    g_free(pcm);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* A new stream after each event: its output equals a fresh conversion of its own input,
 * stamped from its own first timestamp; a small jitter keeps the stream going. */
typedef struct Break {
    const gchar *what;
    /* flush sends flush events and a new segment between the two parts; discont flags the first
       buffer of the second part. */
    gboolean flush, discont;
    GstClockTimeDiff jump; /* second part's timestamp minus where the first part ends */
    /* TRUE when the second part must come out as a stream of its own, FALSE when both parts must
       form one. */
    gboolean restarts;
} Break;

static const Break breaks[] = {
    {"flush", TRUE, TRUE, 7 * GST_SECOND, TRUE},
    {"DISCONT buffer", FALSE, TRUE, 0, TRUE},
    {"timestamp jump", FALSE, FALSE, 2 * GST_SECOND, TRUE},
    {"timestamp back", FALSE, FALSE, -200 * GST_MSECOND, TRUE},
    {"1 ms jitter", FALSE, FALSE, GST_MSECOND, FALSE},
};

/* Pushes one signal in two parts with the break between them, then checks whether the output is
   one stream or two. */
GST_START_TEST(stream_breaks_restart_the_converter) {
    const Break *b = &breaks[__i__];
    const Stream *s = &streams[0];
    const gsize n1 = 20000, n2 = 15000;
    guint8 *pcm = make_signal(s, n1 + n2, 9);
    const gsize bpf = (gsize)(s->in_channels * s->bytes);
    const GstClockTime t1 = GST_SECOND;
    /* The sum is signed because a jump may be negative. The first part ends at 1.453514739 s, so
       the row that goes back 200 ms starts the second at 1.253514739 s. */
    const GstClockTime t2 = (GstClockTime)((GstClockTimeDiff)at(t1, n1, s->in_rate) + b->jump);
    GstHarness *h = new_harness(s);

    push_signal(h, s, pcm, n1, t1, FALSE);
    if (b->flush) {
        /* Empties the queue before the flush, so that only the second part's output is left for
           the check at the end. */
        GByteArray *before = pull_stream(h, s, t1, FALSE);
        /* The flush drops the tail: less than the whole first part came out. */
        fail_unless(before->len / (guint)(2 * s->out_channels) < exact_frames(s, n1));
        g_byte_array_unref(before);
        fail_unless(gst_harness_push_event(h, gst_event_new_flush_start()));
        fail_unless(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
        /* The flush stop resets the running time and discards the segment, so a new time segment
           has to arrive before the next buffer. */
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        fail_unless(gst_harness_push_event(h, gst_event_new_segment(&segment)));
    }
    push_signal(h, s, pcm + n1 * bpf, n2, t2, b->discont);
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));

    if (!b->restarts) {
        /* The jitter must leave no trace: output times are still counted from t1 over all 35000
           frames, so the second part's 1 ms shift does not appear. */
        expect_stream(h, s, pcm, n1 + n2, t1, FALSE, FALSE);
    } else {
        /* Unless flushed, the first part drained whole before the second began. */
        if (!b->flush) expect_stream(h, s, pcm, n1, t1, FALSE, TRUE);
        /* Every restart in the table must mark its first output buffer DISCONT, including the
           timestamp jumps, where the input carried no such flag. */
        expect_stream(h, s, pcm + n1 * bpf, n2, t2, TRUE, FALSE);
    }
    /* Nothing may be left over once the expected streams have been taken. */
    fail_unless(gst_harness_try_pull(h) == NULL);
    g_free(pcm);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* A quality change ends the stream at the next buffer and the rest runs at the new one. */
GST_START_TEST(quality_change_takes_effect_at_a_stream_boundary) {
    /* A copy, so that its quality can be changed later to describe the second stream. */
    Stream s = streams[0];
    const gsize n1 = 12000, n2 = 9000;
    guint8 *pcm = make_signal(&s, n1 + n2, 4);
    const gsize bpf = (gsize)(s.in_channels * s.bytes);
    GstHarness *h = new_harness(&s);
    push_signal(h, &s, pcm, n1, 0, FALSE);
    /* Set between two buffers while the first stream is still open. The next buffer follows on
       without a gap or flag, so the property is the only cause for a new stream. */
    g_object_set(h->element, "quality", 0, NULL);
    push_signal(h, &s, pcm + n1 * bpf, n2, at(0, n1, s.in_rate), FALSE);
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    /* The first stream ends where its input ends, the second starts at its own timestamp,
     * with no discontinuity. */
    expect_stream(h, &s, pcm, n1, 0, FALSE, TRUE);
    /* From here the reference must be made at the new quality, as the element made the second
       part. */
    s.quality = 0;
    expect_stream(h, &s, pcm + n1 * bpf, n2, at(0, n1, s.in_rate), FALSE, FALSE);
    fail_unless(gst_harness_try_pull(h) == NULL);
    g_free(pcm);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* New caps end the stream with the caps it was made with; the next starts on the new ones. */
GST_START_TEST(new_caps_drain_the_stream_made_with_the_old) {
    /* The two streams differ in input rate alone, so both come out with the same output caps and
       the frame arithmetic is all that changes. */
    Stream a = streams[0], b = streams[0];
    b.in_rate = 32000;
    /* Each part lasts exactly a quarter of a second, 11025 frames at 44100 Hz and 8000 at 32000
       Hz, and so each gives 12000 output frames. */
    const gsize n1 = 11025, n2 = 8000;
    guint8 *pcm1 = make_signal(&a, n1, 11), *pcm2 = make_signal(&b, n2, 12);
    GstHarness *h = new_harness(&a);
    push_signal(h, &a, pcm1, n1, 0, FALSE);
    gchar *caps = input_caps(&b);
    /* Sends the new caps while the first stream still has a tail in the converter. That tail has
       to be converted at the old rate. */
    gst_harness_set_src_caps_str(h, caps);
    g_free(caps);
    const GstClockTime t2 = at(0, n1, a.in_rate);
    push_signal(h, &b, pcm2, n2, t2, FALSE);
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    /* The old stream is checked first and up to its exact length, which leaves the new one in the
       queue. */
    expect_stream(h, &a, pcm1, n1, 0, FALSE, TRUE);
    expect_stream(h, &b, pcm2, n2, t2, FALSE, FALSE);
    fail_unless(gst_harness_try_pull(h) == NULL);
    g_free(pcm1);
    g_free(pcm2);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* A buffer that ends inside a frame loses only that partial frame, with a warning; the
 * stream goes on. */
GST_START_TEST(partial_frame_is_dropped_with_a_warning) {
    const Stream *s = &streams[0];
    GstHarness *h = new_harness(s);
    GstBus *bus = gst_bus_new();
    /* The element is not in a pipeline, so it needs a bus of its own for the test to read its
       warning. */
    gst_element_set_bus(h->element, bus);
    guint8 *pcm = make_signal(s, 3000, 2);
    /* A frame is 2 channels x 2 bytes, so this holds 1000 whole frames and three bytes of the
       next, 4003 bytes in all. */
    GstBuffer *odd = gst_buffer_new_memdup(pcm, 1000 * 4 + 3);
    GST_BUFFER_PTS(odd) = 0;
    fail_unless_equals_int(gst_harness_push(h, odd), GST_FLOW_OK);
    GstMessage *msg = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
    fail_unless(msg != NULL);
    gst_message_unref(msg);
    /* Starts again at the beginning of frame 1000, the one cut short above, and is stamped there.
       Had the three spare bytes been kept, every later sample would be misaligned. */
    GstBuffer *rest = gst_buffer_new_memdup(pcm + 1000 * 4, 2000 * 4);
    GST_BUFFER_PTS(rest) = at(0, 1000, s->in_rate);
    fail_unless_equals_int(gst_harness_push(h, rest), GST_FLOW_OK);
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    /* Both buffers must form one stream equal to converting all 3000 frames at once. */
    expect_stream(h, s, pcm, 3000, 0, FALSE, FALSE);
    g_free(pcm);
    gst_element_set_bus(h->element, NULL);
    gst_object_unref(bus);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* Ten seconds of tone from audiotestsrc to appsink: exactly ten seconds come out, every
 * buffer stamped where its first frame lies. */
GST_START_TEST(ten_seconds_of_tone_through_a_pipeline) {
    GError *error = NULL;
    /* 1000 buffers of 441 frames are 441000 frames, ten seconds at 44100 Hz. The filter after the
       element fixes only the rate, so format and channels are left to negotiation. */
    GstElement *pipeline = gst_parse_launch(
        "audiotestsrc num-buffers=1000 samplesperbuffer=441 wave=sine freq=1000 "
        "! audio/x-raw,format=S16LE,rate=44100,channels=2 ! zuresample "
        "! audio/x-raw,rate=48000 ! appsink name=sink sync=false",
        &error);
    fail_unless(pipeline != NULL, "%s", error ? error->message : "no pipeline");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    /* The change is asynchronous because the sink must first receive a buffer; the pull loop below
       does the waiting. */
    fail_unless_equals_int(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
    guint64 frames = 0;
    gdouble energy = 0;
    GstSample *sample;
    /* Each call blocks until a sample or the end of the stream arrives, and NULL ends the loop. */
    while ((sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) != NULL) {
        GstBuffer *buf = gst_sample_get_buffer(sample);
        GstAudioInfo info;
        fail_unless(gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)));
        fail_unless_equals_int(GST_AUDIO_INFO_RATE(&info), 48000);
        fail_unless_equals_int(GST_AUDIO_INFO_CHANNELS(&info), 2);
        fail_unless_equals_int(GST_AUDIO_INFO_FORMAT(&info), GST_AUDIO_FORMAT_S16LE);
        fail_unless_equals_uint64(GST_BUFFER_PTS(buf), at(0, frames, 48000));
        GstMapInfo map;
        gst_buffer_map(buf, &map, GST_MAP_READ);
        const gint16 *v = (const gint16 *)map.data;
        /* Sums the squares over both interleaved channels, two bytes a sample, while a frame below
           is four bytes. */
        for (gsize i = 0; i < map.size / 2; ++i) energy += (gdouble)v[i] * v[i];
        frames += map.size / 4;
        /* The end of each buffer must match the count after it, so together with the check on its
           start no gap or overlap can pass. */
        fail_unless_equals_uint64(GST_BUFFER_PTS(buf) + GST_BUFFER_DURATION(buf), at(0, frames, 48000));
        gst_buffer_unmap(buf, &map);
        gst_sample_unref(sample);
    }
    /* A pull also returns NULL when the sink is stopped, so this confirms that the loop ended at a
       real EOS. */
    fail_unless(gst_app_sink_is_eos(GST_APP_SINK(sink)));
    fail_unless_equals_uint64(frames, 480000);
    /* audiotestsrc's sine at volume 0.8 keeps its level through the conversion. */
    const gdouble rms = sqrt(energy / (2.0 * (gdouble)frames)) / 32768.0;
    /* A sine of peak 0.8 has an RMS of 0.8 / sqrt(2), about 0.566 of full scale. */
    fail_unless(fabs(rms - 0.8 / sqrt(2.0)) < 0.01, "rms %f", rms);
    gst_object_unref(sink);
    /* A pipeline must be brought to the NULL state before its last reference is dropped. */
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}
GST_END_TEST;

/* ---- Negotiation ------------------------------------------------------------------------ */

typedef struct Offer {
    guint select;         /* the element's channel-select */
    const gchar *in;      /* upstream's caps */
    const gchar *wanted;  /* what downstream takes */
    const gchar *outcome; /* the output caps fixed, or NULL when refused */
    const gchar *reason;  /* part of the warning or error when refused */
} Offer;

static const Offer offers[] = {
    {0, "audio/x-raw,format=S24LE,layout=interleaved,rate=44100,channels=2", "audio/x-raw,rate=48000",
     "audio/x-raw,format=S24LE,layout=interleaved,rate=48000,channels=2", NULL},
    {0, "audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=2", "audio/x-raw,format=S16LE",
     "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2", NULL},
    {0, "audio/x-raw,format=S32LE,layout=interleaved,rate=96000,channels=6,channel-mask=(bitmask)0x3f",
     "audio/x-raw,channels=2", "audio/x-raw,format=S32LE,layout=interleaved,rate=96000,channels=2", NULL},
    {0, "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1",
     "audio/x-raw,rate=[44000,46000],channels=[2,3]",
     "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2", NULL},
    {0, "audio/x-raw,format=S16LE,layout=interleaved,rate=22050,channels=2", "audio/x-raw,channels=5",
     "audio/x-raw,format=S16LE,layout=interleaved,rate=22050,channels=5,channel-mask=(bitmask)0x37", NULL},
    {0, "audio/x-raw,format=F64LE,layout=interleaved,rate=44100,channels=2", "audio/x-raw",
     NULL, "reads S16LE, S24LE, S32LE or F32LE samples, not F64LE"},
    {0, "audio/x-raw,format=S16LE,layout=interleaved,rate=44000,channels=2", "audio/x-raw",
     NULL, "does not convert from 44000 Hz; it converts 8000, 11025,"},
    {0, "audio/x-raw,format=S16LE,layout=non-interleaved,rate=44100,channels=2", "audio/x-raw",
     NULL, "takes interleaved samples, not non-interleaved ones"},
    {0, "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=3,channel-mask=(bitmask)0xb",
     "audio/x-raw", NULL, "channel-mask 0x7, not 0xb"},
    {0, "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2", "audio/x-raw,format=F64LE",
     NULL, "found no output caps downstream accepts"},
    {0, "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2", "audio/x-raw,rate=44000",
     NULL, "found no output caps downstream accepts"},
    /* Selected channels keep their positions; the input must have them. */
    {0x30, "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=6,channel-mask=(bitmask)0x3f",
     "audio/x-raw",
     "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2,channel-mask=(bitmask)0x30", NULL},
    {0x4, "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=3,channel-mask=(bitmask)0x7",
     "audio/x-raw,rate=44100", "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=1", NULL},
    {0x30, "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2", "audio/x-raw",
     NULL, "channel-select 0x30 names channels that 2-channel input lacks"},
};

/* Each row sets both sides' caps and pushes one buffer. The flow return tells whether negotiation
   worked; the caps or the posted message tell how. */
GST_START_TEST(caps_are_negotiated_or_refused_with_a_reason) {
    const Offer *o = &offers[__i__];
    GstHarness *h = gst_harness_new("zuresample");
    g_object_set(h->element, "channel-select", o->select, NULL);
    GstBus *bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    /* Downstream's caps are set first, so its limits are already known when upstream's caps
       arrive. */
    gst_harness_set_sink_caps_str(h, o->wanted);
    gst_harness_set_src_caps_str(h, o->in);
    /* 12288 bytes are a whole number of frames in every row that succeeds, for example 2048 frames
       of stereo S24LE or 512 of six-channel S32LE, so no partial-frame warning can arise. */
    GstBuffer *buf = gst_buffer_new_allocate(NULL, 4096 * 3, NULL);
    gst_buffer_memset(buf, 0, 0, 4096 * 3);
    const GstFlowReturn ret = gst_harness_push(h, buf);
    if (o->outcome != NULL) {
        fail_unless_equals_int(ret, GST_FLOW_OK);
        /* The harness's sink pad is linked to the element's output, so its current caps are the
           ones the element fixed. */
        GstCaps *got = gst_pad_get_current_caps(h->sinkpad);
        GstCaps *want = gst_caps_from_string(o->outcome);
        /* Equality is exact: a missing or additional field such as channel-mask fails the row. */
        fail_unless(gst_caps_is_equal(got, want), "got %s", gst_caps_to_string(got));
        gst_caps_unref(got);
        gst_caps_unref(want);
    } else {
        fail_unless_equals_int(ret, GST_FLOW_NOT_NEGOTIATED);
        /* Either kind of message will do. Messages of other types ahead of it on the bus are
           discarded. */
        GstMessage *msg = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING | GST_MESSAGE_ERROR);
        fail_unless(msg != NULL, "no message for %s", o->in);
        GError *error = NULL;
        /* Each message type has its own parse function, and calling the wrong one would leave
           error unset. */
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_WARNING) {
            gst_message_parse_warning(msg, &error, NULL);
        } else {
            gst_message_parse_error(msg, &error, NULL);
        }
        /* Only a part of the message has to match, so the wording around the reason can change
           freely. */
        fail_unless(strstr(error->message, o->reason) != NULL, "message '%s'", error->message);
        g_error_free(error);
        gst_message_unref(msg);
    }
    gst_element_set_bus(h->element, NULL);
    gst_object_unref(bus);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* Upstream asks what the element takes for a fixed output: every width, rate and channel
 * count the library reads, nothing else. */
GST_START_TEST(upstream_query_lists_what_the_library_reads) {
    GstHarness *h = gst_harness_new("zuresample");
    gst_harness_set_sink_caps_str(h, "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2");
    /* Asks the element's sink pad through its peer, without a filter, so the answer is the whole
       set it would take for this output. */
    GstCaps *caps = gst_pad_peer_query_caps(h->srcpad, NULL);
    static const struct {
        const gchar *caps;
        gboolean taken;
    } probes[] = {
        {"audio/x-raw,format=S24LE,layout=interleaved,rate=11025,channels=1", TRUE},
        {"audio/x-raw,format=S32LE,layout=interleaved,rate=192000,channels=8,channel-mask=(bitmask)0xff", TRUE},
        {"audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=6,channel-mask=(bitmask)0x3f", TRUE},
        {"audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=2", TRUE},
        {"audio/x-raw,format=F64LE,layout=interleaved,rate=44100,channels=2", FALSE},
        {"audio/x-raw,format=S16LE,layout=interleaved,rate=44000,channels=2", FALSE},
        {"audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=9", FALSE},
    };
    for (guint i = 0; i < G_N_ELEMENTS(probes); ++i) {
        GstCaps *probe = gst_caps_from_string(probes[i].caps);
        /* Both ways of asking must agree: the probe lies within the caps listed, and the
           accept-caps query gives the same answer. */
        fail_unless_equals_int(gst_caps_is_subset(probe, caps), probes[i].taken);
        fail_unless_equals_int(gst_pad_peer_query_accept_caps(h->srcpad, probe), probes[i].taken);
        gst_caps_unref(probe);
    }
    gst_caps_unref(caps);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* The same caps on both sides pass buffers through untouched. */
GST_START_TEST(same_caps_pass_through) {
    GstHarness *h = gst_harness_new("zuresample");
    gst_harness_set_caps_str(h, "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2",
                             "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2");
    GstBuffer *in = gst_buffer_new_allocate(NULL, 1024, NULL);
    /* A fill other than zero. */
    gst_buffer_memset(in, 0, 7, 1024);
    GST_BUFFER_PTS(in) = 0;
    /* Pushing gives away one reference. The additional one keeps the buffer alive, so its address
       still means something in the comparison. */
    GstBuffer *out = gst_harness_push_and_pull(h, gst_buffer_ref(in));
    /* Compares pointers, not contents: a copy with equal bytes would fail. */
    fail_unless(out == in);
    gst_buffer_unref(out);
    gst_buffer_unref(in);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* The latency query adds the converter's delay and the block it gathers to upstream's. */
GST_START_TEST(latency_adds_the_converters_delay) {
    /* Row numbers in streams, so reordering that table changes what is tested here. The upper
       bound given to tcase_add_loop_test must match the length of this array. */
    static const guint cases[] = {0, 2}; /* 44.1 to 48 kHz; 8 to 192 kHz, the longest delay */
    const Stream *s = &streams[cases[__i__]];
    GstHarness *h = new_harness(s);
    gst_harness_set_upstream_latency(h, 10 * GST_MSECOND);
    guint8 *pcm = make_signal(s, 1000, 3);
    /* Data is pushed before the query, so caps are already settled on both sides when the latency
       is asked for. */
    push_signal(h, s, pcm, 1000, 0, FALSE);
    g_free(pcm);

    /* A separate converter with the same rates, channels, width and quality supplies the expected
       figures; it is only queried and never given data. */
    ResampleInstance *zu = NULL;
    zuResampleInit(&zu, 0, NULL);
    const int32_t params[][2] = {{ZU_PARAM_IN_RATE_HZ, s->in_rate}, {ZU_PARAM_OUT_RATE_HZ, s->out_rate},
                                 {PARAM_IN_CHANNELS, s->in_channels}, {PARAM_OUT_CHANNELS, s->out_channels},
                                 {PARAM_IN_SAMPLE_BYTES, s->bytes},   {PARAM_QUALITY, s->quality},
                                 {PARAM_CONTINUOUS_TIMING, 1}};
    for (guint i = 0; i < G_N_ELEMENTS(params); ++i) zuResampleSetParam(zu, params[i][0], &params[i][1]);
    int64_t delay = 0, block = 0;
    zuResampleQuery(zu, ZU_QUERY_DELAY_FRAMES, &delay);
    zuResampleQuery(zu, ZU_QUERY_FRAME_LENGTH, &block);
    zuResampleUninit(zu);
    /* The delay counts output frames and the block counts input frames, so each is scaled by its
       own rate. Both are rounded up separately, so one frame at 44100 Hz would count as 22676 ns,
       and the sum must match to the nanosecond. */
    const GstClockTime want = 10 * GST_MSECOND +
                              gst_util_uint64_scale_int_ceil((guint64)delay, GST_SECOND, s->out_rate) +
                              gst_util_uint64_scale_int_ceil((guint64)block, GST_SECOND, s->in_rate);
    fail_unless_equals_uint64(gst_harness_query_latency(h), want);
    gst_harness_teardown(h);
}
GST_END_TEST;

static Suite *zuresample_suite(void) {
    Suite *suite = suite_create("zuresample");
    TCase *streams_case = tcase_create("streams");
    /* Applies to each test of this group, which convert long signals or run a whole pipeline. */
    tcase_set_timeout(streams_case, 60);
    /* Loop tests run __i__ from 0 up to but not including the end, so taking the table's size as
       the end covers new rows without a change here. */
    tcase_add_loop_test(streams_case, stream_equals_the_library_and_is_timed_from_counts, 0,
                        G_N_ELEMENTS(streams));
    tcase_add_loop_test(streams_case, stream_breaks_restart_the_converter, 0, G_N_ELEMENTS(breaks));
    tcase_add_test(streams_case, quality_change_takes_effect_at_a_stream_boundary);
    tcase_add_test(streams_case, new_caps_drain_the_stream_made_with_the_old);
    tcase_add_test(streams_case, partial_frame_is_dropped_with_a_warning);
    tcase_add_test(streams_case, ten_seconds_of_tone_through_a_pipeline);
    suite_add_tcase(suite, streams_case);

    TCase *caps_case = tcase_create("negotiation");
    tcase_add_loop_test(caps_case, caps_are_negotiated_or_refused_with_a_reason, 0, G_N_ELEMENTS(offers));
    tcase_add_test(caps_case, upstream_query_lists_what_the_library_reads);
    tcase_add_test(caps_case, same_caps_pass_through);
    /* The end is written out because the cases array is local to the test; a third case needs a 3
       here. */
    tcase_add_loop_test(caps_case, latency_adds_the_converters_delay, 0, 2);
    suite_add_tcase(suite, caps_case);
    return suite;
}

/* Supplies main, which calls the function named after the argument with _suite added, so the two
   names must stay in step. */
GST_CHECK_MAIN(zuresample);
