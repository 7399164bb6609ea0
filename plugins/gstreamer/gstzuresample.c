/*
 * zuresample: a GStreamer element that converts the rate and the channels of raw audio
 * with zuResample.
 *
 * The converter runs with continuous timing and with its start-up delay cut, so output
 * frame k of a stream lies at input time k x inRate / outRate: output timestamps and
 * offsets are computed from the stream's first input timestamp and the count of output
 * frames, never by adding up durations. A stream ends (the converter's tail is drained
 * and pushed) at EOS, at a gap, at a discontinuity (a DISCONT buffer or a timestamp more
 * than ZU_GST_TOLERANCE away from where the stream has got to), on new caps and when the
 * quality changes; a flush drops it. The next buffer starts a new stream at its own
 * timestamp.
 *
 * Caps are exactly what the library converts (plugins/common/zu_plugin_tables.h): caps
 * it cannot serve are refused when they are offered, with a warning that says why.
 */
#include <string.h>

#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <zuResample/zuResample.h>

#include "zu_plugin_tables.h"

GST_DEBUG_CATEGORY_STATIC(zu_gst_debug);
/* The logging macros in the code below write to this category by default, so plugin_init sets it
   up before it registers the element. */
#define GST_CAT_DEFAULT zu_gst_debug

/* A buffer whose timestamp lies further than this from where the stream has got to starts
 * a new stream (the same threshold GStreamer's audio sinks resynchronise at). */
#define ZU_GST_TOLERANCE (40 * GST_MSECOND)
/* Property value of channel-select that selects nothing: every input channel is mixed. */
#define ZU_GST_MIX_ALL 0u

#define GST_TYPE_ZU_RESAMPLE (gst_zu_resample_get_type())
G_DECLARE_FINAL_TYPE(GstZuResample, gst_zu_resample, GST, ZU_RESAMPLE, GstBaseTransform)

struct _GstZuResample {
    /* The parent instance has to stay the first member: GObject casts between GstZuResample and
       GstBaseTransform rely on both starting at the same address. */
    GstBaseTransform parent;

    /* Properties (object lock). */
    gint quality;
    guint select;
    /* Set by set_property from whatever thread the application uses, and read by
       submit_input_buffer before the next buffer is converted. zu_gst_configure clears it under
       the same lock in which it copies the quality, so a change made after that copy sets the flag
       again and is not lost. */
    gboolean settings_changed; /* quality changed since the instance was configured */

    /* Negotiated (streaming thread). */
    ResampleInstance *zu;
    GstAudioInfo in_info;
    GstAudioInfo out_info;
    /* TRUE between a successful zu_gst_configure and the next reconfiguration, passthrough
       negotiation or stop. While it is FALSE, room, delay and frame_len are not to be relied on:
       generate_output refuses to convert, zu_gst_finish_stream has nothing to drain and the
       latency query adds nothing. */
    gboolean configured;
    gint64 room;      /* bytes one GetOutputData asks for */
    gint64 delay;     /* converter delay, output frames */
    gint64 frame_len; /* input frames the converter gathers per block */

    /* The running stream. */
    GstClockTime t0;     /* timestamp of its first input frame, or NONE */
    /* Doubles as the mark of a running stream: 0 means that the next buffer sets t0 and that there
       is no tail to drain. It also gives the input time the stream has got to, which
       submit_input_buffer compares with each new timestamp. */
    guint64 in_frames;   /* input frames given to the converter */
    guint64 out_frames;  /* output frames pushed */
    guint64 out_base;    /* offset of its first output frame */
    /* A request to flag the next output buffer as DISCONT. It outlives the input buffer that
       caused it, because the converter may need several input buffers before it gives any output;
       zu_gst_stamp uses it up. */
    gboolean mark_discont;

    /* Owned by the element: accept_caps replaces it when the reason differs, and finalize frees
       the last one. */
    gchar *last_refusal;     /* the last caps refused, to warn once */
    gboolean refused_caps;   /* set_caps posted why it failed */
};

/* Besides the type function this defines gst_zu_resample_parent_class, through which the overrides
   below chain up to GstBaseTransform. */
G_DEFINE_TYPE(GstZuResample, gst_zu_resample, GST_TYPE_BASE_TRANSFORM)

enum { PROP_0, PROP_QUALITY, PROP_CHANNEL_SELECT };

/* ---- Tables in GStreamer's terms ------------------------------------------------------ */

static const gchar *zu_gst_format_name(ZuPcmType type) {
    /* There is no default case, so a compiler that checks enum switches can point here when
       ZuPcmType grows. The names are string literals, and zu_gst_set_formats depends on that
       lifetime. */
    switch (type) {
    case ZU_PCM_S16: return "S16LE";
    case ZU_PCM_S24: return "S24LE";
    case ZU_PCM_S32: return "S32LE";
    case ZU_PCM_F32: return "F32LE";
    }
    return NULL;
}

/* The table type of a caps format name; FALSE for names the tables lack. */
static gboolean zu_gst_format_type(const gchar *name, ZuPcmType *type) {
    /* The search goes through this list and not through the input or output table, so it
       recognises a format in either direction; whether the pad takes it is a separate question,
       put to zu_pcm_is_input or zu_pcm_is_output. A type added to ZuPcmType needs an entry here
       and a name in zu_gst_format_name. */
    static const ZuPcmType all[] = {ZU_PCM_S16, ZU_PCM_S24, ZU_PCM_S32, ZU_PCM_F32};
    for (guint i = 0; name != NULL && i < G_N_ELEMENTS(all); ++i) {
        if (strcmp(zu_gst_format_name(all[i]), name) == 0) {
            *type = all[i];
            return TRUE;
        }
    }
    return FALSE;
}

static void zu_gst_set_formats(GstStructure *s, const ZuPcmType *types, size_t count) {
    GValue list = G_VALUE_INIT, v = G_VALUE_INIT;
    /* A single format is written as a plain string, which leaves the field fixed; a list of one
       would still have to be fixated. */
    if (count == 1) {
        gst_structure_set(s, "format", G_TYPE_STRING, zu_gst_format_name(types[0]), NULL);
        return;
    }
    gst_value_list_init(&list, (guint)count);
    g_value_init(&v, G_TYPE_STRING);
    /* The table's order, best first, is kept in the list. It matters because fixation falls back
       to the first entry when the input's own format is not offered. */
    for (size_t i = 0; i < count; ++i) {
        g_value_set_static_string(&v, zu_gst_format_name(types[i]));
        gst_value_list_append_value(&list, &v);
    }
    /* The structure takes over the list and its contents, so only the scratch value v is left to
       unset. */
    gst_structure_take_value(s, "format", &list);
    g_value_unset(&v);
}

