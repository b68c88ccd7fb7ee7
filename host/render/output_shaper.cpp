/*
 * Shapes a plug-in's output stream. It first drops `latency` frames, then passes exactly as many
 * frames as the input had, then a tail. The tail is either a fixed plan.frames frames or
 * automatic, meaning it goes on while the output is loud and ends after plan.quietFrames quiet
 * frames in a row (which are dropped) or at plan.capFrames. Until endInput gives the input's frame
 * count, every frame after the latency passes and done() stays false. push hands out runs of
 * interleaved frames through the sink.
 */
#include "host/render/output_shaper.h"

#include <algorithm>
#include <cmath>

namespace orvane {

// A negative latency is treated as zero.
OutputShaper::OutputShaper(int channels, int64_t latency, const TailPlan& plan)
    : channels_(channels), latency_(std::max<int64_t>(0, latency)), plan_(plan) {}

void OutputShaper::endInput(int64_t frames) {
    inputEnded_ = true;
    input_ = frames;
}

bool OutputShaper::isQuiet(const float* frame) const {
    for (int c = 0; c < channels_; ++c) {
        // NaN is not quiet: the comparison is false.
        if (!(std::fabs(frame[c]) < kTailQuietLevel)) return false;
    }
    return true;
}

bool OutputShaper::done() const {
    // Nothing can finish before endInput and before every input frame has passed.
    if (!inputEnded_ || passed_ < input_) return false;
    return plan_.automatic ? finished_ : tail_ >= plan_.frames;
}

void OutputShaper::flushPending(const Sink& sink) {
    if (pending_.empty()) return;
    // pending_ holds whole frames, interleaved.
    const int64_t frames = static_cast<int64_t>(pending_.size()) / channels_;
    sink(pending_.data(), frames);
    // Quiet frames that are flushed become part of the tail and count toward it.
    tail_ += frames;
    pending_.clear();
}

void OutputShaper::push(const float* interleaved, int64_t count, const Sink& sink) {
    int64_t i = 0;
    // With a latency of 100, a first push of 64 frames is skipped whole and a second push skips
    // its first 36.
    const int64_t skip = std::min(count, latency_ - skipped_);
    skipped_ += skip;
    i += skip;
    while (i < count && !done()) {
        const float* frame = interleaved + i * channels_;
        if (!inputEnded_ || passed_ < input_) {
            // Once the input's length is known, this run stops at that count, so the remaining
            // frames of the block go to the tail branches.
            const int64_t n = inputEnded_ ? std::min(count - i, input_ - passed_) : count - i;
            sink(frame, n);
            passed_ += n;
            i += n;
        } else if (!plan_.automatic) {
            const int64_t n = std::min(count - i, plan_.frames - tail_);
            sink(frame, n);
            tail_ += n;
            i += n;
        } else if (tail_ + static_cast<int64_t>(pending_.size()) / channels_ >= plan_.capFrames) {
            flushPending(sink);
            capped_ = true;
            finished_ = true;
        } else {
            // A run of loud frames goes on whole; quiet frames wait in
            // pending_ until the output is loud again or has stayed quiet
            // long enough to end the tail.
            const int64_t room =
                plan_.capFrames - tail_ - static_cast<int64_t>(pending_.size()) / channels_;
            int64_t loud = 0;
            while (i + loud < count && loud < room && !isQuiet(frame + loud * channels_)) ++loud;
            if (loud > 0) {
                flushPending(sink);
                sink(frame, loud);
                tail_ += loud;
                i += loud;
                continue;
            }
            pending_.insert(pending_.end(), frame, frame + channels_);
            ++i;
            if (static_cast<int64_t>(pending_.size()) / channels_ >= plan_.quietFrames) {
                pending_.clear();  // the quiet stretch is not part of the tail
                finished_ = true;
            }
        }
    }
}

}  // namespace orvane
