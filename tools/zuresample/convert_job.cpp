/*
 * Converts one audio file into another, or writes a generated test signal, from checking the
 * output's name to committing the finished file. A conversion first settles the target, the input
 * and the converter's configuration; with the guard option it then runs a measuring pass over a
 * second reading of the input to find the gain. The main pass streams blocks from the input
 * through the optional gain stage and the resampler into the output, and collects the counts from
 * which the messages are built. Refusals and interruptions are thrown as std::runtime_error, so
 * the commit is reached only after a pass that ran through. A damaged input does not throw: what
 * could be read is written and the result carries a warning.
 */
#include "convert_job.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "audio_file.hpp"
#include "level.hpp"
#include "output_file.hpp"
#include "zuResample/Resampler.hpp"

namespace zuresample {

namespace {

// The output's format; an extension we do not write is refused.
int checked_format(const std::string &path, const std::string &type) {
    const int format = output_format(path, type);
    if (format == 0) {
        throw std::runtime_error(path + ": unknown output format " +
                                 std::filesystem::path(path).extension().string() + "; use one of " +
                                 known_extensions());
    }
    return format;
}

// An existing regular file is replaced only with --force; a FIFO, a device or standard
// output is written through and replaces nothing.
void refuse_existing(const OutputTarget &target, bool force) {
    if (!force && target.exists && target.regular) {
        throw std::runtime_error(target.name + " exists; use --force to replace it");
    }
}

// The output's length from the input's, before any work: exact, except in raw mode, where
// it is a bound (the delay stays in front and the last frame is completed with silence).
int64_t planned_frames(const zu::ResamplerConfig &config, int64_t input_frames) {
    // A negative count means the input's length is unknown, and the plan is then unknown too.
    if (input_frames < 0) return -1;
    if (!config.raw) return zu::Resampler(config).output_frames_for(input_frames);
    // The bound comes from a trimming copy of the configuration, asked about an input 2048 frames
    // longer; the delay is added because raw mode leaves it in the output.
    zu::ResamplerConfig trimmed = config;
    trimmed.raw = false;
    const zu::Resampler rs(trimmed);
    return rs.output_frames_for(input_frames + 2048) + rs.delay_frames();
}

// How the channels go from input to output, for -v.
std::string channel_map(const zu::ResamplerConfig &config, int outChannels) {
    const std::string counts = std::to_string(config.inChannels) + " -> " + std::to_string(outChannels);
    // 0xFFFF stands for no selection. Otherwise bit 0 is input channel 1, so mask 0x5 is listed as
    // channels 1, 3.
    if (config.selectMask != 0xFFFF) {
        std::string taken;
        for (int c = 0; c < 32; ++c) {
            if (config.selectMask >> c & 1u) taken += (taken.empty() ? "" : ", ") + std::to_string(c + 1);
        }
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%X", config.selectMask);
        return counts + " (select " + mask + ": input channel(s) " + taken + ")";
    }
    return counts + (config.inChannels == outChannels ? " (as they are)" : " (mixed by the library)");
}

std::string db_text(double db) {
    char text[32];
    // Negative zero compares equal to 0 and is replaced, so it prints as "0.00 dB" and not "-0.00
    // dB".
    std::snprintf(text, sizeof text, "%.2f dB", db == 0 ? 0.0 : db);
    return text;
}

// One pass over the input through rs (then ended): each converted block goes to emit. With
// a factor, the input goes through the gain stage as 32-bit samples.
struct Pass {
    // Counted from the reads themselves, so that convert_file can compare it with what the header
    // announced.
    int64_t inFrames = 0;
    int64_t inputClipped = 0;
    double inputPeak = 0;
    OutputLevel level;
};

// The overloads let run_pass measure any output type with one call. Only int32_t needs the bit
// count, because it carries both 24-bit and 32-bit values with different limits.
void scan_level(OutputLevel &level, const std::vector<int16_t> &s, int) { level.scan(s.data(), s.size()); }
void scan_level(OutputLevel &level, const std::vector<int32_t> &s, int bits) { level.scan(s.data(), s.size(), bits); }
void scan_level(OutputLevel &level, const std::vector<float> &s, int) { level.scan(s.data(), s.size()); }

// Out: the output's sample type (int16_t, int32_t for 24 and 32 bits, float), of outBits
// bits.
template <typename Out, typename Emit>
Pass run_pass(InputFile &in, zu::Resampler &rs, std::optional<double> factor, Progress &progress,
              const std::atomic<bool> &cancel, const std::string &stopped, int outBits, Emit emit) {
    constexpr int64_t kChunk = 32768;
    const AudioInfo &info = in.info();
    std::vector<int16_t> in16;
    std::vector<Out> converted;
    std::vector<int32_t> in32, gained;
    // Built even without a factor, so that its totals can be read after the loop; apply() runs
    // only when there is one.
    GainStage gain(factor.value_or(1.0), info.width);
    Pass pass;
    // Measures a block, passes it on and empties the vector, so that the next conversion starts
    // with none of the samples already delivered.
    auto deliver = [&] {
        scan_level(pass.level, converted, outBits);
        emit(converted);
        converted.clear();
    };
    for (;;) {
        if (cancel) throw std::runtime_error(stopped);
        const int64_t got = in.read(kChunk, in16, in32);
        // A failed read also returns 0 and ends the loop like a normal end; convert_file asks
        // read_error() afterwards to tell them apart.
        if (got == 0) break;
        if (factor) {
            // The gained samples are 32-bit whatever the file's width, so a caller that passes a
            // factor must have set up rs with sampleBytes 4.
            gain.apply(in16, in32, gained);
            rs.convert(std::span<const int32_t>(gained), converted);
        } else if (info.width == 2) {
            rs.convert(std::span<const int16_t>(in16), converted);
        } else {
            rs.convert(std::span<const int32_t>(in32), converted);
        }
        deliver();
        pass.inFrames += got;
        progress.add(got, info.rate);
    }
    // A signal may also have cut a read short.
    if (cancel) throw std::runtime_error(stopped);
    // What finish() still yields takes the same route as the other blocks, so it is measured and
    // written as well.
    rs.finish(converted);
    deliver();
    pass.inputClipped = gain.clipped();
    pass.inputPeak = gain.input_peak();
    return pass;
}

// -G: the largest gain up to wanted at which nothing clips, from a first pass over the
// input at wanted / 8 (wanted / 64, ... should that still reach full scale), whose output
// is only measured.
double guard_gain(const Job &job, const zu::ResamplerConfig &config, double wanted, Progress &progress,
                  const std::atomic<bool> &cancel, const std::string &stopped) {
    struct stat st {};
    // The measuring pass would use up the data of a pipe and leave nothing for the conversion,
    // hence the demand for a regular file.
    if (stat(job.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw std::runtime_error(job.input + ": -G reads the input twice and this is not a regular file; "
                                 "use --gain instead");
    }
    zu::ResamplerConfig scaled = config;
    // Every measuring pass has a factor, so the converter is fed the gain stage's 32-bit samples.
    // Dither is off so that its noise does not count towards the peak.
    scaled.sampleBytes = 4;
    scaled.output = zu::SampleFormat::s16;  // the peak is measured in 16-bit steps
    scaled.dither = zu::Dither::off;
    // Tries attenuations of 8, 64, 512 and 4096. With wanted at 2.0 the first pass runs at 0.25.
    for (double attenuation = 8; attenuation <= 8 * 8 * 8 * 8; attenuation *= 8) {
        // A pass uses up its input and ends its converter, so each try opens the file again and
        // builds a new resampler.
        InputFile again(job.input);
        zu::Resampler rs(scaled);
        const Pass pass = run_pass<int16_t>(again, rs, wanted / attenuation, progress, cancel, stopped, 16,
                                            [](const std::vector<int16_t> &) {});
        // A peak at 32767 may have been cut off there and would understate the true one. Only a
        // pass that stayed below it, with nothing clipped in the gain stage, can be scaled back
        // up.
        if (pass.inputClipped == 0 && pass.level.peak < 32767) {
            return guarded_factor(wanted, attenuation, pass.level.peak, pass.inputPeak);
        }
    }
    return wanted;  // nothing measurable: the second pass reports what clips
}

// The output's samples: -b or -e, or else the input's own (floating point stays float), as
// far as the output's format holds them (FLAC takes up to 24 bits).
OutputSamples output_samples(const Options &o, const AudioInfo &info, int format, int rate, int channels) {
    // The float option comes before a bit count, and a bit count before the input's own format.
    // These explicit choices return without asking format_holds.
    if (o.floatOutput) return OutputSamples::f32;
    if (o.bits) return *o.bits == 24 ? OutputSamples::s24 : *o.bits == 32 ? OutputSamples::s32 : OutputSamples::s16;
    const OutputSamples wanted = info.floating           ? OutputSamples::f32
                                 : info.outputBits == 24 ? OutputSamples::s24
                                 : info.outputBits == 32 ? OutputSamples::s32
                                                         : OutputSamples::s16;
    // Goes from the widest type down and skips those above wanted, which relies on the numeric
    // order of the OutputSamples values. A 32-bit input written to FLAC passes over s32 and ends
    // at s24. 16 bits is the fallback and is not checked against the format.
    for (OutputSamples s : {OutputSamples::f32, OutputSamples::s32, OutputSamples::s24}) {
        if (static_cast<int>(s) <= static_cast<int>(wanted) && format_holds(format, s, rate, channels)) return s;
    }
    return OutputSamples::s16;
}

std::string seconds_text(int64_t frames, int rate) {
    char text[32];
    // The cast keeps the fraction: 66150 frames at 44100 Hz give "1.50 s".
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / rate);
    return text;
}

}  // namespace

// The output is checked before the input is opened, and the configuration is validated before any
// output is created, so a refused job leaves nothing behind. The result carries the summary line
// and, where they apply, a clipping notice and a damage warning.
Converted convert_file(const Job &job, const Options &options, Progress &progress,
                       const std::atomic<bool> &cancel) {
    const int format = checked_format(job.output, options.type);
    const OutputTarget target = resolve_output(job.output);
    refuse_existing(target, options.force);
    InputFile in(job.input);
    // The same regular file is safe (read to the end before the converted one takes its
    // name); a FIFO or device that is also the input is not.
    if (!target.regular && is_same_node(target, job.input)) {
        throw std::runtime_error("cannot write " + job.output + ": it is also the input " + job.input);
    }
    const AudioInfo &info = in.info();
    if (info.channels < 1 || info.channels > 8) {
        throw std::runtime_error(job.input + ": " + std::to_string(info.channels) +
                                 " channels; the converter takes 1 to 8");
    }
    zu::ResamplerConfig config;
    config.inRate = info.rate;
    config.outRate = options.rate.value_or(info.rate);
    config.inChannels = info.channels;
    config.quality = options.quality;
    config.sampleBytes = info.width;
    config.selectMask = options.selectMask;
    config.raw = options.raw;
    config.timing = options.compat ? zu::Timing::compat : zu::Timing::continuous;
    // An explicit channel count wins, then the number of selected channels, then the input's own
    // count. Eight input channels with neither option are refused, as the output takes at most 7.
    if (options.channels) {
        config.outChannels = *options.channels;
    } else if (options.selectMask != 0xFFFF) {
        // Mask 0x5 gives 2 channels; a mask with eight bits set is held at 7.
        config.outChannels = std::clamp(std::popcount(options.selectMask), 1, 7);
    } else if (info.channels <= 7) {
        config.outChannels = info.channels;
    } else {
        throw std::runtime_error(job.input + ": " + std::to_string(info.channels) +
                                 " input channels; choose 1 to 7 output channels with -c");
    }
    // With a mask the set bits give the count, even beside an explicit channel number. It serves
    // only to choose the sample format; the later steps ask rs.output_channels().
    const int outChannels = options.selectMask != 0xFFFF ? std::popcount(options.selectMask) : config.outChannels;
    const OutputSamples samples = output_samples(options, info, format, config.outRate, outChannels);
    // The cast needs OutputSamples and zu::SampleFormat to use the same numeric values.
    config.output = static_cast<zu::SampleFormat>(samples);
    config.dither = options.noDither ? zu::Dither::off : zu::Dither::automatic;
    std::string why;
    // validate() returns true when it finds a problem and puts the reason in why.
    if (zu::Resampler::validate(config, &why)) throw std::runtime_error(job.input + ": " + why);

    const auto started = std::chrono::steady_clock::now();
    const std::string stopped = job.input + ": interrupted; " + job.output + " not written";
    double factor = db_to_factor(options.gainDb);
    if (options.guard) factor = guard_gain(job, config, factor, progress, cancel, stopped);
    // At 0 dB the factor is 1, and the samples then go to the converter at their own width without
    // passing the gain stage. The tolerance absorbs rounding in the conversion from decibels.
    const bool scaled = std::abs(factor - 1.0) > 1e-12;
    // A copy, because config keeps the file's real sample width while the converter must expect
    // what run_pass will feed it.
    zu::ResamplerConfig used = config;
    if (scaled) used.sampleBytes = 4;  // the gain's 32-bit samples
    zu::Resampler rs(used);
    const int64_t planned = planned_frames(used, info.frames);
    const OutputPlan plan = plan_output(format, planned, rs.output_channels(), sample_bytes(samples));
    // In raw mode the planned length is only an upper bound, so the file is given -1 and not a
    // count it would fail to reach.
    OutputFile out(target, plan, config.outRate, rs.output_channels(), config.raw ? -1 : planned, &cancel, samples);
    int64_t out_frames = 0;
    // The argument is a dummy whose type picks the instantiation of run_pass, since a lambda call
    // cannot name a template argument directly.
    const auto run = [&](auto sample) {
        using Out = decltype(sample);
        return run_pass<Out>(in, rs, scaled ? std::optional<double>(factor) : std::nullopt, progress, cancel,
                             stopped, 8 * sample_bytes(samples), [&](const std::vector<Out> &converted) {
                                 const auto frames = static_cast<int64_t>(converted.size()) / rs.output_channels();
                                 out.write(converted.data(), frames);
                                 out_frames += frames;
                             });
    };
    // 24-bit and 32-bit output share int32_t; the bit count handed to run_pass tells them apart
    // when the level is measured.
    const Pass pass = samples == OutputSamples::s16   ? run(int16_t{})
                      : samples == OutputSamples::f32 ? run(float{})
                                                      : run(int32_t{});
    const int64_t in_frames = pass.inFrames;
    // An interruption or a failed write throws before this point, so a partial conversion is not
    // committed. The force option goes along again because the target may have appeared since the
    // first check.
    out.commit(options.force);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Adds input samples clipped by the gain stage to output samples found at the limit.
    const int64_t clipped = pass.inputClipped + pass.level.atLimit;
    Converted result;
    result.onStdout = target.path.empty();
    {
        // Where samples of more than 16 bits become 16-bit ones: every conversion at
        // qualities 0 to 2, and a pass-through to 16-bit output.
        const bool passes = config.inRate == config.outRate && config.inChannels == rs.output_channels() &&
                            config.selectMask == 0xFFFF;
        // A 24-bit file whose rate changes narrows; the same file passed through to 24-bit output
        // does not, and neither does 16-bit input without a gain.
        const bool narrows = used.sampleBytes > 2 && (!passes || samples == OutputSamples::s16);
        char speed[64];
        // The floor of one microsecond keeps the division finite for a tiny file. Three minutes of
        // audio converted in 1.5 s read as 120x.
        std::snprintf(speed, sizeof speed, "%.3f s, %.0fx real time", took,
                      static_cast<double>(in_frames) / info.rate / std::max(took, 1e-6));
        result.detail = "  quality " + std::to_string(config.quality) + " (" + quality_name(config.quality) + ", " +
                        quality_method(config.quality) + "), channels " + channel_map(config, rs.output_channels()) +
                        ", " + (options.compat ? "block-relative" : "continuous") + " timing, " +
                        (narrows ? (options.noDither ? "low bits cut to 16, " : "dithered to 16 bits, ") : "") +
                        (config.raw ? "raw (nothing trimmed)"
                                    : "delay trimmed " + std::to_string(rs.delay_frames()) + " frame(s)") +
                        (scaled || options.guard ? ", gain " + db_text(factor_to_db(factor)) +
                                                       (options.guard ? " (-G)" : "")
                                                 : std::string()) +
                        ", " + std::to_string(clipped) + " sample(s) clipped, converted in " + speed;
    }
    if (clipped > 0) {
        result.notice = job.input + ": " + std::to_string(clipped) + " sample(s) clipped; try " +
                        (scaled ? "a lower --gain" : "--gain -1") + ", or -G to lower the gain just enough";
    }
    result.line = job.input + " -> " + job.output + ": " + std::to_string(info.rate) + " Hz " +
                  std::to_string(info.channels) + " ch " + info.format + " -> " +
                  std::to_string(config.outRate) + " Hz " + std::to_string(rs.output_channels()) +
                  " ch " + sample_name(samples) + ", " + std::to_string(in_frames) + " -> " + std::to_string(out_frames) +
                  " frames (" + seconds_text(in_frames, info.rate) + ")";
    // The frames read against the header's count: what libsndfile announced (FLAC and
    // other coded formats) or what the header says beside it (PCM containers, which
    // libsndfile reads as complete shorter files).
    // A decoder that loses its way (FLAC cut short: "lost sync") ends the reading too.
    const int64_t announced = info.headerLonger ? info.announced : info.frames;
    // Any one of three signs is enough: a header known to promise more than was read or an unknown
    // amount more, fewer frames than libsndfile counted, or a decoder error. Requiring info.frames
    // above 0 leaves streams of unknown length out of the second test.
    const bool cut = (info.headerLonger && (announced < 0 || in_frames < announced)) ||
                     (info.frames > 0 && in_frames < info.frames) || !in.read_error().empty();
    // Only a warning, since the output is already committed by now. If the announced count is
    // unknown (-1) or not above what was read, the text gives just the frames read.
    if (cut && !options.ignoreLength) {
        const std::string decoder = in.read_error().empty() ? "" : ": " + in.read_error();
        result.warning = job.input + ": " +
                         (announced > in_frames ? "the audio ends after " + std::to_string(in_frames) + " of the " +
                                                      std::to_string(announced) + " frames its header announces"
                                                : "the file is shorter than its header says; " +
                                                      std::to_string(in_frames) + " frames read") +
                         " (truncated or damaged" + decoder + "); " + job.output +
                         " holds what was read (--ignore-length to accept it)";
    }
    return result;
}

// Writes a 16-bit test signal with the same target checks and the same commit at the end as a
// conversion. The rate and the channel count are checked before the output is created.
Converted generate_signal(const std::string &path, const std::string &type, int rate, int channels,
                          double seconds, bool replace, const std::atomic<bool> &cancel) {
    const int format = checked_format(path, type);
    const OutputTarget target = resolve_output(path);
    refuse_existing(target, replace);
    if (!zu::is_any_rate(rate)) {
        throw std::runtime_error("--generate: " + std::to_string(rate) + " Hz is not a supported rate "
                                 "(1000 to 768000 Hz)");
    }
    if (channels < 1 || channels > 8) throw std::runtime_error("--generate: 1 to 8 channels");
    const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
    OutputFile out(target, plan_output(format, frames, channels, 2), rate, channels, frames, &cancel);
    // The fade lasts 10 ms, 480 frames at 48000 Hz, and the amplitude is half of full scale.
    const double fade = 0.01 * rate, amplitude = 0.5 * 32767.0;
    // The sweep's upper end stays below half the sample rate: 3600 Hz at a rate of 8000, 10000 Hz
    // at 48000. Even the lowest rate, 1000, gives 450 Hz, so sweep_k is above zero and can be
    // divided by.
    const double sweep_from = 100.0, sweep_to = std::min(10000.0, 0.45 * rate);
    const double sweep_k = std::log(sweep_to / sweep_from);
    const double length = static_cast<double>(frames) / rate;
    std::vector<int16_t> block;
    // Working in blocks bounds the memory and lets cancel be checked between them. 10000 frames go
    // out as 4096, 4096 and 1808.
    for (int64_t start = 0; start < frames; start += 4096) {
        if (cancel) throw std::runtime_error("--generate: interrupted; " + path + " not written");
        const int64_t n = std::min<int64_t>(4096, frames - start);
        block.assign(static_cast<std::size_t>(n * channels), 0);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t f = start + i;
            const double t = static_cast<double>(f) / rate;
            // The smallest of full level, fade-in and fade-out, so the first and last frames are
            // silent and the signal starts and ends without a click. At 48000 Hz frame 240 is at
            // half level. A signal shorter than two fades does not reach full level.
            const double envelope = std::min({1.0, static_cast<double>(f) / fade,
                                              static_cast<double>(frames - 1 - f) / fade});
            for (int c = 0; c < channels; ++c) {
                // Counted in cycles, not radians; the factor 2 pi is applied in the sine below.
                double phase = 0;
                if (c == 1) {  // exponential sweep: frequency sweep_from * e^(k t / T)
                    // This is the integral of the frequency over time. Multiplying the momentary
                    // frequency by t instead would make the pitch rise too fast.
                    phase = sweep_from * length / sweep_k * (std::exp(sweep_k * t / length) - 1.0);
                } else {
                    // The first channel gets 1000 Hz; from the third on the tones are 250 Hz
                    // apart, from 750 Hz up to 2000 Hz on the eighth, so that most channels can be
                    // told apart by ear.
                    phase = (c == 0 ? 1000.0 : 250.0 * (c + 1)) * t;
                }
                const double v = amplitude * envelope * std::sin(2 * std::numbers::pi * phase);
                block[static_cast<std::size_t>(i * channels + c)] = static_cast<int16_t>(std::lround(v));
            }
        }
        out.write(block.data(), n);
    }
    out.commit(replace);
    Converted result;
    result.onStdout = target.path.empty();
    result.line = "generated " + path + ": " + std::to_string(rate) + " Hz " + std::to_string(channels) +
                  " ch 16-bit, " + std::to_string(frames) + " frames (" + seconds_text(frames, rate) +
                  "): 1 kHz sine" +
                  (channels > 1 ? ", sweep 100 Hz to " + std::to_string(static_cast<int>(sweep_to)) + " Hz" : "");
    return result;
}

}  // namespace zuresample
