// The C API alone on one whole signal, as a C host would convert it: the baseline of the
// Python package's per-call overhead (python/bench/bench.py runs it).
//   zu_py_native_oneshot RAW_INT16 IN_RATE OUT_RATE CHANNELS QUALITY REPEATS
// RAW_INT16: interleaved native int16 samples. Prints the best seconds of one conversion
// (Init and parameters, every frame, the drain, Uninit) and the output frames.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zuResample/zuResample.h"

int main(int argc, char **argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s RAW_INT16 IN_RATE OUT_RATE CHANNELS QUALITY REPEATS\n", argv[0]);
        return 2;
    }
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    std::vector<int16_t> in;
    int16_t piece[4096];
    for (std::size_t n; (n = std::fread(piece, sizeof piece[0], 4096, f)) > 0;) in.insert(in.end(), piece, piece + n);
    std::fclose(f);
    const int32_t in_rate = std::atoi(argv[2]), out_rate = std::atoi(argv[3]), channels = std::atoi(argv[4]);
    const int32_t quality = std::atoi(argv[5]);
    const int repeats = std::atoi(argv[6]);
    const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
    std::vector<int16_t> out(static_cast<std::size_t>((static_cast<double>(frames) * out_rate / in_rate + 4096) * channels));

    double best = 1e30;
    std::size_t written = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        ResampleInstance *h = nullptr;
        if (zuResampleInit(&h, 0, nullptr) != RESAMPLE_OK) return 1;
        const int32_t params[][2] = {{PARAM_IN_CHANNELS, channels},  {PARAM_OUT_CHANNELS, channels},
                                     {PARAM_IN_SAMPLE_RATE, in_rate}, {PARAM_OUT_SAMPLE_RATE, out_rate},
                                     {PARAM_IN_SAMPLE_BYTES, 2},      {PARAM_QUALITY, quality},
                                     {PARAM_CONTINUOUS_TIMING, 1},    {ZU_PARAM_TRIM_DELAY, 1}};
        for (const auto &p : params) {
            if (zuResampleSetParam(h, p[0], &p[1]) != RESAMPLE_OK) return 1;
        }
        CodecBuffer input{reinterpret_cast<uint8_t *>(in.data()), static_cast<uint32_t>(in.size() * 2)};
        zuResampleSetInputData(h, &input);
        written = 0;
        for (bool draining = false;;) {
            CodecBuffer o{reinterpret_cast<uint8_t *>(out.data() + written),
                          static_cast<uint32_t>((out.size() - written) * 2)};
            const uint32_t rc = draining ? zuResampleDrain(h, &o, nullptr) : zuResampleGetOutputData(h, &o, nullptr);
            if (rc == RESAMPLE_ERR_NEED_MORE_INPUT && !draining) {
                draining = true;
                continue;
            }
            if (rc != RESAMPLE_OK) return 1;
            if (draining && o.length == 0) break;
            written += o.length / 2;
        }
        zuResampleUninit(h);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    std::printf("%.6f %zu\n", best, written / static_cast<std::size_t>(channels));
    return 0;
}
