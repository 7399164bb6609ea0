// The conversion path: frames whose rate or channel count differ from the output's.
// The frame is split into 16-bit planes (mono becomes two equal channels), raised to
// 48 or 64 kHz by the half-band ladder when its rate is low, converted by the engine and
// written straight into the host's buffer.
#include "fixed_point.h"
#include "mix/mix.h"
#include "pipeline/ladder.h"
#include "pipeline/pipeline.h"
#include "pipeline/simd/mono_mix.h"
#include "pipeline/work_forms.h"
#include "rate/rate.h"

namespace {

struct Ladder {
    int32_t doublings;  // 0 to 3
    int32_t raisedRate; // the rate the converter starts from
};

constexpr Ladder ladder_for(int32_t inRate) {
    return {zu::ladder::doublings(inRate), zu::ladder::raised_rate(inRate)};
}

static_assert(sizeof(ResampleInstance::halfband) / sizeof(ResampleInstance::halfband[0]) >=
              zu::ladder::kMaxDoublings);

using PlaneSet = int16_t[ZU_MAX_CHANNELS * ZU_PLANE_SAMPLES];

bool same_state(const HalfbandState *a, const HalfbandState *b) {
    for (int k = 0; k < 8; ++k) {
        if (a->w[k] != b->w[k]) return false;
    }
    return true;
}

// Runs every channel through each doubling in turn, alternating between the two plane
// sets; returns the set that holds the result. Mono input stands in two equal channels:
// while the two states of a stage are equal as well, the second channel's run would repeat
// the first one's, so only the first runs and its state is copied. one_plane says whether
// the second plane is still only implied by the first (in and out).
int16_t *run_ladder(ResampleInstance *inst, PlaneSet &a, PlaneSet &b, int32_t doublings,
                    int32_t length, bool &one_plane) {
    int16_t *src = a;
    int16_t *dst = b;
    for (int32_t d = 0; d < doublings; ++d) {
        const auto count = static_cast<int16_t>(length << d);
        HalfbandState *const *states = inst->halfband[d];
        if (one_plane && same_state(states[0], states[1])) {
            zuUpsampleBy2(src, count, dst, states[0]);
            *states[1] = *states[0];
        } else {
            if (one_plane) {
                zuMemcpy(src + ZU_PLANE_SAMPLES, src,
                         static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(int16_t)));
                one_plane = false;
            }
            for (int32_t c = 0; c < inst->inChannels; ++c) {
                zuUpsampleBy2(src + c * ZU_PLANE_SAMPLES, count, dst + c * ZU_PLANE_SAMPLES,
                              states[c]);
            }
        }
        int16_t *t = src;
        src = dst;
        dst = t;
    }
    return src;
}

// The channel set-up a configuration was made for no longer holds.
bool channels_changed(const ResampleInstance *inst, int32_t hostInChannels) {
    return inst->cfgInChannels != hostInChannels || inst->cfgOutChannels != inst->outChannels ||
           inst->cfgSelectMask != inst->selectMask;
}

// Configures the converter when the frame needs it. False when the mixing matrix or the
// continuous down-sampler's table could not be allocated: the instance then stays
// unconfigured so that the next frame retries.
bool configure_if_needed(ResampleInstance *inst, int32_t hostInChannels) {
    if (inst->configured != 0 && !channels_changed(inst, hostInChannels)) {
        return true;
    }
    InitResample(inst);
    if ((inst->mixMode == 1 && !zu::mix_matrix_ready(inst)) || !zu::continuous_ready(inst)) {
        inst->configured = 0;
        return false;
    }
    inst->configured = 1;
    inst->cfgInChannels = hostInChannels;
    inst->cfgOutChannels = inst->outChannels;
    inst->cfgSelectMask = inst->selectMask;
    return true;
}

// Bytes of output one frame of the given length may produce. The rounded frame count
// plus four samples is the classic margin; with five or more output channels an
// up-sampler can write one frame more than the rounded count, which the second term
// covers.
uint32_t room_needed(const ResampleInstance *inst, int32_t frames_in) {
    const int64_t frames_out = zu::round_shift(zu::mul64(inst->outPerIn, frames_in), 20);
    const int64_t channels = inst->outChannels;
    const int64_t with_margin = 2 * (channels * frames_out + 4);
    const int64_t one_more = 2 * channels * (frames_out + 1);
    return static_cast<uint32_t>(with_margin > one_more ? with_margin : one_more);
}

