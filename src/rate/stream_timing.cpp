// Where the converter puts a stream's outputs in time, as a function of the configuration:
// the delay each quality adds and, for either timing, how many outputs cover a stretch of
// input. The host's queries, the end of a stream and the C++ wrapper read these counts, so
// they follow the kernels' own arithmetic: Q20 steps, positions rounded to Q10 or to whole
// frames, and in continuous timing the exact grid.
#include "fixed_point.h"
#include "rate/plan.h"
#include "rate/rate.h"

namespace zu {
namespace {

constexpr int64_t kFrameQ20 = int64_t{1} << 20;

constexpr int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }
static_assert(floor_div(-1, 2) == -1 && ceil_div(1, 2) == 1 && ceil_div(-1, 2) == 0);

// The ratio configuration forms, from the rates in hundreds of hertz.
int32_t ratio_q20(int32_t num_hz, int32_t den_hz) {
    const int32_t den = den_hz / 100;
    return den == 0 ? 0 : wrap32((int64_t{num_hz / 100} << 20) / den);
}

// The converter's own delay at low frequencies, Q20 frames of its input rate. The linear
// interpolator's outputs start from the frame before the block (the linear doubler's half
// a frame before), the cubic's from two frames before; the down-sampler's low-pass is
// centred on the frame nearest each output, and so is the smoothing of quality 2.
int64_t converter_delay_q20(const StreamShape &s) {
    if (s.outRate <= s.rate) return 0;
    if (s.quality != 0) return 2 * kFrameQ20;
    return s.outRate == 2 * s.rate ? kFrameQ20 / 2 : kFrameQ20;
}

// Block-relative timing: every block's outputs lie on a grid that restarts with the block.
// below(x) counts the stream's outputs placed before x (Q20 frames of the converter's rate,
// the delays not yet subtracted).
class BlockGrid {
public:
    explicit BlockGrid(const StreamShape &s) : block_(s.block), step_q20_(ratio_q20(s.rate, s.outRate)) {
        if (s.outRate == s.rate || step_q20_ <= 0) return;  // copied (or only mixed)
        if (s.outRate > s.rate) {
            const int32_t factor = s.outRate / s.rate;
            if (factor * s.rate == s.outRate && factor <= ZU_PHASE_TABLE_SIZE) {
                grid_ = Grid::whole;
                factor_ = factor;
                for (int32_t k = 0; k < factor; ++k) {
                    phase_q10_[k] = (512 + k * step_q20_) >> 10 & 1023;
                }
                if (s.quality == 0 && factor == 2) phase_q10_[1] = 512;  // the midpoint doubler
            } else {
                grid_ = Grid::fractional;
                per_block_ = ceil_div(block_ * kFrameQ20 - 512, step_q20_);
            }
        } else {
            grid_ = Grid::down;
            const int32_t v = ratio_q20(s.outRate, s.rate);
            const int32_t cls = v <= 0x40000 ? 0 : v <= 0x80000 ? 1 : v <= 0xC0000 ? 2 : 3;
            half_ = FilterLength[cls + 4 * rate::filter_quality(s.quality)] / 2;
        }
    }

    int64_t half_spacing_q20() const { return step_q20_ / 2; }

    int64_t below(int64_t x) const {
        switch (grid_) {
        case Grid::copy: return x <= 0 ? 0 : ceil_div(x, kFrameQ20);
        case Grid::whole: return whole_below(x);
        case Grid::fractional: return fractional_below(x);
        case Grid::down: return down_below(x);
        }
        return 0;
    }

private:
    enum class Grid { copy, whole, fractional, down };

    // N outputs per input frame g, at g + phase[k] / 1024.
    int64_t whole_below(int64_t x) const {
        if (x <= 0) return 0;
        const int64_t g = x >> 20, rem = x - g * kFrameQ20;
        int64_t n = g * factor_;
        for (int32_t k = 0; k < factor_; ++k) n += (int64_t{phase_q10_[k]} << 10) < rem ? 1 : 0;
        return n;
    }

    // Block b gives per_block_ outputs at b * block + p(o) / 1024, o = 1 .. per_block_, with
    // p(o) = (o * step + 512) >> 10; the last one is emitted as the next block's first. The
    // stream opens with one more output, placed at the end of the silent history.
    int64_t fractional_below(int64_t x) const {
        const int64_t span = block_ * kFrameQ20;
        const int64_t b_end = floor_div(x, span);
        const int64_t b_first = b_end > 1 ? b_end - 1 : 0;
        int64_t n = 1 + b_first * per_block_;
        for (int64_t b = b_first; b <= b_end; ++b) {
            const int64_t y_q10 = ceil_div(x - b * span, 1024);
            const int64_t a = y_q10 * 1024 - 512;
            if (a > 0) {
                const int64_t in_block = ceil_div(a, step_q20_) - 1;
                n += in_block < 0 ? 0 : in_block > per_block_ ? per_block_ : in_block;
            }
        }
        return n;
    }

