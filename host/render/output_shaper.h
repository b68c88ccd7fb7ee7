// What of a plug-in's output goes into the file: the first `latency` frames
// are dropped (they hold the plug-in's delay, not the input's sound), then
// as many frames as the input had, then the tail: a fixed number of frames,
// or, in the automatic mode, frames until the output has stayed quiet for a
// while (the quiet stretch itself is left out) or a cap is reached.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orvane {

// Quiet means every channel below -120 dBFS.
constexpr double kTailQuietLevel = 1e-6;
constexpr double kTailQuietSeconds = 1.0;
// The longest automatic tail, in seconds: a plug-in that never falls quiet
// (an oscillator, an endless feedback loop) still ends.
constexpr double kTailCapSeconds = 60.0;

struct TailPlan {
    bool automatic = false;   // else `frames` of tail exactly
    int64_t frames = 0;       // the fixed tail, in frames
    int64_t quietFrames = 0;  // automatic: how long the output must stay quiet
    int64_t capFrames = 0;    // automatic: the longest tail
};

class OutputShaper {
   public:
    // Receives frames that belong in the file, interleaved, `count` frames.
    using Sink = std::function<void(const float* interleaved, int64_t count)>;

    OutputShaper(int channels, int64_t latency, const TailPlan& plan);

    // Changes the latency; only before the first push().
    void setLatency(int64_t latency) { latency_ = latency < 0 ? 0 : latency; }
    // The input has ended after `frames` frames; the frames processed from
    // now on are silence fed in for the latency and the tail.
    void endInput(int64_t frames);
    // Takes `count` frames of the plug-in's output and passes on those that
    // belong in the file, in order.
    void push(const float* interleaved, int64_t count, const Sink& sink);
    // True once every frame the file needs has been passed on.
    bool done() const;

    int64_t tailFrames() const { return tail_; }  // frames of tail passed on
    bool capped() const { return capped_; }       // the automatic tail hit its cap

   private:
    void flushPending(const Sink& sink);
    bool isQuiet(const float* frame) const;

    int channels_;
    int64_t latency_;
    TailPlan plan_;
    int64_t skipped_ = 0;
    bool inputEnded_ = false;
    int64_t input_ = 0;
    int64_t passed_ = 0;  // input frames passed on
    int64_t tail_ = 0;
    bool finished_ = false;
    bool capped_ = false;
    std::vector<float> pending_;  // a quiet stretch not yet known to be the end
};

}  // namespace orvane
