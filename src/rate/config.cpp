// Configuration of the rate converter from the instance's rates, quality and channels.
#include "fixed_point.h"
#include "rate/plan.h"
#include "rate/rate.h"

namespace {

constexpr int32_t kClasses = 4;

// Ratio of two rates in Q20, from the rates in hundreds of hertz (1920 << 20 fits 32 bits).
int32_t ratio_q20(int32_t num_hz, int32_t den_hz) {
    const int32_t den = den_hz / 100;
    if (den == 0) {
        return 0;
    }
    return zu::wrap32((int64_t{num_hz / 100} << 20) / den);
}

// Class of a ratio below 1 (Q20), in quarters: up to 1/4, 1/2, 3/4, and above.
int32_t ratio_class(int32_t v_q20) {
    if (v_q20 <= 0x40000) return 0;
    if (v_q20 <= 0x80000) return 1;
    if (v_q20 <= 0xC0000) return 2;
    return 3;
}

int32_t count_selected(uint32_t mask) {
    int32_t count = 0;
    for (uint32_t bits = mask & 0xFFFFu; bits != 0; bits &= bits - 1) {
        ++count;
    }
    return count;
}

// Mixing mode and the converter's channel count. A selection of 1 to 8 channels picks
// them; a mask that selects none or more than the converter keeps state for counts as no
// selection, and a selection of more channels than the input has falls back to mixing.
int32_t set_up_channels(ResampleInstance *inst) {
    if (inst->selectMask != ZU_NO_SELECTION) {
        const int32_t count = count_selected(inst->selectMask);
        if (count == 0 || count > ZU_MAX_CHANNELS) {
            inst->selectMask = ZU_NO_SELECTION;
        } else {
            inst->outChannels = count;
            inst->mixMode = ZU_MIX_SELECT;
            if (inst->inChannels < count) {
                inst->selectMask = ZU_NO_SELECTION;
                inst->mixMode = ZU_MIX_MATRIX;
                InitChanDnUpMix(inst);
            }
            return inst->outChannels;
        }
    }
    if (inst->inChannels == inst->outChannels) {
        inst->mixMode = ZU_MIX_NONE;
    } else {
        inst->mixMode = ZU_MIX_MATRIX;
        InitChanDnUpMix(inst);  // a failed matrix is the conversion path's to detect
    }
    return inst->outChannels;
}

// Up-sampling: whole-number factors up to the phase table's size get one Q10 phase per
// output of an input frame, the fraction of i x inPerOut rounded to Q10. Larger factors
// (only reachable without the pre-up-sampling ladder) stay fractional.
void set_up_rate_increase(ResampleInstance *inst) {
    inst->rateMode = ZU_RATE_FRACTIONAL;
    if (zu::rate::interpolates_linearly(inst->quality)) {
        inst->interpolate = &LinerInterpolation;
    }
    const int32_t in = inst->inRate;
    if (in <= 0) {
        return;
    }
    const int32_t factor = inst->outRate / in;
    if (factor * in != inst->outRate || factor > ZU_PHASE_TABLE_SIZE) {
        return;
    }
    inst->upFactor = factor;
    for (int32_t i = 0; i < factor; ++i) {
        const int32_t pos_q20 = zu::add_wrap(512, i * inst->inPerOut);
        inst->phaseTable[i] = zu::floor_shift(pos_q20, 10) & 1023;
    }
    inst->rateMode = factor == 2 ? ZU_RATE_TWICE : ZU_RATE_WHOLE;
}

}  // namespace

namespace zu {

void restart_rate_stream(ResampleInstance *inst) {
    inst->phase = kRestartPhase_q10;
    inst->contChannels = 0;  // continuous timing starts its grid and tail again
    restart_hifi(inst);
}

}  // namespace zu

extern "C" {

const int32_t FilterLength[12] = {31, 15, 7, 7, 63, 31, 15, 7, 127, 63, 31, 15};

int32_t InitResample(ResampleInstance *inst) {
    inst->outPerIn = ratio_q20(inst->outRate, inst->inRate);
    inst->inPerOut = ratio_q20(inst->inRate, inst->outRate);

    int32_t v_q20 = 0;  // the cut-off: the ratio below 1, or 0 for equal rates
    if (inst->outRate > inst->inRate) {
        set_up_rate_increase(inst);
        v_q20 = inst->inPerOut;
    } else if (inst->outRate < inst->inRate) {
        inst->rateMode = ZU_RATE_DOWN;
        v_q20 = inst->outPerIn;
    } else {
        inst->rateMode = ZU_RATE_EQUAL;
    }

    const int32_t q = zu::rate::filter_quality(inst->quality);
    inst->filterLength = FilterLength[ratio_class(v_q20) + kClasses * q];
    FirFilter *filter = inst->filter;
    InitFilter(filter, inst->filterLength, v_q20);

    const int32_t channels = set_up_channels(inst);
    filter->histCount = channels * zu::fir_half(inst->filterLength);

    inst->filterPos = 0;
    inst->phase = zu::kRestartPhase_q10;
    for (int32_t &word : inst->history) {
        word = 0;
    }
    zu::rate::configure_plan(inst);  // the engine's own steps, then the plan kept for every block
    return RESAMPLE_OK;
}

}  // extern "C"
