// Evaluation of the low-pass at one frame of an interleaved block (see fir/kernel.h).
#include "rate/fir/kernel.h"

extern "C" int32_t FilterProcess(const FirFilter *filter, const int16_t *input,
                                 int32_t position, int32_t channel, int32_t channels) {
    return zu::fir::value(filter, input, position, channel, channels);
}
