// Configuration of continuous timing, after the block-relative configuration has run: the
// rates in lowest terms, exact phases for whole-number up-sampling factors, the grid of the
// other up-sampling ratios and the polyphase table of every down-sampling ratio (one phase
// for a whole number), and at quality 2 up the smoothing low-pass as a table of one phase.
//
// The table. The low-pass (the configured FIR, unchanged) gives its output on the input
// grid; between two input frames that output is continued by the Catmull-Rom cubic through
// its four nearest values. Folding both into one kernel gives, for an output at n + k / O,
// T = L + 3 taps over input frames n - h - 1 .. n + h + 2:
//     tap j = sum over a = -1 .. 2 of w_a(k / O) x coeffs[h + (a + h + 1 - j)],
// (rows are padded in front with zero taps to a multiple of four, and held in Q22),
// with the cubic's weights in exact integers: 2 O^3 w_a = W_a(k), W_-1 = -k (O - k)^2,
// W_0 = 3k^3 - 5k^2 O + 2 O^3, W_1 = -3k^3 + 4k^2 O + k O^2, W_2 = -k^2 (O - k). They sum
// to 2 O^3, so every phase keeps the filter's DC gain; phase 0 is the FIR itself (taps in
// Q22 here, against the FIR's Q30). A whole-number ratio (O = 1) needs only phase 0, so
// its row is the FIR's L taps without the cubic's widening: every product summed exactly
// and the output rounded once, where the block-relative kernel rounds every pair.
#include "mem/mem.h"
#include "rate/continuous/continuous.h"
#include "rate/rate.h"