    // #{j >= 0 : round(j * step) < y}, positions rounded to whole frames with ties up.
    int64_t rounded_below(int64_t y) const {
        return y <= 0 ? 0 : ceil_div(y * kFrameQ20 - kFrameQ20 / 2, step_q20_);
    }

    // Down-sampling: output j of a block sits on frame pos + round(j * step); a block ends
    // where the filter would need frames beyond it, and the next one starts there. pos then
    // lies within a step after -half, so its values repeat: once one recurs, whole cycles
    // of blocks up to near x are counted at once.
    int64_t down_below(int64_t x) const {
        constexpr int32_t kSlots = 64;  // more than the largest step (24 frames) + 1
        int64_t seen_base[kSlots], seen_n[kSlots];
        for (int32_t i = 0; i < kSlots; ++i) seen_base[i] = -1;
        bool skipped = false;
        const int64_t limit = block_ - half_;
        const int64_t y_abs = ceil_div(x, kFrameQ20);
        int64_t n = 0, base = 0, pos = 0;
        for (;;) {
            const int64_t in_block = rounded_below(limit - pos);
            const int64_t below = rounded_below(y_abs - base - pos);
            if (below < in_block) return n + below;
            n += in_block;
            pos += (in_block * step_q20_ + kFrameQ20 / 2) >> 20;
            pos -= block_;
            base += block_;
            const int64_t slot = pos + half_;
            if (skipped || slot < 0 || slot >= kSlots) continue;
            if (seen_base[slot] < 0) {
                seen_base[slot] = base;
                seen_n[slot] = n;
                continue;
            }
            const int64_t period = base - seen_base[slot];
            const int64_t cycles = (y_abs - base) / period - 1;
            if (cycles > 0) {
                base += cycles * period;
                n += cycles * (n - seen_n[slot]);
            }
            skipped = true;
        }
    }

    Grid grid_ = Grid::copy;
    int64_t block_;
    int64_t step_q20_;
    int64_t per_block_ = 0;
    int32_t factor_ = 1;
    int32_t phase_q10_[ZU_PHASE_TABLE_SIZE] = {};
    int64_t half_ = 0;
};

}  // namespace

StreamCount count_stream(const StreamShape &s, int64_t inFrames) {
    StreamCount count{ratio_q20(s.outRate, s.rate), 0, 0};
    if (s.rate <= 0 || s.outRate <= 0 || s.block <= 0) return count;
    if (is_high_fidelity(s.quality)) {
        // Exact timing always: the converter's own delay in whole output frames, and
        // round(n outRate / rate) outputs for n frames (ties up).
        const int64_t rate = s.rate, out = s.outRate;
        count.outPerIn_q20 = narrow32(ceil_div(out << 20, rate));
        count.lead = s.hifiLead;
        count.frames = inFrames <= 0 ? 0 : floor_div(2 * inFrames * out + rate, 2 * rate);
        return count;
    }
    const int64_t delay_q20 = s.ahead_q20 + converter_delay_q20(s);
    if (s.continuous == 1) {
        // Output j lies at j * rate / outRate behind the delay: the lead is the whole number
        // of outputs nearest to the delay, and n frames are covered by round(n outRate /
        // rate) outputs (ties up, like the lead).
        const int64_t rate = s.rate, out = s.outRate;
        count.lead = floor_div(delay_q20 * out + rate * (kFrameQ20 / 2), rate * kFrameQ20);
        count.frames = inFrames <= 0 ? 0 : floor_div(2 * inFrames * out + rate, 2 * rate);
        // The room check reads the exact ratio rounded up (configuration keeps the Q20 ratio
        // where that would not fit).
        const int64_t exact_q20 = ((out << 20) + rate - 1) / rate;
        if (exact_q20 <= INT32_MAX) count.outPerIn_q20 = wrap32(exact_q20);
        return count;
    }
    const BlockGrid grid(s);
    const int64_t half_spacing_q20 = grid.half_spacing_q20();
    count.lead = grid.below(delay_q20 - half_spacing_q20);
    if (inFrames > 0) {
        const int64_t covered = grid.below(inFrames * kFrameQ20 + delay_q20 - half_spacing_q20);
        count.frames = covered > count.lead ? covered - count.lead : 0;
    }
    return count;
}

}  // namespace zu