/* quality < 0: every rate of every quality (the pad templates). */
static void zu_gst_set_rates(GstStructure *s, gint quality) {
    int32_t rates[64];
    gint first = quality, last = quality;
    /* The loop below steps by one from the first entry's value to the last one's, so it counts on
       the quality values in the table ascending without gaps. For a single quality, first and last
       are equal and the loop runs once. */
    if (quality < 0) {
        first = zu_qualities[0].value;
        last = zu_qualities[zu_quality_count - 1].value;
    }
    GValue list = G_VALUE_INIT, v = G_VALUE_INIT;
    gst_value_list_init(&list, 16);
    g_value_init(&v, G_TYPE_INT);
    gint lo = G_MAXINT, hi = 0;
    gboolean ranged = FALSE;
    for (gint q = first; q <= last; ++q) {
        const size_t n = zu_rate_list(q, rates, G_N_ELEMENTS(rates));
        /* An empty list is how the tables say that a quality takes a whole range of rates. The
           flag is remembered, not acted on at once, because lo and hi still have to take in the
           qualities that follow. */
        if (n == 0) {
            ranged = TRUE;
            lo = MIN(lo, zu_rate_min(q));
            hi = MAX(hi, zu_rate_max(q));
            continue;
        }
        for (size_t i = 0; i < n && i < G_N_ELEMENTS(rates); ++i) {
            gboolean seen = FALSE;
            /* Different qualities may list the same rate, and a caps list should name it once. The
               search is quadratic, but the lists are short: at most 64 rates are read per quality. */
            for (guint j = 0; j < gst_value_list_get_size(&list); ++j) {
                seen |= g_value_get_int(gst_value_list_get_value(&list, j)) == rates[i];
            }
            if (!seen) {
                g_value_set_int(&v, rates[i]);
                gst_value_list_append_value(&list, &v);
            }
            lo = MIN(lo, rates[i]);
            hi = MAX(hi, rates[i]);
        }
    }
    g_value_unset(&v);
    /* By now lo and hi span the listed rates as well as the ranges. If one quality listed 8000 to
       48000 and another took 4000 to 192000, the template would say 4000 to 192000. That can be
       wider than the current quality allows, which is why accept_caps checks the rate again. */
    if (ranged) {
        /* A quality that takes any rate in a range covers the listed ones of the others. */
        g_value_unset(&list);
        gst_structure_set(s, "rate", GST_TYPE_INT_RANGE, lo, hi, NULL);
        return;
    }
    gst_structure_take_value(s, "rate", &list);
}

static guint zu_gst_popcount(guint64 v) {
    guint n = 0;
    /* v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0xC becomes 0x8,
       then 0, which counts 2. Zero counts 0. */
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

/* The library's layout of a channel count as a GStreamer channel mask: its speaker bits
 * 0..8 are GStreamer's FL FR FC LFE1 RL RR FLC FRC RC, in the same order. */
static guint64 zu_gst_layout(gint channels) {
    /* The step through an unsigned 32-bit type keeps the upper half of the 64-bit mask clear,
       whatever the sign of the value that comes in. */
    return (guint64)(guint32)DefaultChannelMask(channels);
}

/* The positions the selection keeps of an input layout (bit k of select keeps the input's
 * channel k), as the output's mask. */
static guint64 zu_gst_selected_mask(guint64 in_mask, guint select) {
    guint64 out = 0;
    guint k = 0;
    /* k numbers the channels of the input, which are the set bits of in_mask from the lowest up.
       With in_mask 0x33 (bits 0, 1, 4 and 5) and select 0xC, channels 2 and 3 are kept; they sit
       at bits 4 and 5, so the result is 0x30. Selection bits beyond the input's last channel find
       no position and add nothing. */
    for (guint bit = 0; bit < 64; ++bit) {
        if ((in_mask >> bit & 1) == 0) continue;
        if (select >> k & 1) out |= G_GUINT64_CONSTANT(1) << bit;
        ++k;
    }
    return out;
}

/* One audio/x-raw structure for a channel count: mono and stereo carry no mask (any mask
 * of theirs means the library's C, or L R), more channels the library's layout. */
static GstStructure *zu_gst_structure(const ZuPcmType *types, size_t ntypes, gint quality,
                                      gint channels, guint64 mask) {
    GstStructure *s = gst_structure_new("audio/x-raw", "layout", G_TYPE_STRING, "interleaved",
                                        "channels", G_TYPE_INT, channels, NULL);
    zu_gst_set_formats(s, types, ntypes);
    zu_gst_set_rates(s, quality);
    /* For one or two channels the mask argument is ignored. A caller that needs a mask on a stereo
       structure, as transform_caps does for a selected pair, has to set it afterwards. */
    if (channels > 2) gst_structure_set(s, "channel-mask", GST_TYPE_BITMASK, mask, NULL);
    return s;
}

/* Input takes each count in the library's layout; output may also carry the positions a
 * channel selection keeps, so its mask is left open there. */
static GstCaps *zu_gst_template_caps(const ZuPcmType *types, size_t ntypes, gboolean layouts) {
    GstCaps *caps = gst_caps_new_empty();
    if (!layouts) {
        /* The structure is built for one channel so that no channel-mask gets written; the count
           is then widened to the full range. A mask left in would tie the template to one layout. */
        GstStructure *s = zu_gst_structure(types, ntypes, -1, 1, 0);
        gst_structure_set(s, "channels", GST_TYPE_INT_RANGE, 1, ZU_MAX_IN_CHANNELS, NULL);
        gst_caps_append_structure(caps, s);
        return caps;
    }
    for (gint c = 1; c <= ZU_MAX_IN_CHANNELS; ++c) {
        gst_caps_append_structure(caps, zu_gst_structure(types, ntypes, -1, c, zu_gst_layout(c)));
    }
    return caps;
}

/* ---- Negotiation ----------------------------------------------------------------------- */

/* Whether a structure's channel field allows the count. */
static gboolean zu_gst_allows_channels(const GstStructure *s, gint channels) {
    const GValue *field = gst_structure_get_value(s, "channels");
    if (field == NULL) return TRUE;
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_INT);
    g_value_set_int(&v, channels);
    /* The field may hold an integer, a list or a range. Intersecting it with a one-value GValue
       covers these forms without a case for each, and a structure without the field allows any
       count. */
    const gboolean ok = gst_value_can_intersect(field, &v);
    g_value_unset(&v);
    return ok;
}

/* Builds the caps of the other pad from scratch for each structure of caps; the only things taken
   from the structure are its channel count and mask. Rates and formats come from the tables at the
   current quality, since the converter can go from any listed rate or format to another. The base
   class calls this during negotiation, and fixate_caps then picks one result. */
