// Splitting the fetched frame into 16-bit channel planes and interleaving the planes
// back into work for the mixer or the rate converter.
//
// Each channel count from 1 to 8 has its own loops (the count a compile-time constant),
// frame by frame, which the compiler vectorises; first the vector entries of the kernel
// table (simd/kernels.h) run, whose saturating packs are sat16 exactly. Any other count
// takes the plain loops.
#include <type_traits>

#include "fixed_point.h"
#include "pipeline/pipeline.h"
#include "pipeline/simd/kernels.h"
#include "pipeline/core_input_in_place.h"

namespace {

// Arithmetic shift by 0, 8 or 16, then saturation (which never acts for widths 2 to 4).
inline int16_t narrowed(int32_t x, int shift) { return zu::sat16(zu::floor_shift(x, shift)); }

template <int32_t C>
int32_t separate_vector(const int32_t *work, int16_t *planes, int32_t n, int shift) {
    if constexpr (C == 1) {
        return zu::kernel::pipeline_kernels().separate1(work, planes, n, shift);
    } else if constexpr (C == 2) {
        return zu::kernel::pipeline_kernels().separate2(work, planes, planes + ZU_PLANE_SAMPLES,
                                                        n, shift);
    } else {
        return zu::kernel::pipeline_kernels().separate_many(work, planes, C, n, shift);
    }
}

template <int32_t C>
void separate(const int32_t *work, int16_t *planes, int32_t n, int shift) {
    for (int32_t i = separate_vector<C>(work, planes, n, shift); i < n; ++i) {
        for (int32_t c = 0; c < C; ++c) {
            planes[c * ZU_PLANE_SAMPLES + i] = narrowed(work[i * C + c], shift);
        }
    }
}

void separate_any(const int32_t *work, int16_t *planes, int32_t channels, int32_t n,
                  int shift) {
    for (int32_t c = 0; c < channels; ++c) {
        int16_t *plane = planes + c * ZU_PLANE_SAMPLES;
        for (int32_t i = 0; i < n; ++i) {
            plane[i] = narrowed(work[i * channels + c], shift);
        }
    }
}

// Separation with the shift fixed as well: the three widths give three loops each.
template <int32_t C>
void separate_width(const int32_t *work, int16_t *planes, int32_t n, int shift) {
    switch (shift) {
    case 0: separate<C>(work, planes, n, 0); break;
    case 8: separate<C>(work, planes, n, 8); break;
    case 16: separate<C>(work, planes, n, 16); break;
    default: separate_any(work, planes, C, n, shift); break;
    }
}

template <int32_t C, typename T>
void merge(const int16_t *planes, T *work, int32_t frames, int shift) {
    int32_t j = 0;
    if constexpr (sizeof(T) == 4) {
        if (shift == 0 || shift == 8 || shift == 16) {
            if constexpr (C == 2) {
                j = zu::kernel::pipeline_kernels().merge2_wide(planes, planes + ZU_PLANE_SAMPLES,
                                                               work, frames, shift);
            } else if constexpr (C >= 3) {
                j = zu::kernel::pipeline_kernels().merge_many_wide(planes, work, C, frames, shift);
            }
        }
    } else if constexpr (C >= 3) {
        j = zu::kernel::pipeline_kernels().merge_many(planes, work, C, frames);
    }
    for (; j < frames; ++j) {
        for (int32_t c = 0; c < C; ++c) {
            const int16_t s = planes[c * ZU_PLANE_SAMPLES + j];
            if constexpr (sizeof(T) == 4) {
                work[j * C + c] = zu::shl32(s, shift);
            } else {
                work[j * C + c] = s;
            }
        }
    }
}

template <typename T>
void merge_any(const int16_t *planes, T *work, int32_t channels, int32_t frames, int shift) {
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t *plane = planes + c * ZU_PLANE_SAMPLES;
        for (int32_t j = 0; j < frames; ++j) {
            if constexpr (sizeof(T) == 4) {
                work[j * channels + c] = zu::shl32(plane[j], shift);
            } else {
                work[j * channels + c] = plane[j];
            }
        }
    }
}

// Calls f with the channel count as a compile-time constant (std::integral_constant) for
// counts from 1 to 8; false, without calling it, for any other count.
template <typename F>
bool with_channel_count(int32_t channels, F f) {
    switch (channels) {
    case 1: f(std::integral_constant<int32_t, 1>{}); return true;
    case 2: f(std::integral_constant<int32_t, 2>{}); return true;
    case 3: f(std::integral_constant<int32_t, 3>{}); return true;
    case 4: f(std::integral_constant<int32_t, 4>{}); return true;
    case 5: f(std::integral_constant<int32_t, 5>{}); return true;
    case 6: f(std::integral_constant<int32_t, 6>{}); return true;
    case 7: f(std::integral_constant<int32_t, 7>{}); return true;
    case 8: f(std::integral_constant<int32_t, 8>{}); return true;
    default: return false;
    }
}

template <typename T>
void merge_channels(const int16_t *planes, T *work, int32_t channels, int32_t frames,
                    int shift) {
    const bool fixed = with_channel_count(channels, [&](auto c) {
        merge<decltype(c)::value>(planes, work, frames, shift);
    });
    if (!fixed) merge_any(planes, work, channels, frames, shift);
}

}  // namespace

namespace zu {

void split_planes(const ResampleInstance *inst, int16_t *planes, int32_t channels) {
    const int32_t n = inst->workCount / channels;
    const int shift = narrowing_shift(inst->sampleBytes);
    const int32_t *work = inst->work;
    const bool fixed = with_channel_count(channels, [&](auto c) {
        separate_width<decltype(c)::value>(work, planes, n, shift);
    });
    if (!fixed) separate_any(work, planes, channels, n, shift);
}

void merge_planes(const int16_t *planes, int16_t *work, int32_t channels, int32_t frames) {
    merge_channels(planes, work, channels, frames, 0);
}

}  // namespace zu

extern "C" {

// work holds int32 samples at the input's width; plane c gets channel c narrowed to
// 16 bits (an arithmetic shift, then saturation, which never acts for widths 2 to 4).
int32_t zuSeparateChannels(ResampleInstance *inst, int16_t *planes, int32_t channels,
                           int32_t) {
    zu::split_planes(inst, planes, channels);
    if (inst->inChannels == 1) {
        const int32_t n = inst->workCount / channels;
        zuMemcpy(planes + ZU_PLANE_SAMPLES, planes,
                 static_cast<uint32_t>(n) * static_cast<uint32_t>(sizeof(int16_t)));
        inst->workCount *= 2;
        inst->inChannels = 2;
    }
    return 0;
}

// With mixing or channel selection to follow, work receives int32 samples scaled back to
// the input's width (the bits dropped by the separation stay 0); otherwise int16 samples.
int32_t zuMergeChannels(ResampleInstance *inst, const int16_t *planes, int32_t channels,
                        int32_t frames) {
    if (inst->mixMode != ZU_MIX_NONE) {
        const int shift = zu::narrowing_shift(inst->sampleBytes);
        merge_channels(planes, inst->work, channels, frames, shift);
    } else {
        merge_channels(planes, reinterpret_cast<int16_t *>(inst->work), channels, frames, 0);
    }
    return 0;
}

}  // extern "C"
