// The up-samplers' grid: the cycle of O outputs built at configuration, and the cursor
// that walks it from the carried position.
#include "rate/continuous/continuous.h"

namespace zu::cont {
namespace {

// The inverse of a modulo m (gcd(a, m) = 1), by the extended Euclidean algorithm.
int64_t inverse_mod(int64_t a, int64_t m) {
    int64_t r0 = m, r1 = a % m, s0 = 0, s1 = 1;
    while (r1 != 0) {
        const int64_t q = r0 / r1;
        const int64_t r = r0 - q * r1;
        r0 = r1;
        r1 = r;
        const int64_t s = s0 - q * s1;
        s0 = s1;
        s1 = s;
    }
    return s0 < 0 ? s0 + m : s0;
}

}  // namespace

void fill_grid(int32_t *entry, int32_t step_in, int32_t step_out) {
    const int64_t I = step_in, O = step_out;
    for (int64_t j = 0; j < O + kGridSlack; ++j) {
        const int64_t frac = j * I % O;
        // round(1024 frac / O), ties up: floor((2048 frac + O) / 2O).
        const int64_t phase_q10 = (2048 * frac + O) / (2 * O);
        const int64_t step = (j + 1) * I / O - j * I / O;
        entry[j] = narrow32(phase_q10 + (step << kStepShift));
    }
}

GridCursor start_grid(const ResampleInstance *inst) {
    const int64_t I = inst->contStepIn, O = inst->contStepOut;
    const int64_t u0 = inst->contPos >= 0 && inst->contPos < O ? inst->contPos : 0;
    // Output j of the cycle has the fraction j I mod O.
    const int64_t cycle = u0 * inverse_mod(I, O) % O;
    return GridCursor{inst->contTable, narrow32(O), narrow32(cycle), 0};
}

void keep_grid(ResampleInstance *inst, const GridCursor &grid, int32_t frames) {
    const int64_t I = inst->contStepIn, O = inst->contStepOut;
    const int64_t frac = int64_t{grid.cycle} * I % O;
    inst->contPos = narrow32((int64_t{grid.index} - frames) * O + frac);
}

}  // namespace zu::cont
