// The plan of a configuration: which engine converts, through which stages, with which
// vector entries. Configuration (InitResample) fills it once from quality x rate mode x
// timing x the processor's instruction-set level and keeps it in the instance; every
// block then runs through it (convert_block, or RateCore for a host that calls it) without
// deciding anything again.
//
// An engine is a set of entries: it chooses its stages for a configuration, completes the
// configuration (tables from the instance's memory table), converts a block, gives back
// what it took, and states its delay and how many frames a block can give. The engines of
// the three qualities are the block-relative one and the continuous-timing one (each
// serves qualities 0, 1 and 2); a new quality's engine is one more row of kEngines in
// plan.cpp, with its files in a folder of its own beside fir/, interp/ and continuous/
// (rate/hifi/ for the high-fidelity quality), and needs nothing else of this header.
#pragma once

#include <cstdint>
#include <new>

#include "rate/rate.h"
#include "simd/cpu.h"
#include "zuResample/zuResample.h"

namespace zu::kernel {
struct InterpKernels;
struct FirKernels;
}  // namespace zu::kernel
namespace zu::cont {
struct ContinuousKernels;
}  // namespace zu::cont

namespace zu::rate {

// The qualities the engines here serve: 0 linear, 1 cubic, 2 cubic then the FIR smoothing.
constexpr int32_t kQualities = 3;
constexpr bool is_quality(int32_t quality) { return quality >= 0 && quality < kQualities; }
// Quality 0 interpolates linearly, the others with the cubic.
constexpr bool interpolates_linearly(int32_t quality) { return quality == 0; }
// Quality 2 smooths every up-sampled frame with the low-pass.
constexpr bool smooths_up_sampling(int32_t quality) { return quality == 2; }
// Qualities 3 and 4 (rate.h), "high" and "very high": the high-fidelity engine (rate/hifi/), exact
// timing whatever PARAM_CONTINUOUS_TIMING says, any rate from 1000 to 768000 Hz, no
// half-band ladder.
constexpr bool is_served_quality(int32_t quality) {
    return is_quality(quality) || is_high_fidelity(quality);
}
// Quality the FIR's length is looked up by: out-of-range values held to the nearest one.
constexpr int32_t filter_quality(int32_t quality) {
    return quality < 0 ? 0 : quality >= kQualities ? kQualities - 1 : quality;
}

// The vector entries of every module of the converter, at one instruction-set level.
struct Kernels {
    const kernel::InterpKernels *interp;
    const kernel::FirKernels *fir;
    const cont::ContinuousKernels *cont;
};
const Kernels &kernels_at(simd::Level level);

// A stage: an up-sampler or a down-sampler of one block (frames written, 0 for a refused
// call), or the smoothing step over the up-sampled frames in `buffer` (-1 when its scratch
// buffer cannot be had).
using Stage = int32_t (*)(ResampleInstance *inst, const Kernels &k, const int16_t *input,
                          int32_t frames, int32_t channels, int16_t *output);
using Smoother = int32_t (*)(ResampleInstance *inst, const Kernels &k, int32_t frames,
                             int32_t channels, int16_t *buffer);

// What the plan was made for: a block finds the plan only while these fields hold (the
// continuous ones only in continuous timing, whose tables they describe). A host that sets
// the record's fields by hand and calls RateCore gets a plan chosen for them.
struct PlanKey {
    int32_t quality, rateMode, timing, filterLength;
    int32_t contStepIn, contStepOut, contPhases, contTaps;
    const int32_t *contTable;
};

// A record made by hand for the up-samplers alone may have no FIR: length 0 then.
inline int32_t filter_length(const ResampleInstance *inst) {
    return inst->filter != nullptr ? inst->filter->length : 0;
}

inline PlanKey key_of(const ResampleInstance *inst) {
    return PlanKey{inst->quality,        inst->rateMode,    inst->continuousTiming,
                   filter_length(inst),  inst->contStepIn, inst->contStepOut,
                   inst->contPhases,     inst->contTaps,   inst->contTable};
}

inline bool key_holds(const PlanKey &key, const ResampleInstance *inst) {
    if (key.quality != inst->quality || key.rateMode != inst->rateMode ||
        key.timing != inst->continuousTiming || key.filterLength != filter_length(inst)) {
        return false;
    }
    return key.timing != 1 ||
           (key.contStepIn == inst->contStepIn && key.contStepOut == inst->contStepOut &&
            key.contPhases == inst->contPhases && key.contTaps == inst->contTaps &&
            key.contTable == inst->contTable);
}

struct Engine;

struct Plan {
    const Engine *engine;  // null: no plan
    // The whole block for a caller that found the plan stored (convert_block): the stage
    // itself where it runs alone, else the engine's process over the stored plan. What the
    // plan was chosen for is not checked again, only what the stage checks of each block.
    Stage run;
    Stage resample;        // the rate mode's up-sampler or down-sampler; null: no output
    Smoother smooth;       // after up-sampling, or null
    int32_t min_frames;    // shorter blocks give nothing
    bool ready;            // the configuration's tables are there
    const Kernels *kernels;
    PlanKey key;
};

struct Engine {
    // The stages and checks for the instance's quality and rate mode, without allocating.
    void (*choose)(const ResampleInstance *inst, Plan *plan);
    // Completes the configuration after the common steps of InitResample; false when a
    // table could not be had (the frame then fails and the next one configures again).
    bool (*configure)(ResampleInstance *inst);
    // Whether what configure made is there for the instance's fields as they are.
    bool (*ready)(const ResampleInstance *inst);
    // One block: frames written, 0 for a refused call, -1 without a usable set-up.
    int32_t (*process)(ResampleInstance *inst, const Plan &plan, const int16_t *input,
                       int32_t frames, int32_t channels, int16_t *output);
    // Gives back what configure took from the memory table; nothing when none is held.
    void (*release)(ResampleInstance *inst);
    // The delay of the stream through the engine's filters and interpolators, in Q20
    // frames of its input rate: where the first input frame's output instant lies.
    int64_t (*delay_q20)(const ResampleInstance *inst);
    // The most frames a block of `frames` input frames can give.
    int64_t (*max_frames)(const ResampleInstance *inst, int32_t frames);
};

// The block-relative engine (core.cpp); continuous timing's is cont::kEngine; the
// high-fidelity quality's kHifiEngine (hifi_plan.cpp).
extern const Engine kBlockEngine;
extern const Engine kHifiEngine;

// The engine of a quality and timing (PARAM_CONTINUOUS_TIMING 0 or 1); null for a quality
// no engine serves.
const Engine *engine_for(int32_t quality, int32_t timing);

// Chooses and configures the plan; InitResample's last step.
void configure_plan(ResampleInstance *inst);

// The plan configuration stored, while the fields it was made for still hold; else null.
inline const Plan *stored_plan(const ResampleInstance *inst) {
    if (inst->ratePlan[0] == nullptr) {  // the engine: none before the first configuration
        return nullptr;
    }
    const Plan *plan = std::launder(reinterpret_cast<const Plan *>(inst->ratePlan));
    return key_holds(plan->key, inst) ? plan : nullptr;
}

// A plan chosen from the instance's fields at the given level, without allocating (for
// instances whose fields were set by hand); engine null for an unserved quality.
Plan plan_for(const ResampleInstance *inst, simd::Level level);

// The delay both engines of the three qualities have: the interpolator's reference frame
// lies one frame back for the linear one (half a frame for the linear doubler), two for the
// cubic; the down-sampler's is the input frame itself and its filter is centred, as is the
// smoothing.
int64_t interpolator_delay_q20(const ResampleInstance *inst);

// A stage that gives nothing: a plan's run for a block it refuses.
int32_t no_output(ResampleInstance *, const Kernels &, const int16_t *, int32_t, int32_t,
                  int16_t *);

// ---- The stages, by module ---------------------------------------------------------------
// Block-relative interpolation (interp/): the exported RateUp* functions at a given level.
int32_t up_linear_fractional(ResampleInstance *, const Kernels &, const int16_t *, int32_t,
                             int32_t, int16_t *);
int32_t up_linear_whole(ResampleInstance *, const Kernels &, const int16_t *, int32_t,
                        int32_t, int16_t *);
int32_t up_linear_twice(ResampleInstance *, const Kernels &, const int16_t *, int32_t,
                        int32_t, int16_t *);
int32_t up_cubic_fractional(ResampleInstance *, const Kernels &, const int16_t *, int32_t,
                            int32_t, int16_t *);
int32_t up_cubic_whole(ResampleInstance *, const Kernels &, const int16_t *, int32_t,
                       int32_t, int16_t *);
// The FIR (fir/): the down-sampler and SmoothFilterProcess at a given level.
int32_t down_fir(ResampleInstance *, const Kernels &, const int16_t *, int32_t, int32_t,
                 int16_t *);
int32_t smooth_fir(ResampleInstance *, const Kernels &, int32_t, int32_t, int16_t *);

}  // namespace zu::rate
