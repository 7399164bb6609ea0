// The peers and plain loops the comparison runs beside our converter.
#pragma once

#include <string>
#include <vector>

#include "common/cases.h"
#include "common/engine.h"

namespace zubench {

// soxr recipes by name: "QQ", "LQ", "MQ", "HQ", "VHQ" (one thread; 16-bit in and out
// through soxr's int16 interface, wider through its int32 one). QQ, LQ and MQ keep soxr's
// default TPDF dither of 16-bit output; HQ and VHQ, beside qualities 3 and 4, round
// plainly as those do (soxr's dither costs it about a tenth of its time at 44.1 -> 48 kHz
// and adds 4.8 dB of noise).
EngineSpec soxr_spec(const std::string &recipe);
// libsamplerate converters by name: "zoh", "linear", "sinc-fastest", "sinc-best" (float inside,
// the conversion from and to the integer widths included).
EngineSpec src_spec(const std::string &kind);
// speexdsp at quality 0..10 (its 16-bit interface; its float one for wider samples).
EngineSpec speex_spec(int quality);
// A plain scalar four-point Catmull-Rom interpolator in float, 16-bit in and out (other
// widths fail).
EngineSpec catmull_rom_spec();
// Floors for the cases that do not change the rate: a memcpy of the input bytes, a plain
// narrowing loop, a plain float 5.1-to-stereo matrix.
EngineSpec memcpy_spec();
EngineSpec narrow_spec();
EngineSpec downmix_spec();

// What the comparison runs for a case: our qualities first, then the peers and floors; for
// a high-fidelity case qualities 3 and 4 (where built) and the peers' long filters.
std::vector<EngineSpec> engines_for(const Case &c);
// The like-for-like peers of the quality tables.
std::vector<EngineSpec> like_for_like_peers();

}  // namespace zubench
