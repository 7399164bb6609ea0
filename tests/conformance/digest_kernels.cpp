// The kernel part of the digest: the exported building blocks called directly, with the
// arguments the pipeline passes and with the ones it never passes (short blocks, odd
// channel counts, states and phases outside their usual ranges, a host's own
// interpolation), so that every specialised path is held to the plain one.
#include <cstring>
#include <vector>

#include "digests.h"
#include "support/test_support.h"
#include "zuResample/zuResample.h"

namespace zuconf {
namespace {

// Fills output buffers before a call, so samples a kernel leaves alone hash to a known value and a
// stray write changes the digest. Both bytes are equal, so byte order does not matter.
constexpr int16_t kPattern = 0x5A5A;

// A host's own two-point interpolation (any function will do; this one cannot overflow).
int32_t host_lerp(int32_t a, int32_t b, int32_t f) {
    // The sum is formed in 64 bits, so two large operands of the same sign cannot overflow before
    // the halving. f & 7 is 0 to 7 for a negative f as well.
    return static_cast<int32_t>((int64_t{a} + b) / 2 + (f & 7));
}

int32_t pick_sample(Rng &rng, bool wide) { return wide ? rng.any32() : rng.any16(); }

void interpolators(Group &g) {
    // Each part seeds its own generator, so its digest does not depend on the other parts. Within
    // a part, adding, dropping or reordering a draw shifts all later inputs and changes the
    // digest.
    Rng rng(1);
    for (int i = 0; i < 400000; ++i) {
        const bool wide = rng.chance(10);
        // Commas between declarators sequence the initialisers, so p0 to p3 are drawn in this
        // order on every compiler.
        const int32_t p0 = pick_sample(rng, wide), p1 = pick_sample(rng, wide),
                      p2 = pick_sample(rng, wide), p3 = pick_sample(rng, wide);
        const int32_t t = wide ? rng.any32() : static_cast<int32_t>(rng.range(0, 1024));
        g.hash.word(CubicInterpolation(p0, p1, p2, p3, t));
        // The two-point form gets the middle pair, p1 and p2, of the four points the cubic form
        // gets.
        g.hash.word(LinerInterpolation(p1, p2, t));
        ++g.cases;
    }
}

using zutest::Instance;

// Whether n samples all hold the pattern, compared eight bytes at a time: the buffers are
// large, and a sample at a time is most of the kernel part's cost under emulation.
bool untouched(const int16_t *p, std::size_t n) {
    constexpr uint64_t kWord = 0x5A5A5A5A5A5A5A5Aull;
    // Stops the build if kPattern changes and the low lane of kWord does not. The other three
    // lanes are not checked here.
    static_assert(static_cast<uint16_t>(kPattern) == (kWord & 0xFFFF));
    uint64_t diff = 0;
    std::size_t i = 0;
    // Four samples per step; with n = 10 this covers samples 0 to 7 and the loop below takes 8 and
    // 9. memcpy lets p + i have any alignment. Differences are gathered in diff with no early
    // exit.
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        diff |= w ^ kWord;
    }
    for (; i < n; ++i) diff |= static_cast<uint16_t>(p[i] ^ kPattern);
    return diff == 0;
}

// The samples a call reports, 64 more, and whether everything after is untouched.
void hash_written(Hash &hash, const std::vector<int16_t> &out, std::size_t reported) {
    // Clamped to the buffer: with 1000 samples and 980 reported, n is 1000 and the untouched check
    // covers nothing, which counts as untouched. The extra 64 samples put a small overrun into the
    // hash itself, while a farther one flips the single word below.
    const std::size_t n = reported + 64 < out.size() ? reported + 64 : out.size();
    hash.bytes(out.data(), n * sizeof(int16_t));
    hash.word(untouched(out.data() + n, out.size() - n));
}

// Hashes what one call hands to the next, so a path with the right output but a different carried
// state still changes the digest.
void hash_interp_state(const ResampleInstance *h, Hash &hash) {
    hash.bytes(h->history, sizeof h->history);
    hash.word(h->phase);
}

// The up-samplers on one instance whose fields are set by hand.
void up_samplers(Group &g) {
    Rng rng(2);
    Instance inst;
    ResampleInstance *h = inst.h;
    using Up = int32_t (*)(ResampleInstance *, const int16_t *, int32_t, int32_t, int16_t *);
    // The drawn kind indexes this table, so reordering it sends the same inputs to other kernels
    // and changes the digest.
    const Up kinds[] = {&RateUp2x, &RateUpLowMulti, &RateUpLow, &RateUpNormHighMulti,
                        &RateUpNormHigh};
    std::vector<int16_t> in, out;
    for (int i = 0; i < 6000; ++i) {
        const std::size_t kind = static_cast<std::size_t>(rng.range(0, 4));
        const auto channels = static_cast<int32_t>(rng.chance(5) ? rng.range(-1, 10) : rng.range(1, 8));
        const auto frames = static_cast<int32_t>(rng.chance(20) ? rng.range(-1, 6) : rng.range(1, 700));
        // A realistic step from a rate pair, or any from 1/16 of a frame to 2 frames.
        if (rng.chance(70)) {
            const int32_t a = kRates[rng.range(0, 13)], b = kRates[rng.range(0, 13)];
            const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
            // Input frames per output frame with 20 fraction bits. Rates 8000 and 48000 give (80
            // << 20) / 480 = 174762, about a sixth of a frame. As lo is at most hi, the step never
            // exceeds 1 << 20. The 64-bit shift matters once lo / 100 reaches 2048.
            h->inPerOut = static_cast<int32_t>((int64_t{lo / 100} << 20) / (hi / 100));
        } else {
            h->inPerOut = static_cast<int32_t>(rng.range(1 << 16, 1 << 21));
        }
        // Now and then a zero or negative step replaces the one just chosen.
        if (rng.chance(3)) h->inPerOut = static_cast<int32_t>(rng.range(-5, 0));
        h->phase = rng.chance(90) ? static_cast<int32_t>(rng.range(0, 1024)) : rng.any32();
        const bool wide_history = rng.chance(10);
        for (int32_t &w : h->history) w = pick_sample(rng, wide_history);
        h->upFactor = static_cast<int32_t>(rng.chance(95) ? rng.range(1, 16) : rng.range(-1, 18));
        const bool wide_table = rng.chance(10);
        for (int32_t &t : h->phaseTable) {
            t = wide_table ? rng.any32() : static_cast<int32_t>(rng.range(0, 1023));
        }
        const int64_t pick = rng.range(0, 9);
        // Of ten equally spaced values, six choose the library's two-point function, two a null
        // pointer and two the host's own function.
        h->interpolate = pick < 6 ? &LinerInterpolation : pick < 8 ? nullptr : &host_lerp;
        // Counts below 1 are sized as 1: a negative count converted to size_t would be enormous.
        // The call below still gets the raw counts.
        const std::size_t in_samples =
            static_cast<std::size_t>(frames > 0 ? frames : 1) * static_cast<std::size_t>(channels > 0 ? channels : 1);
        in.resize(in_samples);
        const bool loud = rng.chance(50);
        for (int16_t &s : in) s = loud ? rng.any16() : static_cast<int16_t>(rng.range(-300, 300));
        // Outputs: at most frames x 2^20 / step + 2 for the fractional kinds, 16 x frames
        // for the whole-number ones.
        const int64_t step = h->inPerOut > 0 ? h->inPerOut : 1 << 20;
        // Both bounds are added, so one size serves whichever kind was drawn. 700 frames at a step
        // of 1 << 16 give 11200 + 2 + 11200 = 22402 frames. A step of zero or less is replaced
        // above, which also avoids dividing by zero.
        const int64_t most = (int64_t{frames > 0 ? frames : 1} << 20) / step + 2 + 16 * int64_t{frames > 0 ? frames : 1};
        out.assign(static_cast<std::size_t>(most) * 8 + 64, kPattern);
        const int32_t n = kinds[kind](h, in.data(), frames, channels, out.data());
        g.hash.word(n);
        // A result of zero or less counts as no output, so all but the first 64 samples must still
        // hold the pattern.
        hash_written(g.hash, out, n > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(channels) : 0);
        hash_interp_state(h, g.hash);
        ++g.cases;
    }
}

// FilterProcess on hand-made filters: designed or random coefficients, every length in
// use and some that are not, histories of every admissible count.
void fir(Group &g) {
    Rng rng(3);
    std::vector<int32_t> coeffs(ZU_FIR_MAX_TAPS);
    std::vector<int16_t> hist(ZU_FIR_HIST_SAMPLES), block;
    const int32_t lengths[] = {0, 1, 3, 7, 15, 31, 63, 127};
    for (int i = 0; i < 3000; ++i) {
        FirFilter f{};
        // The filter only points at vectors owned by this function, which are reused for every
        // case.
        f.coeffs = coeffs.data();
        f.histBuf = hist.data();
        const int32_t length = lengths[rng.range(0, 7)];
        if (rng.chance(60)) {
            InitFilter(&f, length, static_cast<int32_t>(rng.range(0, 1 << 20)));
        } else {
            f.length = length;
            const bool wide = rng.chance(50);
            for (int32_t &c : coeffs) c = wide ? rng.any32() : static_cast<int32_t>(rng.range(-(1 << 30), 1 << 30));
        }
        const int32_t half = length / 2;
        const auto channels = static_cast<int32_t>(rng.range(1, 8));
        // At least half + 1 frames, so that the range of positions drawn below is never empty.
        const auto frames = static_cast<int32_t>(rng.range(half + 1, half + 400));
        block.resize(static_cast<std::size_t>(frames * channels));
        const bool loud = rng.chance(70);
        for (int16_t &s : block) s = loud ? rng.any16() : static_cast<int16_t>(rng.range(-50, 50));
        for (int16_t &s : hist) s = rng.any16();
        for (int k = 0; k < 40; ++k) {
            // The window runs from p - half to p + half, and this range keeps its last frame
            // inside the block. With length 7, half is 3 and p goes from -3 to frames - 4.
            const auto p = static_cast<int32_t>(rng.range(-half, frames - half - 1));
            // Samples the window needs from before the block. Length 7 at p = -3 reaches back 6
            // frames, so two channels need 12 samples. A smaller histCount would break the
            // precondition, so the count is drawn from need upwards.
            const int32_t need = p < half ? (half - p) * channels : 0;
            f.histCount = static_cast<int32_t>(rng.range(need, ZU_FIR_HIST_SAMPLES));
            const auto c = static_cast<int32_t>(rng.range(0, channels - 1));
            g.hash.word(FilterProcess(&f, block.data(), p, c, channels));
        }
        ++g.cases;
    }
}

void halfband(Group &g) {
    Rng rng(4);
    std::vector<int16_t> in, out;
    for (int i = 0; i < 3000; ++i) {
        HalfbandState s{};
        const bool wide = rng.chance(10);
        for (int32_t &w : s.w) w = wide ? rng.any32() : static_cast<int32_t>(rng.range(-(1 << 28), 1 << 28));
        const auto count = static_cast<int32_t>(rng.chance(10) ? rng.range(-3, 4) : rng.range(1, 2100));
        in.resize(static_cast<std::size_t>(count > 0 ? count : 1));
        const bool loud = rng.chance(50);
        for (int16_t &v : in) v = loud ? rng.any16() : static_cast<int16_t>(rng.range(-1000, 1000));
        // Room for doubling plus 32 samples of pattern; the whole buffer is hashed, so writes into
        // that tail show.
        out.assign(in.size() * 2 + 32, kPattern);
        if (rng.chance(50)) {
            // The narrowing loses nothing, as count is at most 2100.
            g.hash.word(zuUpsampleBy2(in.data(), static_cast<int16_t>(count), out.data(), &s));
        } else {
            const int16_t *end = zuDownsampleBy2(in.data(), count, out.data(), &s);
            // The returned pointer is hashed as an offset from the input, since an address would
            // differ between runs.
            g.hash.word(end - in.data());
        }
        g.hash.bytes(out.data(), out.size() * sizeof(int16_t));
        g.hash.bytes(s.w, sizeof s.w);
        ++g.cases;
    }
}

void mixer(Group &g) {
    Rng rng(5);
    Instance inst;
    ResampleInstance *h = inst.h;
    std::vector<int32_t> buf, src;
    for (int i = 0; i < 4000; ++i) {
        h->inChannels = static_cast<int32_t>(rng.range(1, 8));
        h->outChannels = static_cast<int32_t>(rng.range(1, 8));
        const int32_t widths[] = {2, 3, 4, 0, 5, 6};
        // Nine in ten cases take one of the first three widths; the rest take 0, 5 or 6.
        h->sampleBytes = widths[rng.chance(90) ? rng.range(0, 2) : rng.range(3, 5)];
        if (rng.chance(75)) {
            h->mixMode = 1;
            // Must follow the channel counts and mode set above, since the instance is its only
            // argument. The random coefficients below then replace its result in some cases.
            InitChanDnUpMix(h);
            if (rng.chance(40)) {
                const bool wide = rng.chance(30);
                for (int32_t r = 0; r < h->outChannels; ++r) {
                    for (int32_t c = 0; c < h->inChannels; ++c) {
                        h->mixMatrix[r][c] = wide ? rng.any32() : static_cast<int32_t>(rng.range(-(1 << 24), 1 << 24));
                    }
                }
            }
            if (rng.chance(5)) h->inChannels = static_cast<int32_t>(rng.range(1, 8));  // may not fit
        } else {
            // The range -3 to 3 includes mode 1, which then meets whatever matrix an earlier case
            // left behind.
            h->mixMode = rng.chance(90) ? -2 : static_cast<int32_t>(rng.range(-3, 3));
            h->selectMask = static_cast<uint32_t>(rng.any32());
        }
        const auto frames = static_cast<int32_t>(rng.chance(5) ? rng.range(-1, 2) : rng.range(1, 600));
        const std::size_t n = static_cast<std::size_t>(frames > 0 ? frames : 0);
        // Computed after the last change to inChannels. The larger count is used because the
        // in-place call below writes its output over its input.
        const std::size_t words = n * static_cast<std::size_t>(h->inChannels > h->outChannels ? h->inChannels : h->outChannels) + 16;
        src.resize(words);
        const int shift = h->sampleBytes >= 2 && h->sampleBytes <= 4 ? (h->sampleBytes - 2) * 8 : 0;
        const bool wide = rng.chance(15);
        for (int32_t &v : src) {
            // The shift is done unsigned because the sample may be negative: at width 3, -2
            // becomes -512.
            v = wide ? rng.any32() : static_cast<int32_t>(static_cast<uint32_t>(rng.any16()) << shift);
        }
        buf = src;
        std::vector<int16_t> out(words * 2, kPattern);
        int32_t r = 0;
        if (rng.chance(50)) {
            // In place: input and output share buf, so a path that writes ahead of its reads gives
            // a different result. The other branch keeps them apart. Hashing all of buf also
            // covers the input words left over.
            r = ChannelDownMixType(h, buf.data(), frames, reinterpret_cast<int16_t *>(buf.data()));
            g.hash.bytes(buf.data(), buf.size() * sizeof(int32_t));
        } else {
            r = ChannelDownMixType(h, src.data(), frames, out.data());
            g.hash.bytes(out.data(), out.size() * sizeof(int16_t));
        }
        g.hash.word(r);
        ++g.cases;
    }
    h->mixMode = 0;
}

void planes(Group &g) {
    Rng rng(6);
    Instance inst;
    ResampleInstance *h = inst.h;
    std::vector<int16_t> planes(ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES);
    const auto work_words = static_cast<std::size_t>(ZU_WORK_BYTES / 4);
    for (int i = 0; i < 1500; ++i) {
        const auto channels = static_cast<int32_t>(rng.range(1, 8));
        h->inChannels = rng.chance(70) ? channels : static_cast<int32_t>(rng.range(1, 8));
        h->sampleBytes = static_cast<int32_t>(rng.range(2, 4));
        h->mixMode = rng.chance(50) ? 0 : static_cast<int32_t>(rng.range(-2, 1));
        const int shift = (h->sampleBytes - 2) * 8;
        const auto frames = static_cast<int32_t>(rng.range(0, channels == 1 ? 2048 : 4096 / 1));
        // Caps the block at 3584 samples: 8 channels with 4096 frames drop to 448 frames.
        const int32_t limit = frames * channels > 3584 ? 3584 / channels : frames;
        // Adds up to channels - 1 samples of an incomplete frame. With 448 frames of 8 channels
        // and 5 extra, workCount is 3589, and the division in the call below yields 448 whole
        // frames again.
        h->workCount = limit * channels + static_cast<int32_t>(rng.range(0, channels - 1));
        const bool wide = rng.chance(10);
        for (std::size_t k = 0; k < work_words; ++k) {
            if (wide) {
                h->work[k] = rng.any32();
                continue;
            }
            // One random draw per statement: the order of draws is then the same on every
            // compiler.
            const auto high = static_cast<int32_t>(static_cast<uint32_t>(rng.any16()) << shift);
            // Fills the bits below the 16-bit sample: 0 to 255 at width 3, nothing at width 2. At
            // width 4 the largest sum is exactly INT32_MAX, so it cannot overflow.
            h->work[k] = high + static_cast<int32_t>(rng.range(0, (1 << shift) - 1));
        }
        std::fill(planes.begin(), planes.end(), kPattern);
        if (rng.chance(50)) {
            g.hash.word(zuSeparateChannels(h, planes.data(), channels, h->workCount / channels));
        } else {
            // When merging, the planes are the input, so random samples replace the pattern.
            for (int16_t &v : planes) v = rng.any16();
            const auto merge_frames = static_cast<int32_t>(rng.range(0, ZU_PLANE_SAMPLES));
            const int32_t f = merge_frames * channels > 32768 ? 32768 / channels : merge_frames;
            g.hash.word(zuMergeChannels(h, planes.data(), channels, f));
        }
        g.hash.bytes(planes.data(), planes.size() * sizeof(int16_t));
        g.hash.bytes(h->work, ZU_WORK_BYTES);
        // Both fields are hashed after the call, so any change a kernel makes to them counts.
        const int32_t words[] = {h->workCount, h->inChannels};
        g.hash.bytes(words, sizeof words);
        ++g.cases;
    }
    h->inChannels = 1;
    h->workCount = 0;
    h->mixMode = 0;
}

void samples(Group &g) {
    Rng rng(7);
    uint8_t bytes[8];
    for (int i = 0; i < 100000; ++i) {
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng.next() >> 32);
        // Offset plus width is at most 3 + 5 = 8, so a read of width bytes stays inside the array
        // while starting at varied alignments.
        const int64_t offset = rng.range(0, 3);
        const auto width = static_cast<int32_t>(rng.range(0, 5));
        g.hash.word(GetSample(bytes + offset, width));
        ++g.cases;
    }
}