static GstCaps *gst_zu_resample_transform_caps(GstBaseTransform *bt, GstPadDirection direction,
                                               GstCaps *caps, GstCaps *filter) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    /* Both settings are copied under one lock, so the whole answer is worked out from one
       consistent pair even if the application changes a property meanwhile. */
    GST_OBJECT_LOCK(self);
    const guint select = self->select;
    const gint quality = self->quality;
    GST_OBJECT_UNLOCK(self);
    const guint selected = zu_gst_popcount(select);
    /* A selection needs an input that reaches its highest bit. For select 0xC the highest bit is
       3, so at least 4 input channels are needed, although only 2 come out. */
    const gint lowest_in = select == ZU_GST_MIX_ALL ? 1 : (gint)g_bit_nth_msf(select, -1) + 1;

    GstCaps *result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure *s = gst_caps_get_structure(caps, i);
        gint fixed = 0;
        const gboolean has_fixed = gst_structure_get_int(s, "channels", &fixed);
        if (direction == GST_PAD_SINK) {
            /* s describes input: the outputs it can give. */
            if (select != ZU_GST_MIX_ALL) {
                guint64 in_mask = 0;
                /* An input with too few channels for the selection contributes no output caps.
                   zu_gst_refusal applies the same limit and puts the reason into words. */
                if (has_fixed && fixed < lowest_in) continue;
                /* Mono and stereo caps often carry no mask, and a mask of 0 names no positions.
                   Either way the library's layout for the count stands in; when the count is not
                   fixed, the layout of the largest input is used. */
                if (!gst_structure_get(s, "channel-mask", GST_TYPE_BITMASK, &in_mask, NULL) ||
                    in_mask == 0) {
                    in_mask = zu_gst_layout(has_fixed ? fixed : ZU_MAX_IN_CHANNELS);
                }
                const guint64 out_mask = zu_gst_selected_mask(in_mask, select);
                GstStructure *o = zu_gst_structure(zu_output_types, zu_output_type_count, quality,
                                                   (gint)selected, out_mask);
                /* zu_gst_structure writes no mask for two channels, which would read as front left
                   and right (0x3). A pair taken from elsewhere must say so: selecting channels 2
                   and 3 of layout 0x33 gives 0x30, the rear pair, and downstream would otherwise
                   play it at the front. */
                if (selected == 2 && out_mask != 0x3) {
                    gst_structure_set(o, "channel-mask", GST_TYPE_BITMASK, out_mask, NULL);
                }
                result = gst_caps_merge_structure(result, o);
                continue;
            }
            /* The input's own channel count first, so that it is preferred. */
            if (has_fixed && fixed >= 1 && fixed <= ZU_MAX_MIXED_CHANNELS) {
                result = gst_caps_merge_structure(
                    result, zu_gst_structure(zu_output_types, zu_output_type_count, quality, fixed,
                                             zu_gst_layout(fixed)));
            }
            if (has_fixed && fixed == ZU_MAX_IN_CHANNELS) {
                /* Eight channels out only by selecting them all. */
                result = gst_caps_merge_structure(
                    result, zu_gst_structure(zu_output_types, zu_output_type_count, quality, fixed,
                                             zu_gst_layout(fixed)));
            }
            /* The input's own count comes round again here, but gst_caps_merge_structure drops a
               structure that the caps already cover, so the earlier, preferred position stands.
               The merge also takes ownership of both the caps and the new structure. */
            for (gint c = 1; c <= ZU_MAX_MIXED_CHANNELS; ++c) {
                result = gst_caps_merge_structure(
                    result, zu_gst_structure(zu_output_types, zu_output_type_count, quality, c,
                                             zu_gst_layout(c)));
            }
        } else {
            /* s describes output: the inputs that can give it. */
            for (gint c = MAX(lowest_in, 1); c <= ZU_MAX_IN_CHANNELS; ++c) {
                if (select == ZU_GST_MIX_ALL && c == ZU_MAX_IN_CHANNELS &&
                    !zu_gst_allows_channels(s, ZU_MAX_IN_CHANNELS)) {
                    continue;
                }
                result = gst_caps_merge_structure(
                    result, zu_gst_structure(zu_input_types, zu_input_type_count, quality, c,
                                             zu_gst_layout(c)));
            }
            (void)has_fixed;
        }
    }
    if (filter != NULL) {
        /* With the filter as first argument and the FIRST mode, the result follows the filter's
           order of preference, not the order built above. The intersection is a new caps object,
           so the old result is released. */
        GstCaps *both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    GST_DEBUG_OBJECT(self, "%s %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT,
                     direction == GST_PAD_SINK ? "sink" : "src", caps, result);
    return result;
}

/* Output: the input's channel count when it is offered, else the nearest; the rate nearest
 * the input's; the format of the input's width when it is offered, else the first. */
