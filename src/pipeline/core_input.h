// The frame brought into the form the core takes (int16; mono as two equal channels, or
// mixed straight from its one channel), then the core: the mixer where the set-up mixes,
// the rate converter where the rates differ. Inline: the conversion path's own steps,
// compiled with it.
#pragma once

#include "fixed_point.h"
#include "mix/mix.h"
#include "pipeline/core_input_in_place.h"
#include "pipeline/input_plan.h"
#include "pipeline/pipeline.h"
#include "pipeline/simd/mono_mix.h"
#include "rate/rate.h"

namespace zu {

// Quality 3 converts samples wider than 16 bits at its own input precision where nothing is
// mixed but mono to mono (other mixing and selection give the mixer's 16-bit output, as at
// the other qualities).
inline bool takes_wide_samples(const ResampleInstance *inst) {
    return is_high_fidelity(inst->quality) && inst->rateMode != ZU_RATE_EQUAL && hifi_takes_width(inst);
}

// Quality 3 writes its result in the output's format itself (format::write_converted) where
// it takes wide samples or carries its result wider than 16 bits; the core's other paths
// write 16-bit samples, which the frame's end widens.
inline bool core_writes_format(const ResampleInstance *inst) {
    return takes_wide_samples(inst) ||
           (is_high_fidelity(inst->quality) && inst->rateMode != ZU_RATE_EQUAL &&
            hifi_output_bits(inst) > 16);
}

namespace core_input {

// The largest frame's samples, at the start of work; quality 3's output scratch follows.
constexpr int32_t kFrameSamples = ZU_MAX_CHANNELS * 512;
constexpr int32_t kScratch = ZU_WORK_BYTES / 4 - kFrameSamples;

// The rate converter on 16-bit frames: quality 3 into the output's format where it writes
// it, else the plan the configuration stored.
inline int32_t rate_core(ResampleInstance *inst, const int16_t *input, int32_t frames,
                         int32_t channels, int16_t *output) {
    if (core_writes_format(inst)) {
        return hifi_process_wide(inst, input, frames, channels, inst->work + kFrameSamples, kScratch,
                                 reinterpret_cast<uint8_t *>(output), &format::write_converted);
    }
    return convert_block(inst, input, frames, channels, output);
}


// The 1 x 2 row that the mixer would apply to mono's two equal channels.
inline kernel::MonoGains mono_gains(const ResampleInstance *inst) {
    return kernel::mono_gains(inst->mixMatrix[0][0], inst->mixMatrix[0][1],
                              narrowing_shift(inst->sampleBytes));
}

// The mixed frames go where the core would put them: straight out at equal rates, else
// into work for the rate converter.
template <typename Mix>
inline int32_t mix_then_rate(ResampleInstance *inst, int32_t frames, int16_t *output, Mix mix) {
    if (inst->rateMode == ZU_RATE_EQUAL) {
        mix(output);
        return frames;
    }
    auto *work16 = reinterpret_cast<int16_t *>(inst->work);
    mix(work16);
    return rate_core(inst, work16, frames, inst->outChannels, output);
}

// `frames` int16 frames of inChannels samples at `in` (in work, or where they lie in the
// host's input) through the mixer where the set-up mixes, then the rate converter or out.
inline int32_t mix_or_rate(ResampleInstance *inst, const int16_t *in, int32_t frames,
                           int16_t *output) {
    if (inst->mixMode != ZU_MIX_NONE) {
        return mix_then_rate(inst, frames, output,
                             [&](int16_t *out) { mix_narrowed(inst, in, frames, out); });
    }
    if (inst->rateMode == ZU_RATE_EQUAL) {
        zuMemcpy(output, in, static_cast<uint32_t>(frames * inst->inChannels) * 2);
        return frames;
    }
    return rate_core(inst, in, frames, inst->inChannels, output);
}

}  // namespace core_input

// The frame's int16 samples at the start of work through the core.
inline int32_t resample_core(ResampleInstance *inst, int16_t *output) {
    return core_input::mix_or_rate(inst, reinterpret_cast<const int16_t *>(inst->work),
                                   inst->workCount / inst->inChannels, output);
}

// The frame in work left-justified in place (mono doubled into two equal channels, last to
// first), converted with the rest of work as the converter's output scratch.
inline int32_t high_quality_wide(ResampleInstance *inst, bool mono, int32_t frames,
                                 int16_t *output) {
    int32_t *work = inst->work;
    const int shift = 32 - 8 * inst->sampleBytes;
    const int32_t channels = inst->inChannels;  // 2 for doubled mono
    if (mono) {
        for (int32_t i = frames - 1; i >= 0; --i) {
            const int32_t x = shl32(work[i], shift);
            work[2 * i + 1] = x;
            work[2 * i] = x;
        }
    } else if (shift != 0) {
        for (int32_t i = 0; i < frames * channels; ++i) work[i] = shl32(work[i], shift);
    }
    return hifi_process_wide(inst, work, frames, channels, work + core_input::kFrameSamples,
                             core_input::kScratch, reinterpret_cast<uint8_t *>(output),
                             &format::write_converted);
}

// Mono mixed to mono at the input's width: the 1 x 2 row's gains (Q23, each at most 2.0)
// applied to the frame's samples in work, left-justified, as one sum rounded down (so that
// a row summing to 1.0 gives the sample itself), saturated to 32 bits; then converted as
// one channel.
inline int32_t high_quality_mono_mix(ResampleInstance *inst, int32_t frames, int16_t *output) {
    int32_t *work = inst->work;
    const int shift = 32 - 8 * inst->sampleBytes;
    const int32_t gain = inst->mixMatrix[0][0] + inst->mixMatrix[0][1];
    for (int32_t i = 0; i < frames; ++i) {
        work[i] = sat32(floor_shift64(mul64(shl32(work[i], shift), gain), 23));
    }
    return hifi_process_wide(inst, work, frames, 1, work + core_input::kFrameSamples,
                             core_input::kScratch, reinterpret_cast<uint8_t *>(output),
                             &format::write_converted);
}

// The frame's narrowed samples (at the start of work, or where they lie in the host's
// input) in the form the plan gives them, then the core.
inline int32_t narrowed_core(ResampleInstance *inst, NarrowedInput form,
                             const int16_t *narrowed, int32_t frames, int16_t *output) {
    auto *work16 = reinterpret_cast<int16_t *>(inst->work);
    if (form == NarrowedInput::kMonoMix) {
        const kernel::MonoGains gains = core_input::mono_gains(inst);
        return core_input::mix_then_rate(inst, frames, output, [&](int16_t *out) {
            kernel::mono_mix_plane(narrowed, frames, gains, out);
        });
    }
    if (form == NarrowedInput::kRate) {
        return core_input::rate_core(inst, narrowed, frames, inst->inChannels, output);
    }
    if (form == NarrowedInput::kMixed || form == NarrowedInput::kAsIs) {
        return core_input::mix_or_rate(inst, narrowed, frames, output);
    }
    // kDoubled
    if (narrowed != work16) {
        zuMemcpy(work16, narrowed, static_cast<uint32_t>(frames) * 2);
    }
    double_in_place(work16, frames);
    return resample_core(inst, output);
}

// The frame's int32 samples at the input width in work, in the form the plan gives them,
// then the core.
inline int32_t wide_core(ResampleInstance *inst, WideInput form, bool mono, int32_t frames,
                         int16_t *output) {
    int32_t *work = inst->work;
    const int shift = narrowing_shift(inst->sampleBytes);
    switch (form) {
    case WideInput::kHighQuality: return high_quality_wide(inst, mono, frames, output);
    case WideInput::kHighQualityMono: return high_quality_mono_mix(inst, frames, output);
    case WideInput::kMonoMix: {
        const kernel::MonoGains gains = core_input::mono_gains(inst);
        return core_input::mix_then_rate(inst, frames, output, [&](int16_t *out) {
            kernel::mono_mix_wide(work, frames, gains, out);
        });
    }
    case WideInput::kNarrowedTwice: narrow_twice_in_place(work, frames, shift); break;
    case WideInput::kNarrowed: narrow_in_place(work, frames * inst->inChannels, shift); break;
    }
    return resample_core(inst, output);
}

// The frame in work as the core takes it, straight from the fetched samples, then the
// core: narrowed is null for int32 samples in work, else the frame's narrowed samples.
// Every sample is narrowed to 16 bits, kept as int16 or scaled back for the mixer; mono
// doubled. Narrowed samples are already what the rate converter or the mono mix takes;
// the other forms are made from them in work.
inline int32_t direct_core(ResampleInstance *inst, bool mono, const int16_t *narrowed,
                           int32_t frames, int16_t *output) {
    const InputPlan plan = input_plan(inst, mono ? 1 : inst->inChannels);
    if (narrowed != nullptr) return narrowed_core(inst, plan.narrowed, narrowed, frames, output);
    return wide_core(inst, plan.wide, mono, frames, output);
}

inline int32_t ladder_core(ResampleInstance *inst, const int16_t *planes, bool one_plane,
                           int32_t frames, int16_t *output) {
    auto *work16 = reinterpret_cast<int16_t *>(inst->work);
    if (!one_plane) {
        merge_planes(planes, work16, inst->inChannels, frames);
        return resample_core(inst, output);
    }
    if (input_plan(inst, 1).plane == PlaneInput::kMonoMix) {
        const kernel::MonoGains gains = core_input::mono_gains(inst);
        return core_input::mix_then_rate(inst, frames, output, [&](int16_t *out) {
            kernel::mono_mix_plane(planes, frames, gains, out);
        });
    }
    merge_twice(planes, work16, frames);  // kMergedTwice
    return resample_core(inst, output);
}

}  // namespace zu
