// Channel mixing: what the other subsystems may call besides the exported functions.
#pragma once

#include "zuResample/zuResample.h"

namespace zu {

// Releases the instance's mixing matrix (each allocated row, then the row array) and
// leaves it empty: mixMatrix null, mixRows 0.
void release_mix_matrix(ResampleInstance *inst);

}  // namespace zu
