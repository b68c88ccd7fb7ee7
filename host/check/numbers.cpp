// The numbers a plug-in writes and what they cost: subnormal output, and
// the cost of silent input after noise against the cost of noise.

#include <time.h>

#include <algorithm>
#include <cmath>

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

constexpr size_t kSecond = 44100;

// The processing time this thread has used, in seconds: what other
// processes do on the machine does not count.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::string checkSubnormalOutput(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    // Noise, then a long silence: a decaying tail is where subnormal numbers
    // come from.
    constexpr size_t kNoise = kSecond;
    constexpr size_t kLength = kNoise + 4 * kSecond;
    Channels input = noiseChannels(subject.inputs(), kNoise, 121);
    for (auto& channel : input) channel.resize(kLength, 0.0f);
    AEffect* effect = subject.open();
    Subject::start(effect);
    step("processReplacing, noise then silence");
    const Channels output = runThrough(effect, input, kLength, kBlock, subject.outputs());
    Subject::stop(effect);
    Subject::close(effect);
    size_t count = 0;
    std::string first;
    for (size_t c = 0; c < output.size(); ++c) {
        for (size_t i = 0; i < output[c].size(); ++i) {
            if (std::fpclassify(output[c][i]) != FP_SUBNORMAL) continue;
            if (count++ == 0)
                first =
                    format("channel %zu, frame %zu (%g)", c, i, static_cast<double>(output[c][i]));
        }
    }
    if (count > 0) {
        warnOrFailWhenStrict(
            format("%zu subnormal output samples, the first at %s (hosts and "
                   "later plug-ins pay for them on many processors)",
                   count, first.c_str()));
        return format("%zu subnormal samples in 5 s of noise then silence", count);
    }
    return "no subnormal samples in 5 s of noise then silence";
}

std::string checkSilenceCost(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    // Per round: a second of noise, then four of silence; the cost per frame
    // of the noise against that of the silence right after it. The least of
    // three rounds, on this thread's own clock, so other load does not count.
    constexpr size_t kSilenceFrames = 4 * kSecond;
    constexpr int kRounds = 3;
    const Channels noiseInput = noiseChannels(subject.inputs(), kSecond, 131);
    const Channels silentInput(static_cast<size_t>(subject.inputs()),
                               std::vector<float>(kSilenceFrames, 0.0f));
    AEffect* effect = subject.open();
    Subject::start(effect);
    double noiseCost = 1e30;
    double silenceCost = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        step(format("processReplacing, noise, round %d of %d", round + 1, kRounds));
        double start = threadSeconds();
        (void)runThrough(effect, noiseInput, kSecond, kBlock, subject.outputs());
        noiseCost = std::min(noiseCost, (threadSeconds() - start) / kSecond);
        step(format("processReplacing, silence after noise, round %d of %d", round + 1, kRounds));
        start = threadSeconds();
        (void)runThrough(effect, silentInput, kSilenceFrames, kBlock, subject.outputs());
        silenceCost = std::min(silenceCost, (threadSeconds() - start) / kSilenceFrames);
    }
    Subject::stop(effect);
    Subject::close(effect);
    const double ratio = noiseCost > 0.0 ? silenceCost / noiseCost : 1.0;
    const std::string costs =
        format("silence after noise costs %.0f ns a frame, noise %.0f ns (%.1f x)",
               silenceCost * 1e9, noiseCost * 1e9, ratio);
    // Twice the cost, and enough to matter (100 ns a frame is 0.4 % of a
    // core at 44.1 kHz): the typical sign of a decaying tail computed in
    // subnormal numbers.
    constexpr double kRatio = 2.0;
    constexpr double kMatters = 100e-9;
    if (ratio > kRatio && silenceCost > kMatters)
        warn(costs + ": the cost jumps on a decaying tail");
    return costs;
}

}  // namespace

std::vector<Check> numberChecks() {
    return {
        {"subnormal-output",
         "no subnormal numbers in the output of noise then silence (a warning; a failure with "
         "--strict)",
         false, checkSubnormalOutput},
        {"silence-cost",
         "silent input after noise costs no more than twice what noise costs (a warning)", false,
         checkSilenceCost},
    };
}

}  // namespace orvane::check