// RateCore on configured instances: down-sampling and smoothing with carried and poked
// positions and histories.
void rate_core(Group &g) {
    Rng rng(8);
    Instance inst;
    ResampleInstance *h = inst.h;
    std::vector<int16_t> in, out;
    for (int i = 0; i < 1500; ++i) {
        h->inRate = kRates[rng.range(0, 13)];
        h->outRate = kRates[rng.range(0, 13)];
        h->quality = static_cast<int32_t>(rng.range(0, 2));
        const auto channels = static_cast<int32_t>(rng.range(1, 8));
        h->inChannels = channels;
        h->outChannels = channels;
        h->selectMask = 0xFFFF;
        // Comes after the rates, quality, channels and mask, because the instance is its only
        // argument. The one instance is set up again for every case.
        InitResample(h);
        // Four blocks run on one configuration, so each later block starts from the state the
        // previous one left, apart from the occasional poke below.
        for (int k = 0; k < 4; ++k) {
            if (rng.chance(10)) h->filterPos = static_cast<int32_t>(rng.range(-70, 70));
            if (rng.chance(10)) h->filter->histCount = static_cast<int32_t>(rng.range(0, 1100));
            const auto frames = static_cast<int32_t>(rng.chance(10) ? rng.range(0, 40) : rng.range(200, 2048));
            in.resize(static_cast<std::size_t>(frames > 0 ? frames : 1) * static_cast<std::size_t>(channels));
            const bool loud = rng.chance(50);
            for (int16_t &s : in) s = loud ? rng.any16() : static_cast<int16_t>(rng.range(-2000, 2000));
            // Allows 24 output frames per input frame, with 8 spare input frames so that an empty
            // block still has room.
            out.assign(static_cast<std::size_t>(frames + 8) * 24 * static_cast<std::size_t>(channels) + 64, kPattern);
            const int32_t n = RateCore(h, in.data(), frames, channels, out.data());
            g.hash.word(n);
            hash_written(g.hash, out, n > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(channels) : 0);
            hash_interp_state(h, g.hash);
            // Position, history count and smoothCap join the hash, so a path that drifts in its
            // bookkeeping shows even where this block's output agrees.
            const int32_t words[] = {h->filterPos, h->filter->histCount, h->smoothCap};
            g.hash.bytes(words, sizeof words);
            g.hash.bytes(h->filter->histBuf, ZU_FIR_HIST_SAMPLES * sizeof(int16_t));
        }
        ++g.cases;
    }
}

struct Part {
    const char *name;
    void (*run)(Group &);
};
// The index stored by add_kernel_groups refers to this order. Each name becomes part of a group
// name, such as kernels/fir.
constexpr Part kParts[] = {{"interpolators", &interpolators}, {"up-samplers", &up_samplers},
                           {"fir", &fir},                     {"halfband", &halfband},
                           {"mixer", &mixer},                 {"planes", &planes},
                           {"samples", &samples},             {"rate-core", &rate_core}};

// Prints one line for the whole part rather than one per case, and only when per_case is given.
void kernel_group(Group &g, std::size_t index, std::FILE *per_case) {
    kParts[index].run(g);
    if (per_case != nullptr) std::fprintf(per_case, "%s %s\n", g.name.c_str(), g.hash.hex().c_str());
}

}  // namespace

// All parts share kernel_group as their entry point; the stored index tells it which one to run.
void add_kernel_groups(std::vector<GroupSpec> &groups) {
    for (std::size_t i = 0; i < std::size(kParts); ++i) {
        groups.push_back({std::string("kernels/") + kParts[i].name, &kernel_group, i});
    }
}

}  // namespace zuconf
