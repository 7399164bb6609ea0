// The mixing matrix's ownership: releasing it (shared by its set-up and by the instance's
// destruction) and telling whether it fits the channel counts in force.
#include "mem/mem.h"
#include "mix/mix.h"

namespace zu {

void release_mix_matrix(ResampleInstance *inst) {
    if (inst->mixMatrix == nullptr) {
        return;
    }
    for (int32_t r = 0; r < inst->mixRows; ++r) {
        release(inst->memOp, inst->mixMatrix[r]);
    }
    zuauFree(inst->memOp, inst->mixMatrix);
    inst->mixMatrix = nullptr;
    inst->mixRows = 0;
    inst->mixCols = 0;
}

bool mix_matrix_ready(const ResampleInstance *inst) {
    if (inst == nullptr || inst->mixMatrix == nullptr || inst->outChannels < 1 ||
        inst->inChannels < 1 || inst->mixRows < inst->outChannels ||
        inst->mixCols < inst->inChannels) {
        return false;
    }
    for (int32_t r = 0; r < inst->outChannels; ++r) {
        if (inst->mixMatrix[r] == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace zu