static GstCaps *gst_zu_resample_fixate_caps(GstBaseTransform *bt, GstPadDirection direction,
                                            GstCaps *caps, GstCaps *othercaps) {
    (void)bt;
    const GstStructure *in = gst_caps_get_structure(caps, 0);
    gint rate = 0, channels = 0;
    gst_structure_get_int(in, "rate", &rate);
    gst_structure_get_int(in, "channels", &channels);

    /* The base class hands over ownership of othercaps. Fixating the channels field below edits
       its structures in place, which needs a writable copy; the reference is dropped once the
       winner has been copied out. */
    othercaps = gst_caps_make_writable(othercaps);
    guint best = 0;
    gint best_distance = G_MAXINT;
    for (guint i = 0; i < gst_caps_get_size(othercaps); ++i) {
        GstStructure *s = gst_caps_get_structure(othercaps, i);
        gint c = channels;
        /* Reading the field as an integer fails while it is a range or a list. It is then narrowed
           to the value nearest the input's count and read again, so that distances are compared
           between real counts. */
        if (!gst_structure_get_int(s, "channels", &c)) {
            gst_structure_fixate_field_nearest_int(s, "channels", channels);
            gst_structure_get_int(s, "channels", &c);
        }
        const gint distance = ABS(c - channels);
        /* The strict comparison lets the earlier structure win a tie, which keeps the order of
           preference set by transform_caps and downstream. With 6 channels in and structures for 2
           and 4 offered, the distances are 4 and 2, so the second is taken. */
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    GstCaps *result = gst_caps_copy_nth(othercaps, best);
    gst_caps_unref(othercaps);
    GstStructure *s = gst_caps_get_structure(result, 0);
    if (rate > 0) gst_structure_fixate_field_nearest_int(s, "rate", rate);
    const gchar *format = gst_structure_get_string(in, "format");
    /* The match is by format name: S24LE input picks S24LE if it is offered. gst_caps_fixate then
       settles whatever fields are still open and takes over the result. */
    if (format != NULL) gst_structure_fixate_field_string(s, "format", format);
    (void)direction;
    return gst_caps_fixate(result);
}

/* Why fixed caps are refused on a pad, in words; NULL when nothing in them is. */
static gchar *zu_gst_refusal(GstZuResample *self, GstPadDirection direction, GstCaps *caps) {
    const gboolean input = direction == GST_PAD_SINK;
    GST_OBJECT_LOCK(self);
    const gint quality = self->quality;
    const guint select = self->select;
    GST_OBJECT_UNLOCK(self);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    if (!gst_structure_has_name(s, "audio/x-raw")) {
        return g_strdup_printf("zuresample converts audio/x-raw, not %s", gst_structure_get_name(s));
    }
    const gchar *layout = gst_structure_get_string(s, "layout");
    if (layout != NULL && strcmp(layout, "interleaved") != 0) {
        return g_strdup_printf("zuresample takes interleaved samples, not %s ones", layout);
    }
    const gchar *format = gst_structure_get_string(s, "format");
    ZuPcmType type;
    /* The order of the conditions matters: type is written only when zu_gst_format_type succeeds,
       and the direction check reads it only then. */
    if (format != NULL && (!zu_gst_format_type(format, &type) ||
                           !(input ? zu_pcm_is_input(type) : zu_pcm_is_output(type)))) {
        GString *names = g_string_new(NULL);
        const ZuPcmType *types = input ? zu_input_types : zu_output_types;
        const size_t n = input ? zu_input_type_count : zu_output_type_count;
        for (size_t i = 0; i < n; ++i) {
            /* The separator depends on the position: three names come out as "A, B or C", two as
               "A or B". Testing i == 0 first keeps a single name free of any separator. */
            g_string_append_printf(names, "%s%s", i == 0 ? "" : i + 1 == n ? " or " : ", ",
                                   zu_gst_format_name(types[i]));
        }
        gchar *why = g_strdup_printf("zuresample %s %s samples, not %s", input ? "reads" : "writes",
                                     names->str, format);
        g_string_free(names, TRUE);
        return why;
    }
    gint rate = 0;
    if (gst_structure_get_int(s, "rate", &rate) && !zu_rate_supported(quality, rate)) {
        char rates[256];
        zu_rates_text(quality, rates, sizeof rates);
        return g_strdup_printf("zuresample does not convert %s %d Hz; it converts %s",
                               input ? "from" : "to", rate, rates);
    }
    gint channels = 0;
    if (gst_structure_get_int(s, "channels", &channels)) {
        const gint most = input || select != ZU_GST_MIX_ALL ? ZU_MAX_IN_CHANNELS : ZU_MAX_MIXED_CHANNELS;
        if (channels < 1 || channels > most) {
            return g_strdup_printf("zuresample %s 1 to %d channels, not %d",
                                   input ? "reads" : "mixes to", most, channels);
        }
        /* The highest selected bit must be below the channel count. For select 0xC that bit is 3,
           so 3-channel input is refused and 4-channel input passes, the same limit as lowest_in in
           transform_caps. */
        if (input && select != ZU_GST_MIX_ALL && channels <= (gint)g_bit_nth_msf(select, -1)) {
            return g_strdup_printf("channel-select 0x%x names channels that %d-channel input lacks",
                                   select, channels);
        }
        guint64 mask = 0;
        /* The layout matters only above two channels and only when the caps state a mask. Output
           under a selection is exempt, because its mask names the positions kept and need not be a
           layout of the library. */
        if (channels > 2 && gst_structure_get(s, "channel-mask", GST_TYPE_BITMASK, &mask, NULL) &&
            mask != zu_gst_layout(channels) && (input || select == ZU_GST_MIX_ALL)) {
            return g_strdup_printf("zuresample takes %d channels in its own layout, channel-mask "
                                   "0x%" G_GINT64_MODIFIER "x, not 0x%" G_GINT64_MODIFIER "x",
                                   channels, zu_gst_layout(channels), mask);
        }
    }
    return NULL;
}

static gboolean gst_zu_resample_accept_caps(GstBaseTransform *bt, GstPadDirection direction,
                                            GstCaps *caps) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    /* The base class checks the templates only, whose rates are those of every quality. */
    const gboolean fits = GST_BASE_TRANSFORM_CLASS(gst_zu_resample_parent_class)->accept_caps(
        bt, direction, caps);
    /* Caps that are not fixed still hold choices, so no single reason can be given for them; the
       base class's verdict on the templates stands. */
    if (!gst_caps_is_fixed(caps)) return fits;
    gchar *why = zu_gst_refusal(self, direction, caps);
    if (why == NULL) return fits;
    /* Warn once for the same refusal, however often the caps are asked about. */
    if (g_strcmp0(why, self->last_refusal) != 0) {
        GST_ELEMENT_WARNING(self, CORE, NEGOTIATION, ("%s", why),
                            ("refused %s caps %" GST_PTR_FORMAT,
                             direction == GST_PAD_SINK ? "input" : "output", caps));
        g_free(self->last_refusal);
        self->last_refusal = why;
    } else {
        g_free(why);
    }
    return FALSE;
}

/* ---- The converter ----------------------------------------------------------------------- */

static gboolean zu_gst_set(GstZuResample *self, int32_t id, int32_t value) {
    /* The library reads the parameter through a pointer; the address of the argument serves, as it
       lives until the call returns. A failure is posted here, so callers only pass FALSE on. */
    const uint32_t rc = zuResampleSetParam(self->zu, id, &value);
    if (rc != RESAMPLE_OK) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("zuresample cannot be configured: %s",
                                                    zuResampleErrorText(rc)),
                          ("parameter 0x%x = %d", (unsigned)id, value));
        return FALSE;
    }
    return TRUE;
}

static gint64 zu_gst_query(GstZuResample *self, int32_t id) {
    int64_t value = 0;
    /* A failed query reads as 0, which callers cannot tell from a true zero. */
    if (zuResampleQuery(self->zu, id, &value) != RESAMPLE_OK) return 0;
    return value;
}

/* Forgets the stream's position but not the running output offset: the frames pushed so far move
   into out_base, so the next stream's offsets carry on from there. After 1000 and then 500 frames
   out_base is 1500. The converter's own state is untouched; callers reset or drain it themselves. */
static void zu_gst_clear_stream(GstZuResample *self) {
    if (self->t0 != GST_CLOCK_TIME_NONE || self->out_frames != 0) {
        self->out_base += self->out_frames;
    }
    self->t0 = GST_CLOCK_TIME_NONE;
    self->in_frames = 0;
    self->out_frames = 0;
}