// Mono mixed to mono through a matrix: the 1 x 2 row that the mixer would apply to the
// two equal channels, or nothing when the mixer would not apply one.
bool mono_mix_gains(const ResampleInstance *inst, zu::kernel::MonoGains &gains) {
    if (inst->mixMode == ZU_MIX_NONE || inst->mixMode == ZU_MIX_SELECT ||
        inst->inChannels != 2 || inst->outChannels != 1 || !zu::mix_matrix_ready(inst)) {
        return false;
    }
    gains = zu::kernel::mono_gains(inst->mixMatrix[0][0], inst->mixMatrix[0][1],
                                   zu::narrowing_shift(inst->sampleBytes));
    return true;
}

// The mixed mono frames go where the core would put them: straight out at equal rates,
// else into work for the rate converter.
template <typename Mix>
int32_t mix_mono_then_rate(ResampleInstance *inst, int32_t frames, int16_t *output, Mix mix) {
    if (inst->rateMode == ZU_RATE_EQUAL) {
        mix(output);
        return frames;
    }
    auto *work16 = reinterpret_cast<int16_t *>(inst->work);
    mix(work16);
    return RateCore(inst, work16, frames, 1, output);
}

// The frame in work as the core takes it, straight from the fetched samples: every
// sample narrowed to 16 bits, kept as int16 or scaled back for the mixer; mono doubled.
// Narrowed samples are already what the rate converter or the mono mix takes; the other
// forms are made from them in work.
int32_t direct_core(ResampleInstance *inst, bool mono, const int16_t *narrowed, int32_t frames,
                    int16_t *output) {
    int32_t *work = inst->work;
    const int shift = zu::narrowing_shift(inst->sampleBytes);
    if (narrowed != nullptr) {
        auto *work16 = reinterpret_cast<int16_t *>(work);
        zu::kernel::MonoGains gains;
        if (mono && mono_mix_gains(inst, gains)) {
            return mix_mono_then_rate(inst, frames, output, [&](int16_t *out) {
                zu::kernel::mono_mix_plane(narrowed, frames, gains, out);
            });
        }
        const int32_t samples = mono ? frames : frames * inst->inChannels;
        if (!mono && inst->mixMode == ZU_MIX_NONE && inst->rateMode != ZU_RATE_EQUAL) {
            return RateCore(inst, narrowed, frames, inst->inChannels, output);
        }
        if (narrowed != work16) {
            zuMemcpy(work16, narrowed, static_cast<uint32_t>(samples) * 2);
        }
        if (inst->mixMode == ZU_MIX_NONE) {
            if (mono) zu::double_in_place(work16, frames);
        } else if (mono) {
            zu::widen_twice_in_place(work, frames, shift);
        } else {
            zu::widen_in_place(work, samples, shift);
        }
        return ResampleCore(inst, output);
    }
    if (mono) {
        zu::kernel::MonoGains gains;
        if (mono_mix_gains(inst, gains)) {
            return mix_mono_then_rate(inst, frames, output, [&](int16_t *out) {
                zu::kernel::mono_mix_wide(work, frames, gains, out);
            });
        }
        if (inst->mixMode == ZU_MIX_NONE) {
            zu::narrow_twice_in_place(work, frames, shift);
        } else {
            zu::mask_twice_in_place(work, frames, shift);
        }
    } else if (inst->mixMode == ZU_MIX_NONE) {
        zu::narrow_in_place(work, frames * inst->inChannels, shift);
    } else {
        zu::mask_in_place(work, frames * inst->inChannels, shift);
    }
    return ResampleCore(inst, output);
}

// The ladder's result interleaved into work for the core; a mono result that is still one
// plane is mixed or doubled from that plane.
int32_t ladder_core(ResampleInstance *inst, const int16_t *planes, bool one_plane,
                    int32_t frames, int16_t *output) {
    if (!one_plane) {
        zuMergeChannels(inst, planes, inst->inChannels, frames);
        return ResampleCore(inst, output);
    }
    zu::kernel::MonoGains gains;
    if (mono_mix_gains(inst, gains)) {
        return mix_mono_then_rate(inst, frames, output, [&](int16_t *out) {
            zu::kernel::mono_mix_plane(planes, frames, gains, out);
        });
    }
    if (inst->mixMode == ZU_MIX_NONE) {
        zu::merge_twice(planes, reinterpret_cast<int16_t *>(inst->work), frames);
    } else {
        zu::merge_twice_wide(planes, inst->work, frames, zu::narrowing_shift(inst->sampleBytes));
    }
    return ResampleCore(inst, output);
}

}  // namespace

