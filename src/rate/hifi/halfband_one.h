// One lane of the half-band kernels (halfband_lanes.inc): the plain kernels' lane type, and
// every vector kernel's for the outputs past its last whole step.
#pragma once

#include <cstdint>

namespace zu::hifi {

struct HalfbandOneLane {
    static constexpr int32_t kWidth = 1;
    using Data = int64_t;
    using Acc = int64_t;
    static Data load_even(const int32_t *p) { return *p; }
    static Data load(const int32_t *p) { return *p; }
    static Data add(Data a, Data b) { return a + b; }
    static Acc zero() { return 0; }
    static Acc madd(Acc acc, Data x, int32_t c) { return acc + x * c; }
    struct Round {
        int32_t n;
        int64_t top;
    };
    static Round rounding(int32_t n, int32_t bits) { return {n, (int64_t{1} << (bits - 1)) - 1}; }
    static int32_t rounded(Acc v, const Round &r) {
        const int64_t y = (v + (int64_t{1} << (r.n - 1))) >> r.n;
        return static_cast<int32_t>(y > r.top ? r.top : y < -r.top - 1 ? -r.top - 1 : y);
    }
    static void store(Acc v, const Round &r, int32_t *out) { *out = rounded(v, r); }
    static void store_pairs(Acc a, Acc b, const Round &r, int32_t *out) {
        out[0] = rounded(a, r);
        out[1] = rounded(b, r);
    }
};

}  // namespace zu::hifi