/* Stamps a buffer of n output frames that follow the stream's output so far. */
static void zu_gst_stamp(GstZuResample *self, GstBuffer *buf, guint64 n) {
    const gint rate = GST_AUDIO_INFO_RATE(&self->out_info);
    const guint64 from = self->out_frames, to = self->out_frames + n;
    if (self->t0 != GST_CLOCK_TIME_NONE) {
        const GstClockTime start = self->t0 + gst_util_uint64_scale_int_round(from, GST_SECOND, rate);
        const GstClockTime end = self->t0 + gst_util_uint64_scale_int_round(to, GST_SECOND, rate);
        GST_BUFFER_PTS(buf) = start;
        GST_BUFFER_DURATION(buf) = end - start;
    } else {
        /* The stream began without a timestamp, so none is made up. Duration and offsets still
           follow from the frame count. */
        GST_BUFFER_PTS(buf) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buf) = gst_util_uint64_scale_int_round(to, GST_SECOND, rate) -
                                   gst_util_uint64_scale_int_round(from, GST_SECOND, rate);
    }
    GST_BUFFER_DTS(buf) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_OFFSET(buf) = self->out_base + from;
    GST_BUFFER_OFFSET_END(buf) = self->out_base + to;
    if (self->mark_discont) {
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        self->mark_discont = FALSE;
    }
    self->out_frames = to;
}

static GstBuffer *zu_gst_new_buffer(GstZuResample *self, gsize size) {
    GstAllocator *allocator = NULL;
    GstAllocationParams params;
    /* The allocator and its parameters are those the base class settled with downstream. The call
       returns a reference that has to be released; a null allocator means the default one. */
    gst_base_transform_get_allocator(GST_BASE_TRANSFORM(self), &allocator, &params);
    GstBuffer *buf = gst_buffer_new_allocate(allocator, size, &params);
    if (allocator != NULL) gst_object_unref(allocator);
    return buf;
}

/* Ends the stream: the converter's tail pushed downstream, the converter ready for the
 * next stream (the drain resets it). */
static GstFlowReturn zu_gst_finish_stream(GstZuResample *self) {
    GstFlowReturn ret = GST_FLOW_OK;
    /* Without input there is no tail, but the position is still cleared so that the next buffer
       starts afresh. */
    if (!self->configured || self->in_frames == 0) {
        zu_gst_clear_stream(self);
        return ret;
    }
    const gint bpf = GST_AUDIO_INFO_BPF(&self->out_info);
    const gint64 frames = zu_gst_query(self, ZU_QUERY_DRAIN_FRAMES);
    /* Room for one ordinary output call is added to the expected tail, so the calls near the end
       of the drain are still offered space after the frames already written. */
    const gsize size = (gsize)frames * (gsize)bpf + (gsize)zu_gst_query(self, ZU_QUERY_OUTPUT_ROOM);
    GstBuffer *buf = zu_gst_new_buffer(self, size);
    GstMapInfo map;
    gsize written = 0;
    if (buf == NULL || !gst_buffer_map(buf, &map, GST_MAP_WRITE)) {
        if (buf != NULL) gst_buffer_unref(buf);
        /* The input still held in the converter belongs to the stream being given up. Without the
           reset it would come out at the head of the next one. */
        zuResampleReset(self->zu);
        zu_gst_clear_stream(self);
        return GST_FLOW_ERROR;
    }
    for (;;) {
        CodecBuffer out = {map.data + written, (uint32_t)(size - written)};
        const uint32_t rc = zuResampleDrain(self->zu, &out, NULL);
        if (rc != RESAMPLE_OK) {
            GST_ELEMENT_ERROR(self, STREAM, FAILED, ("zuresample could not drain: %s",
                                                     zuResampleErrorText(rc)), (NULL));
            ret = GST_FLOW_ERROR;
            break;
        }
        /* A successful call that writes nothing marks the end of the tail; until then each call
           continues behind the bytes written so far. */
        if (out.length == 0) break;
        written += out.length;
    }
    gst_buffer_unmap(buf, &map);
    if (ret != GST_FLOW_OK || written == 0) {
        gst_buffer_unref(buf);
        zuResampleReset(self->zu);
        zu_gst_clear_stream(self);
        return ret;
    }
    gst_buffer_set_size(buf, written);
    /* Stamping has to come before zu_gst_clear_stream, because it reads t0 and out_frames, which
       the clearing wipes, and because the tail's frames must be counted before they move into
       out_base. */
    zu_gst_stamp(self, buf, written / (gsize)bpf);
    GST_LOG_OBJECT(self, "tail of %" G_GSIZE_FORMAT " frames", written / (gsize)bpf);
    zu_gst_clear_stream(self);
    /* The tail is pushed straight to the source pad, since it is made outside generate_output,
       which has its own way of handing buffers to the base class. The caller therefore gets
       downstream's flow result. */
    return gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), buf);
}

/* Gives the converter the current caps and settings, then reads back the sizes that streaming
   depends on. It must run after the old stream has been drained, as the tail belongs to the old
   settings. For equal counts without a selection the mask has one bit per channel: 6 channels give
   (1 << 6) - 1 = 0x3F. */
static gboolean zu_gst_configure(GstZuResample *self) {
    GST_OBJECT_LOCK(self);
    const gint quality = self->quality;
    const guint select = self->select;
    self->settings_changed = FALSE;
    GST_OBJECT_UNLOCK(self);
    const gint in_ch = GST_AUDIO_INFO_CHANNELS(&self->in_info);
    const gint out_ch = GST_AUDIO_INFO_CHANNELS(&self->out_info);
    /* The same channels in and out are copied, not mixed: selecting them all. */
    const guint mask = select != ZU_GST_MIX_ALL ? select
                       : in_ch == out_ch       ? (1u << in_ch) - 1
                                               : 0xFFFFu;
    ZuPcmType in_type = ZU_PCM_S16, out_type = ZU_PCM_S16;
    zu_gst_format_type(gst_audio_format_to_string(GST_AUDIO_INFO_FORMAT(&self->in_info)), &in_type);
    zu_gst_format_type(gst_audio_format_to_string(GST_AUDIO_INFO_FORMAT(&self->out_info)), &out_type);
    /* Cleared before the first parameter is touched, so that a failure halfway leaves the element
       refusing data instead of converting with a mixture of old and new settings. */
    self->configured = FALSE;
    /* The chain stops at the first parameter the library refuses, and zu_gst_set has then posted
       the error. The output count is capped at the mixer's limit; eight channels come from the
       selection mask instead. The sample size is the width in bits over 8, so S24LE gives 24 / 8 =
       3 bytes. */
    if (!zu_gst_set(self, ZU_PARAM_STRICT, 1) ||
        !zu_gst_set(self, ZU_PARAM_INPUT_FLOAT, zu_pcm_is_float(in_type)) ||
        !zu_gst_set(self, ZU_PARAM_OUTPUT_FORMAT, zu_pcm_output_format(out_type)) ||
        !zu_gst_set(self, ZU_PARAM_IN_RATE_HZ, GST_AUDIO_INFO_RATE(&self->in_info)) ||
        !zu_gst_set(self, ZU_PARAM_OUT_RATE_HZ, GST_AUDIO_INFO_RATE(&self->out_info)) ||
        !zu_gst_set(self, PARAM_IN_CHANNELS, in_ch) ||
        !zu_gst_set(self, PARAM_OUT_CHANNELS, MIN(out_ch, ZU_MAX_MIXED_CHANNELS)) ||
        !zu_gst_set(self, PARAM_CHANNEL_SELECT, (int32_t)mask) ||
        !zu_gst_set(self, PARAM_IN_SAMPLE_BYTES, GST_AUDIO_INFO_WIDTH(&self->in_info) / 8) ||
        !zu_gst_set(self, PARAM_QUALITY, quality) ||
        !zu_gst_set(self, PARAM_CONTINUOUS_TIMING, 1) || !zu_gst_set(self, ZU_PARAM_TRIM_DELAY, 1)) {
        return FALSE;
    }
    zuResampleReset(self->zu);
    /* The mask and the capped count decide together how many channels come out, so the converter
       is asked. A different count from the negotiated one would make the frame size wrong in every
       output buffer. */
    if (zu_gst_query(self, ZU_QUERY_OUT_CHANNELS) != out_ch) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                          ("zuresample cannot make %d channels from %d", out_ch, in_ch), (NULL));
        return FALSE;
    }
    self->room = zu_gst_query(self, ZU_QUERY_OUTPUT_ROOM);
    self->delay = zu_gst_query(self, ZU_QUERY_DELAY_FRAMES);
    self->frame_len = zu_gst_query(self, ZU_QUERY_FRAME_LENGTH);
    self->configured = TRUE;
    GST_INFO_OBJECT(self, "%d Hz %d ch -> %d Hz %d ch, quality %d, delay %" G_GINT64_FORMAT
                    " frames, blocks of %" G_GINT64_FORMAT,
                    GST_AUDIO_INFO_RATE(&self->in_info), in_ch, GST_AUDIO_INFO_RATE(&self->out_info),
                    out_ch, quality, self->delay, self->frame_len);
    return TRUE;
}

