// Releasing the mixing matrix, shared by its set-up and by the instance's destruction.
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
}

}  // namespace zu
