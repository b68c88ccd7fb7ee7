// The flanger's processing calls: the block's settings, prepared again only
// after a parameter changed, then one of the sample loop's variants
// (sample_loop.h) runs the samples. The variants give the same bits; which
// one runs depends only on the CPU (sample_loop_dispatch.h).

#include <atomic>

#include "flanger/flanger_effect.h"
#include "flanger/sample_loop.h"
#include "flanger/sample_loop_dispatch.h"

// Every parameter is read once here: a change made while a block runs takes
// effect with the next block.
void FlangerEffect::prepareSettings() {
    constexpr auto relaxed = std::memory_order_relaxed;
    const float maxNow = sweepMax.load(relaxed);
    const float minNow = sweepMin.load(relaxed);
    const float range = static_cast<float>(static_cast<double>(maxNow) - minNow);
    const float feedbackNow = feedback.load(relaxed);
    prepared.line[0] = lines[0].get();
    prepared.line[1] = lines[1].get();
    prepared.increment = static_cast<float>(static_cast<double>(range) * rate.load(relaxed) /
                                            flanger::kIncrementDivisor);
    prepared.sweepMin = minNow;
    prepared.sweepMax = maxNow;
    prepared.rangePhase = static_cast<double>(range) * phase.load(relaxed);
    prepared.feedback = feedbackNow;
    prepared.normaliser = static_cast<float>(1.0 / (1.0 + static_cast<double>(feedbackNow)));
    prepared.swapped = swap.load(relaxed) > kSwapThreshold;
    prepared.twiceMax = 2.0f * maxNow;
    prepared.twiceMin = 2.0f * minNow;
}

template <bool kAccumulate>
void FlangerEffect::runBlock(float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    // One acquire load per block (a plain load on x86); the settings are
    // prepared again only when a parameter was set since they last were.
    const std::uint32_t version = parameterVersion.load(std::memory_order_acquire);
    if (!preparedValid || version != preparedVersion) {
        prepareSettings();
        preparedVersion = version;
        preparedValid = true;
    }
    flanger::BlockSettings& settings = prepared;
    settings.inputs = inputs;
    settings.outputs = outputs;
    settings.accumulate = kAccumulate;
    const flanger::LinePositions start = {writePos, lfoPos[0], lfoPos[1], lfoDir};

    // Blocks of one to three frames are too short for any vector step: they go
    // straight to the per-sample path, without the variant's set-up.
    const flanger::LinePositions next =
        sampleFrames < 4 ? flanger::runFewFrames(settings, start, sampleFrames)
                         : flanger::activeLoopVariant()(settings, start, sampleFrames);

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
