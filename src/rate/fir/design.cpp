// Design of the windowed-sinc low-pass.
#include "fixed_point.h"
#include "rate/rate.h"

namespace {

constexpr int32_t kPiQ10 = 3217;       // pi in Q10, the divisor that turns sin x into sin x / x
constexpr int32_t kHammCentre = 63;    // the window's peak, 1.0
constexpr int32_t kWindowSpan = 128;   // the window table spans 128 / (L + 1) entries a tap

// sin(pi idx / 1024) in Q30 for idx = 0 .. 2047, a whole turn from the half-period table.
int32_t sine_q30(uint32_t idx) {
    return idx < zu::kSinTabSize ? SinTab[idx] : -SinTab[idx - zu::kSinTabSize];
}

}  // namespace

extern "C" {

// Tap k of the ideal low-pass with cut-off f (Q20, 1.0 = Nyquist) is
// sin(pi k f / 2^20) / (pi k), in Q20: the Q30 sine divided by k x pi_q10. The angle runs
// as a Q20 phase k f modulo 2^32 whose bits 10 .. 20 index a whole turn of the sine.
// Each tap then takes its window weight (Q30): w x c (Q30 x Q20) rounded back by 2^20
// gives the Q30 coefficient, so the centre f (Q20) ends as f x 2^10.
int32_t InitFilter(FirFilter *filter, int32_t length, int32_t cutoff_q20) {
    // Lengths beyond the coefficient buffer (or negative) are held to what it can take.
    const int32_t taps = length < 0 ? 0 : length > zu::kFirMaxLength ? zu::kFirMaxLength : length;
    const int32_t half = zu::fir_half(taps);
    const int32_t stride = kWindowSpan / (taps + 1);
    int32_t *centre = filter->coeffs + half;
    filter->length = taps;

    centre[0] = zu::wrap32(zu::round_shift(zu::mul64(HammTab[kHammCentre], cutoff_q20), 20));
    uint32_t phase_q20 = 0;
    for (int32_t k = 1; k <= half; ++k) {
        phase_q20 += static_cast<uint32_t>(cutoff_q20);
        const int32_t sinc_q20 = sine_q30((phase_q20 >> 10) & 2047u) / (k * kPiQ10);
        const int32_t w_q30 = HammTab[kHammCentre + k * stride];
        const int32_t c_q30 = zu::wrap32(zu::round_shift(zu::mul64(w_q30, sinc_q20), 20));
        centre[k] = c_q30;
        centre[-k] = c_q30;
    }
    return 0;
}

}  // extern "C"
