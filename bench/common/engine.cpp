/*
 * Adapts `Ours` to the `Engine` interface, and builds specs whose factory overrides the case's
 * quality and timing on a copy of its format.
 */
#include "common/engine.h"

namespace zubench {

namespace {

class OursEngine final : public Engine {
public:
    explicit OursEngine(const Format &f)
        : ours_(f), frame_bytes_(static_cast<std::size_t>(f.inChannels * f.sampleBytes)) {}
    // `feed` counts bytes: 960 stereo 16-bit frames become 960 x 4 = 3840. An instance whose setup
    // failed reports -1 without being fed.
    long process(const uint8_t *in, std::size_t frames, void *out, std::size_t room) override {
        return ours_.ok() ? ours_.feed(in, frames * frame_bytes_, out, room) : -1;
    }

private:
    Ours ours_;
    std::size_t frame_bytes_;
};

}  // namespace

EngineSpec ours_spec(int q, bool continuous) {
    return {"zuResample q" + std::to_string(q) + (continuous ? " cont" : ""), true, q,
            [q, continuous](const Format &f) {
                Format g = f;
                g.quality = q;
                g.continuous = continuous ? 1 : 0;
                return std::unique_ptr<Engine>(new OursEngine(g));
            },
            continuous};
}

}  // namespace zubench
