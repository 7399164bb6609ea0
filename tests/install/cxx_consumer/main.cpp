// Built against the installed package with find_package, as C++17: one second of 44.1 kHz
// stereo through the wrapper gives one second at 48 kHz.
#include <cstdio>
#include <vector>

#include <zuResample/Resampler.hpp>

int main() {
    zu::ResamplerConfig config;  // 44100 -> 48000 Hz stereo
    zu::Resampler rs(config);
    const std::vector<int16_t> in(2 * 44100, 1000);
    std::vector<int16_t> out;
    rs.convert(in.data(), in.size(), out);
    rs.finish(out);
    std::printf("%zu frames\n", out.size() / 2);
    return out.size() == 2 * 48000 ? 0 : 1;
}
