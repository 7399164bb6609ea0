// Rate conversion engine: what the other subsystems may call besides the exported
// functions.
#pragma once

#include "zuResample/zuResample.h"