static gboolean gst_zu_resample_set_caps(GstBaseTransform *bt, GstCaps *incaps, GstCaps *outcaps) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    GstAudioInfo in, out;
    self->refused_caps = TRUE; /* every failure below posts its reason */
    if (!gst_audio_info_from_caps(&in, incaps) || !gst_audio_info_from_caps(&out, outcaps)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("zuresample got caps it cannot parse"),
                          ("%" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, incaps, outcaps));
        return FALSE;
    }
    /* The stream so far ends with the caps it was made with. */
    if (zu_gst_finish_stream(self) == GST_FLOW_ERROR) return FALSE;
    self->in_info = in;
    self->out_info = out;
    /* In passthrough, buffers go by untouched, so the converter is left as it is and marked
       unconfigured; the reason flag is cleared because nothing failed. */
    if (gst_base_transform_is_passthrough(bt)) {
        self->configured = FALSE;
        self->refused_caps = FALSE;
        return TRUE;
    }
    const gboolean ok = zu_gst_configure(self);
    self->refused_caps = !ok;
    return ok;
}

/* ---- Streaming --------------------------------------------------------------------------- */

static GstFlowReturn gst_zu_resample_submit_input_buffer(GstBaseTransform *bt, gboolean is_discont,
                                                         GstBuffer *buf) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    if (self->configured && !gst_base_transform_is_passthrough(bt)) {
        GST_OBJECT_LOCK(self);
        const gboolean changed = self->settings_changed;
        GST_OBJECT_UNLOCK(self);
        gboolean discont = GST_BUFFER_IS_DISCONT(buf);
        if (!discont && self->t0 != GST_CLOCK_TIME_NONE && GST_BUFFER_PTS_IS_VALID(buf)) {
            const GstClockTime expected =
                self->t0 + gst_util_uint64_scale_int_round(self->in_frames, GST_SECOND,
                                                           GST_AUDIO_INFO_RATE(&self->in_info));
            const GstClockTime pts = GST_BUFFER_PTS(buf);
            /* Timestamps are unsigned, so the smaller is subtracted from the larger. At 48000 Hz
               with t0 at 1 s and 48000 frames taken in, 2 s is due: a buffer at 2.03 s continues
               the stream, one at 2.05 s starts a new one. */
            discont = (pts > expected ? pts - expected : expected - pts) > ZU_GST_TOLERANCE;
            if (discont) {
                GST_INFO_OBJECT(self, "timestamp %" GST_TIME_FORMAT " where %" GST_TIME_FORMAT
                                " was due: a new stream", GST_TIME_ARGS(pts), GST_TIME_ARGS(expected));
            }
        }
        if ((discont || changed) && self->in_frames > 0) {
            const GstFlowReturn ret = zu_gst_finish_stream(self);
            /* An unlinked source pad is no reason to stop taking input here. For other failures
               the buffer, owned by this method, is released before returning. */
            if (ret != GST_FLOW_OK && ret != GST_FLOW_NOT_LINKED) {
                gst_buffer_unref(buf);
                return ret;
            }
            /* A stream that ends for a new quality runs on in time; one that ends at a
             * discontinuity tells downstream. */
            self->mark_discont = discont;
        }
        /* The quality is applied even when no stream was running, and after the drain above, so
           the tail is made at the old quality. Configuring clears settings_changed. */
        if (changed && !zu_gst_configure(self)) {
            gst_buffer_unref(buf);
            return GST_FLOW_NOT_NEGOTIATED;
        }
    }
    return GST_BASE_TRANSFORM_CLASS(gst_zu_resample_parent_class)->submit_input_buffer(bt, is_discont, buf);
}

