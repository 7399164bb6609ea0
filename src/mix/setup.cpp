// Setting up the instance's mixing matrix: one zero-filled row of Q23 gains per output
// channel, one gain per input channel, filled by the projection of the default layouts.
#include <cstdint>

#include "mem/mem.h"
#include "mix/mix.h"

namespace {

// Whether count elements of T fit one request of the memory table (sizes are 32-bit); a
// count that does not is reported as a failed allocation without asking the table.
template <typename T>
bool request_fits(int32_t count) {
    return static_cast<uint64_t>(count) * sizeof(T) <= UINT32_MAX;
}

}  // namespace

extern "C" {

uint32_t InitChanDnUpMix(ResampleInstance *inst) {
    if (inst == nullptr) {
        return RESAMPLE_ERR_INVALID_ARG;
    }
    zu::release_mix_matrix(inst);

    const int32_t rows = inst->outChannels > 0 ? inst->outChannels : 0;
    const int32_t cols = inst->inChannels > 0 ? inst->inChannels : 0;
    if (!request_fits<int32_t *>(rows) || !request_fits<int32_t>(cols)) {
        return RESAMPLE_ERR_OUT_OF_MEMORY;
    }
    inst->mixMatrix = zu::calloc_array<int32_t *>(inst->memOp, static_cast<uint32_t>(rows));
    if (inst->mixMatrix == nullptr) {
        return RESAMPLE_ERR_OUT_OF_MEMORY;
    }
    // From here the array is owned: rows allocated before a failure stay in it and go back
    // with the next set-up or with the instance.
    inst->mixRows = rows;
    inst->mixCols = cols;
    for (int32_t r = 0; r < rows; ++r) {
        inst->mixMatrix[r] = zu::calloc_array<int32_t>(inst->memOp, static_cast<uint32_t>(cols));
        if (inst->mixMatrix[r] == nullptr) {
            return RESAMPLE_ERR_OUT_OF_MEMORY;
        }
    }

    inst->inMask = DefaultChannelMask(inst->inChannels);
    inst->outMask = DefaultChannelMask(inst->outChannels);
    if (inst->mixMode == ZU_MIX_NONE) {
        return RESAMPLE_OK;
    }
    // A rejected pair of layouts leaves the rows all 0: the mix is silent.
    const uint32_t projected = InitChDnMixThroughProjections(
        inst->inChannels, inst->inMask, inst->outChannels, inst->outMask, inst->mixMatrix);
    return projected == RESAMPLE_OK ? RESAMPLE_OK : 1u;
}

}  // extern "C"
