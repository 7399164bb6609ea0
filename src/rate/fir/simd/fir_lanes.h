// The FIR runs' output loop and the wide evaluation of one output over a Lanes type, the
// same for every instruction set: each vector FIR file includes it after its target
// options, inside an unnamed namespace, so that every instruction set gets its own copy.
// Lanes supplies kTaps (pairs per vector group), kChannels, group(c, x, p, k, first),
// tap(c, x, p, k), centre_tap(c, x, p) (from PlainTaps) and store(out); the sums and their scaling are its
// own (see the file that defines it).
#pragma once

// The plain terms of C channels, for the centre alone and for the taps beyond the last
// whole group: y[ch] sums fir::term_q0 of each pair sum in 32 bits (wrapping), as the
// plain kernel does. The Lanes types derive from it.
template <int32_t C>
struct PlainTaps {
    int32_t y[static_cast<std::size_t>(C)] = {};

    void tap(const int32_t *c, const int16_t *x, int32_t p, int32_t k) {
        for (int32_t ch = 0; ch < C; ++ch) {
            y[ch] = add_wrap(y[ch], fir::term_q0(c[k], load_sample(x + C * (p - k) + ch) +
                                                             load_sample(x + C * (p + k) + ch)));
        }
    }
    void centre_tap(const int32_t *c, const int16_t *x, int32_t p) {
        for (int32_t ch = 0; ch < C; ++ch) {
            y[ch] = add_wrap(y[ch], fir::term_q0(c[0], load_sample(x + C * p + ch)));
        }
    }
};

// One output from the lanes. Groups is the number of whole vector groups when known when
// compiling (the configured lengths, whose pairs fill the groups exactly), so that the
// loop over them unrolls; 0 takes it from the run and finishes the taps beyond the last
// group one by one.
template <class Lanes, int32_t Groups>
struct Wide {
    static constexpr int32_t kChannels = Lanes::kChannels;
    const int32_t *c;
    int32_t pairs;

    explicit Wide(const FirRun &run) : c(run.centre_q30), pairs(run.half + 1) {}
    void operator()(const int16_t *x, int32_t p, int16_t *out) const {
        const int32_t n = Groups > 0 ? Groups * Lanes::kTaps : pairs;
        const int32_t groups = Groups > 0 ? Groups : n / Lanes::kTaps;
        Lanes lanes;
        if (groups == 0) {
            lanes.centre_tap(c, x, p);
            for (int32_t k = 1; k < n; ++k) lanes.tap(c, x, p, k);
        } else {
            for (int32_t g = 0; g < groups; ++g) lanes.group(c, x, p, g * Lanes::kTaps, g == 0);
            for (int32_t k = groups * Lanes::kTaps; k < n; ++k) lanes.tap(c, x, p, k);
        }
        lanes.store(out);
    }
};

// The outputs from j on while the position is below the run's limit. A function of its own
// for each evaluation: inlined into the entry point, every loop's registers depended on the
// others' code (one store changed elsewhere cost the AVX2 two-channel loop 2 %).
template <class Eval>
[[gnu::noinline]] int32_t run_with(const FirRun &run, int32_t j) {
    const Eval eval(run);
    for (int32_t p = fir_position(run.start, run.step_q20, j); p < run.limit;
         p = fir_position(run.start, run.step_q20, ++j)) {
        eval(run.x, p, run.out + j * Eval::kChannels);
    }
    return j;
}
