// The high-fidelity engine and a double-precision model of its filter behind the bench's
// Engine interface (16-bit interleaved in and out, the same channels in and out).
#pragma once

#include "common/engine.h"

namespace zuhifi {

// The engine itself, driven through its own entry points.
zubench::EngineSpec hifi_spec();
// The same filter in doubles at the exact instants, rounded once to 16 bits: the limit
// the integer engine is measured against.
zubench::EngineSpec model_spec();

}  // namespace zuhifi
