// The flanger's processing calls: the block's settings are read once, then
// one of the sample loop's variants (sample_loop.h) runs the samples. The
// variants give the same bits; which one runs depends only on the CPU.

#include <atomic>
#include <cstring>

#include "flanger/flanger_effect.h"
#include "flanger/sample_loop.h"

namespace flanger {

namespace {

SimdLevel detectSimdLevel() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The compiler's runtime reads the CPU's features (and whether the
    // operating system saves the 256-bit registers) with CPUID.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
#endif
#if defined(__SSE2__)
    return SimdLevel::kSse2;
#else
    return SimdLevel::kScalar;
#endif
}

SimdLevel lower(SimdLevel a, SimdLevel b) { return a < b ? a : b; }

LoopVariant variantFor(SimdLevel level) {
    switch (level) {
        case SimdLevel::kAvx2: return runAvx2;
        case SimdLevel::kSse2: return runSse2;
        default: return runScalar;
    }
}

// Set while the library loads, before any instance exists. The variant in use
// changes only through limitSimdLevel.
const SimdLevel supportedLevel = detectSimdLevel();
std::atomic<SimdLevel> activeLevel{supportedLevel};
std::atomic<LoopVariant> activeVariant{variantFor(supportedLevel)};
static_assert(std::atomic<LoopVariant>::is_always_lock_free, "read on the audio thread");

}  // namespace

SimdLevel supportedSimdLevel() { return supportedLevel; }

void limitSimdLevel(SimdLevel level) {
    const SimdLevel used = lower(level, supportedLevel);
    activeLevel.store(used, std::memory_order_relaxed);
    activeVariant.store(variantFor(used), std::memory_order_relaxed);
}

SimdLevel activeSimdLevel() { return activeLevel.load(std::memory_order_relaxed); }

LoopVariant activeLoopVariant() { return activeVariant.load(std::memory_order_relaxed); }

SweepState runScalar(const BlockRun& run, std::int32_t count) {
    Cursor cursor(run);
    float pos0[kSweepStretch];
    float dir[kSweepStretch];
    float lastPos0 = 0.0f;
    float lastDir = 1.0f;
    for (std::int32_t i = 0; i < count; i += kSweepStretch) {
        const std::int32_t length = count - i < kSweepStretch ? count - i : kSweepStretch;
        advanceSweep(run, cursor, pos0, dir, length);
        for (std::int32_t k = 0; k < length; ++k) {
            runSample(run, cursor.writePos, i + k, pos0[k], placeLine1(run, pos0[k], dir[k]));
            cursor.writePos = (cursor.writePos + 1) & kLineMask;
        }
        lastPos0 = pos0[length - 1];
        lastDir = dir[length - 1];
    }
    return {cursor.writePos, cursor.position, placeLine1(run, lastPos0, lastDir), cursor.direction};
}

}  // namespace flanger

template <bool kAccumulate>
void FlangerEffect::runBlock(float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    constexpr auto relaxed = std::memory_order_relaxed;
    static_assert(kLineLength == flanger::kLineLength, "one line length");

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
        cachedIncrement = static_cast<float>(static_cast<double>(range) * rateNow /
                                             flanger::kIncrementDivisor);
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

    flanger::BlockRun run;
    run.inputs = inputs;
    run.outputs = outputs;
    run.line[0] = lines[0].get();
    run.line[1] = lines[1].get();
    run.accumulate = kAccumulate;
    run.increment = increment;
    run.sweepMin = minNow;
    run.sweepMax = maxNow;
    run.rangePhase = static_cast<double>(range) * phase.load(relaxed);
    run.feedback = feedbackNow;
    run.normaliser = normaliser;
    run.swapped = swap.load(relaxed) > kSwapThreshold;
    run.twiceMax = 2.0f * maxNow;
    run.twiceMin = 2.0f * minNow;
    run.writePos = writePos;
    run.lfoPos0 = lfoPos[0];
    run.lfoDir = lfoDir;

    const flanger::SweepState next = flanger::activeLoopVariant()(run, sampleFrames);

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