namespace zu {
namespace {

constexpr int32_t kExtraTaps = 3;  // the cubic widens the window by one frame before, two after
static_assert(cont::taps_before(2) + cont::taps_after(2) == kExtraTaps);
constexpr int32_t kTailChannels = ZU_MAX_CHANNELS;
// Phases the table may have: 2 O^3 stays below 2^28, so the weighted taps below stay within
// 64 bits. The supported rates need at most 441.
constexpr int32_t kMaxPhases = 512;

static_assert((kFirMaxLength + kExtraTaps + cont::kTapGroup - 1) / cont::kTapGroup * cont::kTapGroup <=
                  cont::kMaxTaps,
              "the down-sampler's joined window holds 2 (T - 1) frames");

// num / den rounded to the nearest integer, ties up, for den > 0.
int64_t round_div(int64_t num, int64_t den) {
    const int64_t twice = 2 * num + den;
    const int64_t q = twice / (2 * den);
    return twice % (2 * den) < 0 ? q - 1 : q;
}

// Whole-number factor N: output k of an input frame lies exactly k / N of the way.
void set_exact_phases(ResampleInstance *inst) {
    const int32_t factor = inst->upFactor;
    if (factor < 1 || factor > ZU_PHASE_TABLE_SIZE) {
        return;
    }
    for (int32_t k = 0; k < factor; ++k) {
        inst->phaseTable[k] = narrow32(round_div(int64_t{k} * cont::kPhaseOne_q10, factor));
    }
}

// The room check reads outPerIn: the exact ratio rounded up keeps it an upper bound of
// what a block of the exact grid gives (at most ceil(F O / I) frames).
void set_exact_ratio(ResampleInstance *inst) {
    const int64_t in = inst->contStepIn;
    const int64_t ratio_q20 = ((int64_t{inst->contStepOut} << 20) + in - 1) / in;
    if (ratio_q20 <= INT32_MAX) {
        inst->outPerIn = wrap32(ratio_q20);
    }
}

// The FIR's tap i (i = -h .. h); 0 beyond.
int64_t fir_tap(const FirFilter *filter, int32_t half, int32_t i) {
    return i < -half || i > half ? 0 : filter->coeffs[half + i];
}

// The output-pair rows from the rows twice over, once every row is filled (continuous.h).
void fill_output_pairs(const ResampleInstance *inst, const int16_t *twice, int16_t *pairs,
                       int32_t phases, int32_t taps) {
    const int32_t part = inst->contStepIn % phases;
    constexpr int32_t kGroupValues = 2 * cont::kTapGroup;  // a group of four taps, twice
    for (int32_t k = 0; k < phases; ++k) {
        const int32_t next = (k + part) % phases;
        const int16_t *rows[2] = {cont::twice_row(twice, taps, k), cont::twice_row(twice, taps, next)};
        int16_t *pair_rows = pairs + 8 * k * taps;
        for (int32_t g = 0; g < taps / cont::kTapGroup; ++g) {
            for (int32_t part_of = 0; part_of < 2; ++part_of) {  // hi, then lo
                for (int32_t r = 0; r < 2; ++r) {
                    const int16_t *from = rows[r] + part_of * 2 * taps + g * kGroupValues;
                    int16_t *to = pair_rows + ((2 * g + part_of) * 2 + r) * kGroupValues;
                    for (int32_t v = 0; v < kGroupValues; ++v) {
                        to[v] = from[v];
                    }
                }
            }
        }
    }
}

// Row k: `pad` zero taps, then the L + 3 taps of phase k, in Q22 split into hi and lo
// (see continuous.h), in the table's layout. False when a row's sum of |hi| would exceed
// kMaxHiSum (the designs in use stay below half of it).
bool fill_table(const ResampleInstance *inst, int32_t *table, int32_t phases, int32_t taps,
                cont::TableLayout layout) {
    const FirFilter *filter = inst->filter;
    const int32_t half = fir_half(filter->length);
    const int32_t before = cont::taps_before(phases);
    const int32_t pad = taps - (2 * half + 1 + before + cont::taps_after(phases));
    const int64_t O = phases;
    // The Q30 taps weighted by 2 O^3 W, back to Q22: one division by 2 O^3 2^8.
    const int64_t scale = (2 * O * O * O) << (30 - cont::kTapFraction);
    int16_t *plain = layout.plain_rows(table);
    int16_t *twice = layout.twice_rows(table, phases, taps);
    int16_t hi[cont::kMaxTaps];
    int16_t lo[cont::kMaxTaps];
    for (int32_t k = 0; k < phases; ++k) {
        const int64_t k1 = k, r = O - k;
        const int64_t w[4] = {-k1 * r * r, 3 * k1 * k1 * k1 - 5 * k1 * k1 * O + 2 * O * O * O,
                              -3 * k1 * k1 * k1 + 4 * k1 * k1 * O + k1 * O * O, -k1 * k1 * r};
        int64_t hi_sum = 0;
        for (int32_t j = 0; j < taps; ++j) {
            // Weights of at most 2 O^3 < 2^28 times Q30 taps below 2^31: each product
            // below 2^59, their sum below 2^61.
            int64_t sum = 0;
            for (int32_t a = -1; j >= pad && a <= 2; ++a) {
                sum += w[a + 1] * fir_tap(filter, half, a + half + before - (j - pad));
            }
            const int64_t tap_q22 = round_div(sum, scale);
            const int64_t high = tap_q22 >> cont::kTapShift;  // toward minus infinity
            if (high < INT16_MIN || high > INT16_MAX) {
                return false;
            }
            hi[j] = static_cast<int16_t>(high);
            lo[j] = static_cast<int16_t>(tap_q22 - (high << cont::kTapShift));
            hi_sum += high < 0 ? -high : high;
        }
        if (hi_sum > cont::kMaxHiSum) {
            return false;
        }
        for (int32_t j = 0; plain != nullptr && j < taps; ++j) {
            plain[2 * k * taps + j] = hi[j];
            plain[2 * k * taps + taps + j] = lo[j];
        }
        for (int32_t j = 0; twice != nullptr && j < taps; ++j) {
            int16_t *row = twice + 4 * k * taps;
            const int32_t at = cont::twice_at(j);  // group g at 8 g, twice
            row[at] = row[at + cont::kTapGroup] = hi[j];
            row[2 * taps + at] = row[2 * taps + at + cont::kTapGroup] = lo[j];
        }
    }
    if (int16_t *pairs = layout.output_pairs(table, phases, taps)) {
        fill_output_pairs(inst, twice, pairs, phases, taps);
    }
    return true;
}

// L + 3 taps (L for one phase), rounded up to a whole group with zero taps in front (which
// reach back into the tail, so the lookahead stays h + 2 frames, or h).
int32_t table_taps(const ResampleInstance *inst) {
    const int32_t step_out = inst->contStepOut;
    const int32_t taps = fir_half(inst->filter->length) * 2 + 1 + cont::taps_before(step_out) +
                         cont::taps_after(step_out);
    return (taps + cont::kTapGroup - 1) / cont::kTapGroup * cont::kTapGroup;
}

// Makes contTable a block of at least `bytes`, reusing the one held when it is large
// enough.
bool reserve_block(ResampleInstance *inst, uint32_t bytes) {
    if (inst->contTable != nullptr && inst->contBytes >= bytes) {
        return true;
    }
    release_continuous(inst);
    inst->contTable = static_cast<int32_t *>(zuauMalloc(inst->memOp, bytes));
    if (inst->contTable == nullptr) {
        return false;
    }
    inst->contBytes = bytes;
    return true;
}

constexpr auto kWordBytes = static_cast<uint32_t>(sizeof(int32_t));
constexpr auto kSampleBytes = static_cast<uint32_t>(sizeof(int16_t));

// The channels the converter is given: the input's (mono frames convert as two equal
// channels) unless a mixer or a selection comes first.
int32_t converter_channels(const ResampleInstance *inst) {
    return inst->mixMode == ZU_MIX_NONE ? inst->inChannels : inst->outChannels;
}

// Down-sampling: O phases of T taps (two 16-bit parts each), as they are or, on x86 for two
// channels, twice over with their output-pair rows; then the tail of T - 1 frames of up to
// eight channels.
bool build_down_table(ResampleInstance *inst) {
    const int32_t phases = inst->contStepOut;
    const int32_t taps = table_taps(inst);
    if (phases > kMaxPhases || inst->filter->length < 1) {
        return false;
    }
    const bool twice = cont::kStereoRows && converter_channels(inst) == 2;
    const cont::TableLayout layout{!twice, twice};
    const int32_t words = layout.words(phases, taps);
    const uint32_t bytes = static_cast<uint32_t>(words) * kWordBytes +
                           static_cast<uint32_t>((taps - 1) * kTailChannels) * kSampleBytes;
    if (!reserve_block(inst, bytes)) {
        return false;
    }
    inst->contTail = reinterpret_cast<int16_t *>(inst->contTable + words);
    inst->contRowsTwice = twice ? 1 : 0;
    if (!fill_table(inst, inst->contTable, phases, taps, layout)) {
        return false;
    }
    inst->contPhases = phases;
    inst->contTaps = taps;
    return true;
}

// Words of the smoothing step's one-phase table (none below quality 2).
int32_t smooth_words(const ResampleInstance *inst) {
    return cont::smooths(inst) ? cont::kSmoothLayout.words(1, cont::smooth_taps(inst->filter->length)) : 0;
}

// The smoothing step's table at its place in contTable (continuous.h).
bool fill_smooth(ResampleInstance *inst) {
    return !cont::smooths(inst) ||
           fill_table(inst, inst->contTable + cont::smooth_offset(inst), 1,
                      cont::smooth_taps(inst->filter->length), cont::kSmoothLayout);
}

// Fractional up-sampling: the grid's cycle of O entries and its slack, one word each, then
// at quality 2 the smoothing step's table.
bool build_grid(ResampleInstance *inst) {
    const int32_t length = inst->contStepOut;
    if (length > cont::kMaxStepOut || inst->contStepIn >= length ||
        (cont::smooths(inst) && inst->filter->length < 1)) {
        return false;
    }
    const int32_t words = length + cont::kGridSlack + smooth_words(inst);
    if (!reserve_block(inst, static_cast<uint32_t>(words) * kWordBytes)) {
        return false;
    }
    inst->contTail = nullptr;
    cont::fill_grid(inst->contTable, inst->contStepIn, length);
    if (!fill_smooth(inst)) {
        return false;
    }
    inst->contPhases = length;
    inst->contTaps = cont::smooths(inst) ? cont::smooth_taps(inst->filter->length) : 1;
    return true;
}

// Whole-number up-sampling at quality 2: the smoothing step's table alone.
bool build_smooth(ResampleInstance *inst) {
    if (inst->filter->length < 1 ||
        !reserve_block(inst, static_cast<uint32_t>(smooth_words(inst)) * kWordBytes)) {
        return false;
    }
    inst->contTail = nullptr;
    if (!fill_smooth(inst)) {
        return false;
    }
    inst->contPhases = 1;
    inst->contTaps = cont::smooth_taps(inst->filter->length);
    return true;
}

// What the configuration's table must hold: phases and taps per phase (0, 0: none).
void table_shape(const ResampleInstance *inst, int32_t *phases, int32_t *taps) {
    *phases = 0;
    *taps = 0;
    if (inst->rateMode == ZU_RATE_DOWN) {
        *phases = inst->contStepOut;
        *taps = table_taps(inst);
    } else if (inst->rateMode == ZU_RATE_FRACTIONAL) {
        *phases = inst->contStepOut;
        *taps = cont::smooths(inst) ? cont::smooth_taps(inst->filter->length) : 1;
    } else if (cont::smooths(inst)) {
        *phases = 1;
        *taps = cont::smooth_taps(inst->filter->length);
    }
}

}  // namespace

void release_continuous(ResampleInstance *inst) {
    release(inst->memOp, inst->contTable);
    inst->contTable = nullptr;
    inst->contTail = nullptr;
    inst->contRowsTwice = 0;
    inst->contBytes = 0;
    inst->contPhases = 0;
    inst->contTaps = 0;
}

void configure_continuous(ResampleInstance *inst) {
    const int32_t in = inst->inRate;
    const int32_t out = inst->outRate;
    const int32_t g = in > 0 && out > 0 ? gcd32(in, out) : 0;
    inst->contStepIn = g > 0 ? in / g : 0;
    inst->contStepOut = g > 0 ? out / g : 0;
    inst->contPos = 0;
    inst->contChannels = 0;
    inst->contPhases = 0;
    inst->contTaps = 0;
    if (g == 0) {
        return;
    }
    set_exact_ratio(inst);
    if (inst->rateMode == ZU_RATE_TWICE || inst->rateMode == ZU_RATE_WHOLE) {
        set_exact_phases(inst);
    }
    // A failed allocation shows in continuous_ready.
    if (inst->rateMode == ZU_RATE_DOWN) {
        if (inst->contStepOut == 1) {
            // A whole-number ratio: every output lies on an input frame, N frames apart.
            inst->inPerOut = narrow32(int64_t{inst->contStepIn} << 20);
        }
        build_down_table(inst);
        return;
    }
    if (inst->rateMode == ZU_RATE_FRACTIONAL) {
        build_grid(inst);
        return;
    }
    if (cont::smooths(inst)) {
        build_smooth(inst);
        return;
    }
    release_continuous(inst);
}

bool continuous_ready(const ResampleInstance *inst) {
    if (inst->continuousTiming != 1) {
        return true;
    }
    int32_t phases = 0, taps = 0;
    table_shape(inst, &phases, &taps);
    return phases == 0 ||
           (inst->contTable != nullptr && inst->contPhases == phases && inst->contTaps == taps);
}

}  // namespace zu
