// The plain kernels, over a one-tap lane type, and the choice of kernels.
#include <cstddef>

#include "fixed_point.h"
#include "rate/hifi/coefficients.h"
#include "rate/hifi/hifi.h"
#include "rate/hifi/kernel.h"
#include "rate/hifi/sum128.h"
#include "simd/cpu.h"

namespace zu::hifi::plain {

struct LanesType {
    static constexpr int32_t kWidth = 1;
    using Vec = int32_t;
    using Acc = int32_t;
    static Vec load(const int16_t *p) { return *p; }
    static void settle(Acc &) {}
    static Acc zero() { return 0; }
    static Acc madd(Acc acc, Vec x, Vec c) { return acc + x * c; }
    static int64_t total(Acc h, Acc l, int lo_bits) { return int64_t{h} * (int64_t{1} << lo_bits) + l; }
    struct Sums4 {
        int64_t v[4];
    };
    static Sums4 sums4(const Acc *h, const Acc *l, int lo_bits) {
        return {{total(h[0], l[0], lo_bits), total(h[1], l[1], lo_bits), total(h[2], l[2], lo_bits),
                 total(h[3], l[3], lo_bits)}};
    }
    static Sums4 add4(Sums4 a, Sums4 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
    static void store4(Sums4 s, int64_t *t) {
        for (int i = 0; i < 4; ++i) t[i] = s.v[i];
    }
    static void round4(Sums4 s, int round_bits, int16_t *out) {
        for (int i = 0; i < 4; ++i) out[i] = zu::hifi::output16(s.v[i], round_bits);
    }
    using Wide = int64_t;
    static Wide wide_zero() { return 0; }
    static Wide widen_add(Wide w, Acc a) { return w + a; }
    static int64_t wide_total(Wide h, Wide l, int lo_bits) { return h * (int64_t{1} << lo_bits) + l; }
    static constexpr int32_t kWholeWidth = 1;
    using Whole = int64_t;
    using WholeAcc = int64_t;
    static Whole whole(const int32_t *c) { return *c; }
    static WholeAcc whole_zero() { return 0; }
    static WholeAcc whole_madd(WholeAcc a, const int32_t *x, Whole c) { return a + *x * c; }
    static int64_t whole_total(WholeAcc a) { return a; }
};
#include "rate/hifi/kernel_lanes.inc"
#include "rate/hifi/kernel_whole_lanes.inc"

}  // namespace zu::hifi::plain

namespace zu::hifi {

void run_plain(const Run &run) { plain::run_with(run); }

namespace {

// Whether every row's halves sum below 2^16 in magnitude over each chunk of `chunk` taps.
bool rows_sum_within(const int16_t *rows, int32_t count, int32_t stride, int32_t chunk) {
    for (int32_t r = 0; r < count; ++r) {
        const int16_t *hi = rows + std::ptrdiff_t{2} * stride * r, *lo = hi + stride;
        for (int32_t start = 0; start < stride; start += chunk) {
            const int32_t end = stride - start < chunk ? stride : start + chunk;
            int32_t hi_sum = 0, lo_sum = 0;
            for (int32_t k = start; k < end; ++k) {
                hi_sum += hi[k] < 0 ? -hi[k] : hi[k];
                lo_sum += lo[k] < 0 ? -lo[k] : lo[k];
            }
            if (hi_sum >= (int32_t{1} << 16) || lo_sum >= (int32_t{1} << 16)) return false;
        }
    }
    return true;
}

}  // namespace

int32_t longest_chunk(const int16_t *rows, int32_t count, int32_t stride, int32_t designed) {
    // The whole row, then halves, thirds.. of it: the first that fits, while longer than
    // the designed chunk. A failing try mostly shows in its first rows.
    for (int32_t parts = 1;; ++parts) {
        const int32_t part = (stride + parts - 1) / parts;
        const int32_t chunk = parts == 1 ? stride : (part + kMinChunkTaps - 1) / kMinChunkTaps * kMinChunkTaps;
        if (chunk <= designed) return designed;
        if (rows_sum_within(rows, count, stride, chunk)) return chunk;
    }
}
void run_whole(const Run &run) { plain::run_whole_with(run); }

namespace {

// The kernels of one instruction-set level: for 16-bit histories, for wider ones over split
// coefficients, and for wider ones whose sums fit int64 over whole coefficients.
struct Kernels {
    RunKernel narrow, wide, whole;
};

constexpr Kernels kPlain{run_plain, run_wide, run_whole};
// The widest kernels at or below each instruction-set level.
#if ZU_SIMD_X86
static_assert(simd::kAvx512Level == 5 && simd::kLevels == 6);
constexpr Kernels kByLevel[simd::kLevels] = {kPlain,
                                             kPlain,
                                             kPlain,
                                             Kernels{run_sse41, run_wide_sse41, run_whole_sse41},
                                             Kernels{run_avx2, run_wide_avx2, run_whole_avx2},
                                             Kernels{run_avx512, run_wide_avx512, run_whole_avx512}};
#elif ZU_SIMD_NEON
constexpr Kernels kByLevel[simd::kLevels] = {kPlain, Kernels{run_neon, run_wide_neon, run_whole_neon}};
#else
constexpr Kernels kByLevel[simd::kLevels] = {kPlain};
#endif

}  // namespace

RunKernel select_kernel() { return kByLevel[simd::level()].narrow; }
RunKernel select_wide_kernel() { return kByLevel[simd::level()].wide; }
RunKernel select_whole_kernel() { return kByLevel[simd::level()].whole; }

}  // namespace zu::hifi