static GstFlowReturn gst_zu_resample_generate_output(GstBaseTransform *bt, GstBuffer **outbuf) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    *outbuf = NULL;
    GstBuffer *in = bt->queued_buf;
    /* Taking the buffer out of the queue makes this method its owner. The base class calls again
       after each buffer produced; that call finds the queue empty and returns without output,
       which ends the round. */
    bt->queued_buf = NULL;
    if (in == NULL) return GST_FLOW_OK;
    if (gst_base_transform_is_passthrough(bt)) {
        *outbuf = in;
        return GST_FLOW_OK;
    }
    if (!self->configured) {
        gst_buffer_unref(in);
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("zuresample got data before caps"), (NULL));
        return GST_FLOW_NOT_NEGOTIATED;
    }

    const gint in_bpf = GST_AUDIO_INFO_BPF(&self->in_info);
    const gint out_bpf = GST_AUDIO_INFO_BPF(&self->out_info);
    GstMapInfo src;
    if (!gst_buffer_map(in, &src, GST_MAP_READ)) {
        gst_buffer_unref(in);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("zuresample could not read a buffer"), (NULL));
        return GST_FLOW_ERROR;
    }
    if (src.size % (gsize)in_bpf != 0) {
        GST_ELEMENT_WARNING(self, STREAM, FORMAT, ("zuresample dropped a partial frame"),
                            ("buffer of %" G_GSIZE_FORMAT " bytes, frames of %d", src.size, in_bpf));
    }
    /* The division rounds down, so the bytes of a partial frame at the end are left out of the
       conversion and of the stream's count. */
    const guint64 frames = src.size / (gsize)in_bpf;
    if (frames == 0 || src.size > G_MAXUINT32) {
        gst_buffer_unmap(in, &src);
        gst_buffer_unref(in);
        return GST_FLOW_OK;
    }
    /* The first buffer of a stream anchors the later timestamps. Its timestamp may be invalid; t0
       is then NONE, the output carries no timestamps and submit_input_buffer does not look for
       jumps. */
    if (self->in_frames == 0) {
        self->t0 = GST_BUFFER_PTS(in);
        if (GST_BUFFER_IS_DISCONT(in)) self->mark_discont = TRUE;
    }

    /* Each whole block of input gives one GetOutputData of at most `room` bytes. */
    const guint64 held = (guint64)zu_gst_query(self, ZU_QUERY_HELD_FRAMES);
    /* Frames left from earlier buffers count towards the first block. With 100 held, 1024 new and
       blocks of 480, 1124 / 480 gives 2 blocks, and 164 frames wait for the next buffer. When no
       block is completed no output buffer is allocated. */
    const guint64 blocks = (held + frames) / (guint64)self->frame_len;
    const gsize size = (gsize)(blocks * (guint64)self->room);
    GstBuffer *out = NULL;
    GstMapInfo dst = GST_MAP_INFO_INIT;
    if (blocks > 0) {
        out = zu_gst_new_buffer(self, size);
        if (out == NULL || !gst_buffer_map(out, &dst, GST_MAP_WRITE)) {
            if (out != NULL) gst_buffer_unref(out);
            gst_buffer_unmap(in, &src);
            gst_buffer_unref(in);
            GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("zuresample is out of memory"), (NULL));
            return GST_FLOW_ERROR;
        }
    }
    const CodecBuffer input = {src.data, (uint32_t)(frames * (guint64)in_bpf)};
    uint32_t rc = zuResampleSetInputData(self->zu, &input);
    gsize written = 0;
    /* One input buffer may give several blocks, so output is fetched until the converter reports
       something other than success. Asking for more input is the normal way out; any other code is
       treated as an error below. */
    while (rc == RESAMPLE_OK) {
        CodecBuffer o = {dst.data + written, (uint32_t)(size - written)};
        rc = zuResampleGetOutputData(self->zu, &o, NULL);
        if (rc == RESAMPLE_OK) written += o.length;
    }
    /* Counted before the outcome is checked, since the input has been handed over whether or not
       it gave output yet. */
    self->in_frames += frames;
    gst_buffer_unmap(in, &src);
    if (out != NULL) gst_buffer_unmap(out, &dst);
    if (rc != RESAMPLE_ERR_NEED_MORE_INPUT) {
        if (out != NULL) gst_buffer_unref(out);
        gst_buffer_unref(in);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("zuresample could not convert: %s",
                                                 zuResampleErrorText(rc)), (NULL));
        return GST_FLOW_ERROR;
    }
    /* The input was shorter than the rest of a block. Returning success with no buffer tells the
       base class that nothing is ready, and the frames stay in the converter. */
    if (written == 0) {
        if (out != NULL) gst_buffer_unref(out);
        gst_buffer_unref(in);
        return GST_FLOW_OK;
    }
    /* The buffer was sized for the most the blocks can give, so it is cut to what was written
       before the frames are counted and stamped. */
    gst_buffer_set_size(out, written);
    /* The output is new audio: none of the input's metadata (its audio meta least of all,
     * which describes the input's layout) carries over. */
    gst_buffer_unref(in);
    zu_gst_stamp(self, out, written / (gsize)out_bpf);
    *outbuf = out;
    return GST_FLOW_OK;
}

static gboolean gst_zu_resample_sink_event(GstBaseTransform *bt, GstEvent *event) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
        /* A flush throws away the held input without draining it. The offset is zeroed after
           zu_gst_clear_stream, which would otherwise have added the old stream's frames to it. */
        if (self->zu != NULL) zuResampleReset(self->zu);
        zu_gst_clear_stream(self);
        self->out_base = 0;
        break;
    case GST_EVENT_EOS:
    case GST_EVENT_GAP:
        /* The tail has to go out before the event is forwarded by the parent below; after EOS,
           downstream pads take no more buffers. */
        if (!gst_base_transform_is_passthrough(bt)) zu_gst_finish_stream(self);
        break;
    case GST_EVENT_CAPS: {
        GstCaps *caps = NULL;
        gst_event_parse_caps(event, &caps);
        /* The parsed caps belong to the event, and the parent's handler consumes the event. The
           extra reference keeps them for the message afterwards. */
        caps = gst_caps_ref(caps);
        self->refused_caps = FALSE;
        const gboolean ok = GST_BASE_TRANSFORM_CLASS(gst_zu_resample_parent_class)->sink_event(bt, event);
        /* The parent calls set_caps in the course of this event. If that failed it has posted its
           own error and left refused_caps set; this message is for failures that came before it,
           so the user sees one reason and not two. */
        if (!ok && !self->refused_caps) {
            GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                              ("zuresample found no output caps downstream accepts for %" GST_PTR_FORMAT,
                               caps),
                              (NULL));
        }
        gst_caps_unref(caps);
        return ok;
    }
    default: break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_zu_resample_parent_class)->sink_event(bt, event);
}

static gboolean gst_zu_resample_query(GstBaseTransform *bt, GstPadDirection direction, GstQuery *query) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    if (direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) {
        return GST_BASE_TRANSFORM_CLASS(gst_zu_resample_parent_class)->query(bt, direction, query);
    }
    GstPad *sinkpad = GST_BASE_TRANSFORM_SINK_PAD(bt);
    /* Upstream's latency is asked for first and then increased; without an answer there is nothing
       to add to. */
    if (!gst_pad_peer_query(sinkpad, query)) return FALSE;
    gboolean live;
    GstClockTime min, max;
    gst_query_parse_latency(query, &live, &min, &max);
    /* The delay is counted in output frames and the block in input frames, so each is divided by
       its own rate and rounded up. A delay of 48 frames at 48000 Hz and a block of 441 at 44100 Hz
       make 1 ms + 10 ms = 11 ms. A maximum of NONE means no limit, and adding to it would wrap
       round. */
    if (self->configured && !gst_base_transform_is_passthrough(bt)) {
        /* The converter's delay and the block of input it gathers before converting. */
        const GstClockTime own =
            gst_util_uint64_scale_int_ceil((guint64)self->delay, GST_SECOND,
                                           GST_AUDIO_INFO_RATE(&self->out_info)) +
            gst_util_uint64_scale_int_ceil((guint64)self->frame_len, GST_SECOND,
                                           GST_AUDIO_INFO_RATE(&self->in_info));
        min += own;
        if (max != GST_CLOCK_TIME_NONE) max += own;
        GST_DEBUG_OBJECT(self, "latency %" GST_TIME_FORMAT " of our own", GST_TIME_ARGS(own));
    }
    gst_query_set_latency(query, live, min, max);
    return TRUE;
}

