// Creating and destroying an instance. Every block comes from the memory table chosen at
// creation and goes back to it in a fixed order.
#include "api/api.h"
#include "mem/mem.h"
#include "mix/mix.h"
#include "rate/rate.h"

namespace {

constexpr uint32_t kDefaultTableTag = 0x0AAA0000;
constexpr int32_t kHalfbandStages = 3;

MemOperator *choose_table(const InitUserData *user) {
    if (user != nullptr && (user->memFlag & 0xF) == 0 && user->memOperator != nullptr) {
        return user->memOperator;
    }
    cmnMemFillPointer(kDefaultTableTag);
    return &g_memOP;
}

// Releases everything the instance holds, in a fixed order that a host's Free sees (the
// tests in api_test.cpp hold it): half-band states (channel 0 to 7,
// stage 0 to 2, as Init made them), work, the FIR (coefficients, history, record), the
// smoothing buffer, the continuous down-sampler's table (when continuous timing made one),
// the mixing matrix (rows, then the row array) and the record itself. While Init is still building the FIR, its two buffers are not yet
// in a record: firCoeffs and firHist name them then.
void destroy(ResampleInstance *inst, int32_t *firCoeffs, int16_t *firHist) {
    MemOperator *table = inst->memOp;
    for (int32_t ch = 0; ch < ZU_MAX_CHANNELS; ++ch) {
        for (int32_t st = 0; st < kHalfbandStages; ++st) {
            zu::release(table, inst->halfband[st][ch]);
        }
    }
    zu::release(table, inst->work);
    if (inst->filter != nullptr) {
        firCoeffs = inst->filter->coeffs;
        firHist = inst->filter->histBuf;
    }
    zu::release(table, firCoeffs);
    zu::release(table, firHist);
    zu::release(table, inst->filter);
    zu::release(table, inst->smoothBuf);
    zu::release(table, inst->contTable);  // continuous timing's table and tail, one block
    zu::release_hifi(inst);               // quality 3's converter, when one is held
    zu::release_mix_matrix(inst);
    zuauFree(table, inst);
}

void set_defaults(ResampleInstance *inst) {
    inst->inRate = 48000;
    inst->outRate = 8000;
    inst->outChannels = 2;
    inst->outPerIn = 174762;   // 8000 / 48000 in Q20
    inst->inPerOut = 0x600000; // 6.0 in Q20
    inst->inChannels = 1;
    inst->selectMask = ZU_NO_SELECTION;
    inst->quality = 1;
    inst->smoothCap = 0;
    inst->frameLength = zu::kFrameLengthMono;
}

}  // namespace

extern "C" {

uint32_t zuResampleInit(ResampleInstance **handle, uint32_t, const InitUserData *user) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    MemOperator *table = choose_table(user);
    auto *inst = zu::calloc_array<ResampleInstance>(table, 1);
    if (inst == nullptr) {
        return RESAMPLE_ERR_OUT_OF_MEMORY;
    }
    inst->memOp = table;

    bool ok = true;
    for (int32_t ch = 0; ch < ZU_MAX_CHANNELS && ok; ++ch) {
        for (int32_t st = 0; st < kHalfbandStages && ok; ++st) {
            inst->halfband[st][ch] = zu::calloc_array<HalfbandState>(table, 1);
            ok = inst->halfband[st][ch] != nullptr;
        }
    }
    int32_t *coeffs = nullptr;
    int16_t *hist = nullptr;
    if (ok) {
        inst->work = static_cast<int32_t *>(zuauCalloc(table, ZU_WORK_BYTES));
        ok = inst->work != nullptr;
    }
    if (ok) {
        coeffs = zu::calloc_array<int32_t>(table, ZU_FIR_MAX_TAPS);
        ok = coeffs != nullptr;
    }
    if (ok) {
        hist = zu::calloc_array<int16_t>(table, ZU_FIR_HIST_SAMPLES);
        ok = hist != nullptr;
    }
    if (ok) {
        auto *filter = zu::calloc_array<FirFilter>(table, 1);
        ok = filter != nullptr;
        if (ok) {
            filter->coeffs = coeffs;
            filter->histBuf = hist;
            filter->histCount = 0;
            inst->filter = filter;
        }
    }
    if (!ok) {
        destroy(inst, coeffs, hist);
        return RESAMPLE_ERR_OUT_OF_MEMORY;
    }
    set_defaults(inst);
    *handle = inst;
    return RESAMPLE_OK;
}

uint32_t zuResampleUninit(ResampleInstance *handle) {
    if (handle == nullptr) {
        return RESAMPLE_ERR_NO_INSTANCE;
    }
    destroy(handle, nullptr, nullptr);
    return RESAMPLE_OK;
}

}  // extern "C"
