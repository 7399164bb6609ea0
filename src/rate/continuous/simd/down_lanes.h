// The down-sampler's loop for one channel on 128-bit dot products of 16-bit values, the
// same for SSE4.1 and NEON: each vector file includes it inside its unnamed namespace after
// its lane type D, which supplies Sum (32-bit lane sums), S8 and S4 (eight and four
// samples), zero(), load8 and load4, dot8 and dot4 (the products of samples and taps added
// to a sum) and finish(sum_hi, sum_lo) (the output: every lane of both sums added and
// combined as combine_q22 does, saturated). continuous.h bounds the 32-bit sums; integer
// sums are the same in any order.
#ifndef ZU_RATE_CONTINUOUS_SIMD_DOWN_LANES_H
#define ZU_RATE_CONTINUOUS_SIMD_DOWN_LANES_H

// Each output's row (T taps, whole groups of four) against T samples, eight taps a step
// and a last group of four. kTaps: the row length when it is known at compile time (the
// loops then unroll), or 0.
template <class D, int32_t kTaps>
void down_c1_lanes(const PolyphaseRun &ref, FramePhase &at_ref, int16_t *&out_ref) {
    // Local copies (see in_groups in interp/simd/interp_lanes.h).
    const PolyphaseRun run = ref;
    FramePhase at = at_ref;
    int16_t *out = out_ref;
    const int32_t T = kTaps != 0 ? kTaps : run.taps;
    for (; at.n < run.limit; at.advance(run), ++out) {
        const int16_t *hi = down_row(run.rows, T, at.k), *lo = hi + T;
        const int16_t *x = run.x + (at.n - run.offset);
        typename D::Sum sum_hi = D::zero(), sum_lo = D::zero();
        int32_t j = 0;
        for (; j + 8 <= T; j += 8) {
            const typename D::S8 s = D::load8(x + j);
            sum_hi = D::dot8(sum_hi, s, D::load8(hi + j));
            sum_lo = D::dot8(sum_lo, s, D::load8(lo + j));
        }
        if (j < T) {  // the last group of four
            const typename D::S4 s = D::load4(x + j);
            sum_hi = D::dot4(sum_hi, s, D::load4(hi + j));
            sum_lo = D::dot4(sum_lo, s, D::load4(lo + j));
        }
        store_sample(out, D::finish(sum_hi, sum_lo));
    }
    at_ref = at;
    out_ref = out;
}

#endif