static gboolean gst_zu_resample_start(GstBaseTransform *bt) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    const uint32_t rc = zuResampleInit(&self->zu, 0, NULL);
    if (rc != RESAMPLE_OK) {
        /* Leaves no half-made handle behind, as stop and the flush handler test the pointer. */
        self->zu = NULL;
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("zuresample could not start: %s",
                                                   zuResampleErrorText(rc)), (NULL));
        return FALSE;
    }
    self->configured = FALSE;
    self->out_base = 0;
    self->mark_discont = FALSE;
    zu_gst_clear_stream(self);
    /* Zeroed after zu_gst_clear_stream, because that adds whatever out_frames was left from an
       earlier run. */
    self->out_base = 0;
    return TRUE;
}

static gboolean gst_zu_resample_stop(GstBaseTransform *bt) {
    GstZuResample *self = GST_ZU_RESAMPLE(bt);
    if (self->zu != NULL) zuResampleUninit(self->zu);
    self->zu = NULL;
    self->configured = FALSE;
    return TRUE;
}

/* ---- Properties ------------------------------------------------------------------------ */

static GType gst_zu_resample_quality_get_type(void) {
    static GType type = 0;
    /* The type is registered once even when threads race for it. GLib keeps using the array after
       registration, so it is deliberately not freed, and the extra entry, zeroed by g_new0, ends
       the list. The names point into zu_qualities, which lives as long as the plugin. */
    if (g_once_init_enter(&type)) {
        GEnumValue *values = g_new0(GEnumValue, zu_quality_count + 1);
        for (size_t i = 0; i < zu_quality_count; ++i) {
            values[i].value = zu_qualities[i].value;
            values[i].value_name = zu_qualities[i].description;
            values[i].value_nick = zu_qualities[i].nick;
        }
        g_once_init_leave(&type, g_enum_register_static("GstZuResampleQuality", values));
    }
    return type;
}

static void gst_zu_resample_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    GstZuResample *self = GST_ZU_RESAMPLE(object);
    switch (id) {
    case PROP_QUALITY:
        GST_OBJECT_LOCK(self);
        /* Setting the same value again does not raise the flag, so it does not end the running
           stream. A real change is only noted here; the streaming thread applies it before its
           next buffer. */
        if (self->quality != g_value_get_enum(value)) {
            self->quality = g_value_get_enum(value);
            self->settings_changed = TRUE;
        }
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_CHANNEL_SELECT:
        GST_OBJECT_LOCK(self);
        self->select = g_value_get_uint(value);
        GST_OBJECT_UNLOCK(self);
        /* The output has one channel per selected bit, so its caps may have to change: this asks
           the base class to negotiate the source pad again. It comes after the unlock because
           transform_caps takes the same object lock to read the selection. */
        gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
}

static void gst_zu_resample_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    GstZuResample *self = GST_ZU_RESAMPLE(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PROP_QUALITY: g_value_set_enum(value, self->quality); break;
    case PROP_CHANNEL_SELECT: g_value_set_uint(value, self->select); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void gst_zu_resample_finalize(GObject *object) {
    GstZuResample *self = GST_ZU_RESAMPLE(object);
    g_free(self->last_refusal);
    G_OBJECT_CLASS(gst_zu_resample_parent_class)->finalize(object);
}

static void gst_zu_resample_class_init(GstZuResampleClass *klass) {
    GObjectClass *gobject = G_OBJECT_CLASS(klass);
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass *bt = GST_BASE_TRANSFORM_CLASS(klass);

    gobject->set_property = gst_zu_resample_set_property;
    gobject->get_property = gst_zu_resample_get_property;
    gobject->finalize = gst_zu_resample_finalize;
    g_object_class_install_property(
        gobject, PROP_QUALITY,
        g_param_spec_enum("quality", "Quality", "Interpolation of the converter",
                          gst_zu_resample_quality_get_type(), zu_default_quality,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
    g_object_class_install_property(
        gobject, PROP_CHANNEL_SELECT,
        g_param_spec_uint("channel-select", "Channel select",
                          "Input channels to keep, bit k for channel k (0: mix all channels to the "
                          "output's count); the output has one channel per bit",
                          0, (1u << ZU_MAX_IN_CHANNELS) - 1, ZU_GST_MIX_ALL,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));

    GstCaps *sink = zu_gst_template_caps(zu_input_types, zu_input_type_count, TRUE);
    GstCaps *src = zu_gst_template_caps(zu_output_types, zu_output_type_count, FALSE);
    gst_element_class_add_pad_template(element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src));
    /* The pad templates hold their own references to the caps. */
    gst_caps_unref(sink);
    gst_caps_unref(src);
    gst_element_class_set_static_metadata(element, "zuResample audio converter", "Filter/Converter/Audio",
                                          "Converts the sample rate and the channels of raw audio "
                                          "in fixed point with zuResample",
                                          "zuResample developers");

    bt->transform_caps = gst_zu_resample_transform_caps;
    bt->fixate_caps = gst_zu_resample_fixate_caps;
    bt->accept_caps = gst_zu_resample_accept_caps;
    bt->set_caps = gst_zu_resample_set_caps;
    bt->submit_input_buffer = gst_zu_resample_submit_input_buffer;
    bt->generate_output = gst_zu_resample_generate_output;
    bt->sink_event = gst_zu_resample_sink_event;
    bt->query = gst_zu_resample_query;
    bt->start = gst_zu_resample_start;
    bt->stop = gst_zu_resample_stop;
    /* With equal caps on both pads the buffers go through untouched. A selection does not conflict
       with this: one that fits the input and yields as many channels as it has must keep them all. */
    bt->passthrough_on_same_caps = TRUE;
    gst_type_mark_as_plugin_api(gst_zu_resample_quality_get_type(), 0);
}

static void gst_zu_resample_init(GstZuResample *self) {
    self->quality = zu_default_quality;
    self->select = ZU_GST_MIX_ALL;
    /* GObject zeroes a new instance, and 0 would be a valid timestamp, so the absence of a stream
       has to be written explicitly. */
    self->t0 = GST_CLOCK_TIME_NONE;
}

static gboolean plugin_init(GstPlugin *plugin) {
    GST_DEBUG_CATEGORY_INIT(zu_gst_debug, "zuresample", 0, "zuResample audio converter");
    /* With no rank, automatic plugging passes the element over; a pipeline has to name it. */
    return gst_element_register(plugin, "zuresample", GST_RANK_NONE, GST_TYPE_ZU_RESAMPLE);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zuresample,
                  "Sample-rate and channel conversion in fixed point", plugin_init, ZU_VERSION,
                  GST_LICENSE_UNKNOWN, "zuResample", "zuResample")
