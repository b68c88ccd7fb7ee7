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
    flanger::BlockSettings& prepared = state.settings;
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
__attribute__((noinline)) void FlangerEffect::prepareAndRun(std::uint32_t version, float** inputs,
                                                            float** outputs,
                                                            std::int32_t sampleFrames) {
    prepareSettings();
    preparedVersion = version;
    if (sampleFrames < 4) {
        flanger::activeFewFrames<kAccumulate>()(state, inputs, outputs, sampleFrames);
        return;
    }
    runVectorBlock<kAccumulate>(inputs, outputs, sampleFrames);
}

template <bool kAccumulate>
__attribute__((noinline)) void FlangerEffect::runVectorBlock(float** inputs, float** outputs,
                                                             std::int32_t sampleFrames) {
    state.settings.inputs = inputs;
    state.settings.outputs = outputs;
    state.settings.accumulate = kAccumulate;
    state.positions = flanger::activeLoopVariant()(state.settings, state.positions, sampleFrames);
}

template void FlangerEffect::prepareAndRun<false>(std::uint32_t, float**, float**, std::int32_t);
template void FlangerEffect::prepareAndRun<true>(std::uint32_t, float**, float**, std::int32_t);
template void FlangerEffect::runVectorBlock<false>(float**, float**, std::int32_t);
template void FlangerEffect::runVectorBlock<true>(float**, float**, std::int32_t);

void FlangerEffect::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runBlock<true>(inputs, outputs, sampleFrames);
}

void FlangerEffect::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runBlock<false>(inputs, outputs, sampleFrames);
}

// The record holds the instance as its framework base, of which FlangerEffect
// is the only derived class in this library.
void FlangerEffect::accumulatingEntry(AEffect* effect, float** inputs, float** outputs,
                                      std::int32_t sampleFrames) {
    static_cast<FlangerEffect*>(static_cast<EffectBase*>(effect->object))
        ->runBlock<true>(inputs, outputs, sampleFrames);
}

void FlangerEffect::replacingEntry(AEffect* effect, float** inputs, float** outputs,
                                   std::int32_t sampleFrames) {
    static_cast<FlangerEffect*>(static_cast<EffectBase*>(effect->object))
        ->runBlock<false>(inputs, outputs, sampleFrames);
}