namespace zu {

// Every form the core takes follows from the narrowed samples alone; narrowed frames only
// pay where nothing else is left to do with them (a rate converter that takes int16 as
// they are, or the mono mix), the others are fetched at the input width.
FrameForm frame_form(const ResampleInstance *inst) {
    if (inst->configured == 0 || channels_changed(inst, inst->inChannels) ||
        ladder_for(inst->inRate).doublings > 0) {
        return FrameForm::kWide;
    }
    const bool mono_mix = inst->inChannels == 1 && inst->outChannels == 1 &&
                          inst->mixMode != ZU_MIX_SELECT;
    return inst->mixMode == ZU_MIX_NONE || mono_mix ? FrameForm::kNarrow : FrameForm::kWide;
}

namespace {

// Configuration when the frame needs it, the room check, and the core on the frame of
// `frames` frames per channel; the output record on success. The caller restores the
// fields changed for the call.
template <typename Core>
uint32_t run_core(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                  int32_t hostInChannels, int32_t frames, int32_t doublings, Core core) {
    if (!configure_if_needed(inst, hostInChannels)) return RESAMPLE_ERR_OUT_OF_MEMORY;
    if (output->length < room_needed(inst, frames)) return RESAMPLE_ERR_OUTPUT_TOO_SMALL;
    inst->workCount *= 1 << doublings;
    const int32_t count = core(reinterpret_cast<int16_t *>(output->buffer));
    if (count < 0) return RESAMPLE_ERR_OUT_OF_MEMORY;
    output->length = static_cast<uint32_t>(count * inst->outChannels * 2);
    fill_output_info(inst, info, inst->workCount * 4);
    return RESAMPLE_OK;
}

// The direct path converts the frame where it lies, without planes.
uint32_t convert_direct(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                        const int16_t *narrowed) {
    const int32_t hostInChannels = inst->inChannels;
    const bool mono = hostInChannels == 1;
    const int32_t length = inst->workCount / hostInChannels;
    if (mono) {
        inst->workCount *= 2;
        inst->inChannels = 2;
    }
    return run_core(inst, output, info, hostInChannels, length, 0, [&](int16_t *out) {
        return direct_core(inst, mono, narrowed, length, out);
    });
}

// The ladder's two plane sets are this call's own storage (128 KiB), kept out of the
// direct path's frame.
[[gnu::noinline]] uint32_t convert_ladder(ResampleInstance *inst, CodecBuffer *output,
                                          OutputInfo *info, const Ladder &ladder) {
    PlaneSet a;
    PlaneSet b;
    const int32_t hostInChannels = inst->inChannels;
    const bool mono = hostInChannels == 1;
    const int32_t length = inst->workCount / hostInChannels;
    split_planes(inst, a, hostInChannels);
    if (mono) {
        inst->workCount *= 2;
        inst->inChannels = 2;
    }
    bool one_plane = mono;
    const int16_t *merged = run_ladder(inst, a, b, ladder.doublings, length, one_plane);
    inst->inRate = ladder.raisedRate;
    const int32_t frames = length << ladder.doublings;
    return run_core(inst, output, info, hostInChannels, frames, ladder.doublings,
                    [&](int16_t *out) { return ladder_core(inst, merged, one_plane, frames, out); });
}

}  // namespace

uint32_t convert_frame(ResampleInstance *inst, CodecBuffer *output, OutputInfo *info,
                       const int16_t *narrowed) {
    const int32_t hostInChannels = inst->inChannels;
    const int32_t hostInRate = inst->inRate;
    const Ladder ladder = ladder_for(hostInRate);
    const uint32_t result = ladder.doublings > 0 ? convert_ladder(inst, output, info, ladder)
                                                 : convert_direct(inst, output, info, narrowed);
    inst->inRate = hostInRate;
    inst->inChannels = hostInChannels;
    inst->workCount = 0;
    return result;
}

}  // namespace zu
