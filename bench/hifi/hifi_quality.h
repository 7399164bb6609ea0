// The figures of the high-fidelity targets for one converter and one pair, stereo with the
// same signal in both channels (channel 0 analysed), -3 dBFS tones, at the sample widths
// of an Io (16-bit in and out unless asked).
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

// Bytes of an input and of an output sample: 2 (16-bit), 3 (24-bit) or 4 (32-bit); and
// whether to measure the pass band (a property of the filter that the widths do not
// change: without it pb_min_db and pb_max_db are NaN).
struct Io {
    int inBytes = 2;
    int outBytes = 2;
    bool passBand = true;
};

// The spectrum's bins must be fine beside the lower Nyquist: see spectrum_size().
Quality measure(const zubench::EngineSpec &engine, int in_rate, int out_rate,
                const zuquality::Spectrum &spectrum, const Io &io = {});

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
