// Quality figures of one converter for one rate pair, measured on 16-bit stereo with the
// same signal in both channels (channel 0 is analysed), past the start-up transient.
#pragma once

#include <string>
#include <vector>

#include "common/engine.h"
#include "fft_analysis.h"

namespace zuquality {

// Output samples analysed and skipped at the start of every measurement.
constexpr std::size_t kAnalysed = 32768;
constexpr std::size_t kSkipped = 8192;

struct Figures {
    bool ok = false;
    double thdn_db = 0;      // THD+N of a 997 Hz sine at -3 dBFS, dB re the tone
    double pb_min_db = 0;    // lowest and highest level of the pass-band tones (at
    double pb_max_db = 0;    //   0.05 .. 0.45 of the lower Nyquist), dB re the input
    double rejection_db = 0; // worst alias (down) or image (up) rejection, dB
};

Figures measure(const zubench::EngineSpec &engine, int in_rate, int out_rate,
                const Spectrum &spectrum);

struct ResponsePoint {
    double freq_hz;
    double level_db;  // the tone at the output, dB re the input (NaN above out Nyquist)
    double spur_db;   // everything else at the output, dB re the input tone
};
std::vector<ResponsePoint> response(const zubench::EngineSpec &engine, int in_rate,
                                    int out_rate, const Spectrum &spectrum, int points);

// Channel 0 of a log sweep from 20 Hz to just below the input Nyquist (-6 dBFS, the
// given seconds), converted; empty on failure.
std::vector<int16_t> sweep(const zubench::EngineSpec &engine, int in_rate, int out_rate,
                           double seconds);

}  // namespace zuquality
