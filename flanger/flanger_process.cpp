// The flanger's processing calls: the block's settings are read once, then
// one of the sample loop's variants (sample_loop.h) runs the samples. The
// variants give the same bits; which one runs depends only on the CPU
// (sample_loop_dispatch.h).

#include <atomic>
#include <cstring>

#include "flanger/flanger_effect.h"
#include "flanger/sample_loop.h"
#include "flanger/sample_loop_dispatch.h"

template <bool kAccumulate>
void FlangerEffect::runBlock(float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    constexpr auto relaxed = std::memory_order_relaxed;

    // Every parameter is read once per call: a change made while a block runs
    // takes effect with the next block.
    const float maxNow = sweepMax.load(relaxed);
    const float minNow = sweepMin.load(relaxed);
    const float range = static_cast<float>(static_cast<double>(maxNow) - minNow);
    const float rateNow = rate.load(relaxed);
    const float feedbackNow = feedback.load(relaxed);
    // The divisions, only when their operands changed (compared bit for bit:
    // -0.0 and +0.0 give quotients of different signs).
    auto bits = [](float value) {
        std::uint32_t pattern;
        std::memcpy(&pattern, &value, sizeof pattern);
        return pattern;
    };
    if (!quotientsKnown || bits(range) != incrementFrom[0] || bits(rateNow) != incrementFrom[1]) {
        cachedIncrement =
            static_cast<float>(static_cast<double>(range) * rateNow / flanger::kIncrementDivisor);
        incrementFrom[0] = bits(range);
        incrementFrom[1] = bits(rateNow);
    }
    if (!quotientsKnown || bits(feedbackNow) != normaliserFrom) {
        cachedNormaliser = static_cast<float>(1.0 / (1.0 + static_cast<double>(feedbackNow)));
        normaliserFrom = bits(feedbackNow);
    }
    quotientsKnown = true;
    const float increment = cachedIncrement;
    const float normaliser = cachedNormaliser;

    flanger::BlockSettings settings;
    settings.inputs = inputs;
    settings.outputs = outputs;
    settings.line[0] = lines[0].get();
    settings.line[1] = lines[1].get();
    settings.accumulate = kAccumulate;
    settings.increment = increment;
    settings.sweepMin = minNow;
    settings.sweepMax = maxNow;
    settings.rangePhase = static_cast<double>(range) * phase.load(relaxed);
    settings.feedback = feedbackNow;
    settings.normaliser = normaliser;
    settings.swapped = swap.load(relaxed) > kSwapThreshold;
    settings.twiceMax = 2.0f * maxNow;
    settings.twiceMin = 2.0f * minNow;
    const flanger::LinePositions start = {writePos, lfoPos[0], lfoPos[1], lfoDir};

    const flanger::LinePositions next = flanger::activeLoopVariant()(settings, start, sampleFrames);

    writePos = next.writePos;
    lfoPos[0] = next.lfoPos0;
    lfoPos[1] = next.lfoPos1;
    lfoDir = next.lfoDir;
}

void FlangerEffect::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runBlock<true>(inputs, outputs, sampleFrames);
}

void FlangerEffect::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runBlock<false>(inputs, outputs, sampleFrames);
}
