// The figures of the high-fidelity targets for one converter and one pair, 16-bit stereo
// in and out with the same signal in both channels (channel 0 analysed), -3 dBFS tones.
#pragma once

#include "common/engine.h"
#include "fft_analysis.h"

namespace zuhifi {

struct Quality {
    bool ok = false;
    double thdn_db = 0;       // worst THD+N of 997 Hz, 0.45 and 0.9 of the lower Nyquist
    double thdn_1k_db = 0;    // the 997 Hz figure alone
    double alias_db = -400;   // worst alias (down) or image (up) of 1.05 .. 4 x lower Nyquist,
                              //   dB re the tone, each measured on its own lobe
    double pb_min_db = 0;     // pass band: tones 0.05 .. 0.9 of the lower Nyquist, dB re input
    double pb_max_db = 0;
};

// The spectrum's bins must be fine beside the lower Nyquist: see spectrum_size().
Quality measure(const zubench::EngineSpec &engine, int in_rate, int out_rate,
                const zuquality::Spectrum &spectrum);

// A power of two of at least 16384 points, with bins at most 1/200 of the lower Nyquist.
inline std::size_t spectrum_size(int in_rate, int out_rate) {
    std::size_t n = 16384;
    while (static_cast<double>(out_rate) / static_cast<double>(n) >
           0.5 * (in_rate < out_rate ? in_rate : out_rate) / 200.0) {
        n *= 2;
    }
    return n;
}

}  // namespace zuhifi
