#include "formats/engine_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "flanger/flanger_effect.h"

namespace formats {

namespace {

// Max comes before Min: the engine cuts a Min above the Max it holds, so a
// Min and a higher Max that change together must find the new Max in place.
constexpr flanger::Parameter kApplyOrder[flanger::kNumParams] = {
    flanger::kRate, flanger::kMax,   flanger::kMin,
    flanger::kSwap, flanger::kPhase, flanger::kFeedback};

bool isParameter(std::int32_t index) { return index >= 0 && index < flanger::kNumParams; }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::unique_ptr<EngineDriver> EngineDriver::create(double sampleRate) {
    std::unique_ptr<FlangerEffect> engine(new (std::nothrow) FlangerEffect(nullptr));
    if (engine == nullptr || !engine->hasLines()) return nullptr;
    engine->setSampleRate(static_cast<float>(sampleRate));
    return std::unique_ptr<EngineDriver>(new (std::nothrow) EngineDriver(std::move(engine)));
}

EngineDriver::EngineDriver(std::unique_ptr<FlangerEffect> engine) : engine(std::move(engine)) {
    std::copy(std::begin(flanger::kDefaultValues), std::end(flanger::kDefaultValues), wanted);
    std::copy(std::begin(flanger::kDefaultValues), std::end(flanger::kDefaultValues), handed);
}

EngineDriver::~EngineDriver() = default;

void EngineDriver::reset() { engine->restart(); }

void EngineDriver::setParameter(std::int32_t index, float value) {
    if (!isParameter(index) || std::isnan(value)) return;
    wanted[index] = value;
    pending = pending || !sameBits(value, handed[index]);
}

void EngineDriver::setParameterEvent(std::int32_t index, float value) {
    if (!isParameter(index) || std::isnan(value)) return;
    wanted[index] = value;
    // A NaN matches no wanted value, which is never NaN.
    handed[index] = std::numeric_limits<float>::quiet_NaN();
    pending = true;
}

float EngineDriver::engineParameter(std::int32_t index) const {
    return isParameter(index) ? engine->getParameter(index) : 0.0f;
}

void EngineDriver::applyParameters() {
    if (!pending) return;
    pending = false;
    for (const flanger::Parameter index : kApplyOrder) {
        if (sameBits(wanted[index], handed[index])) continue;
        engine->setParameter(index, wanted[index]);
        handed[index] = wanted[index];
    }
}

void EngineDriver::processCarefully(const float* const inputs[2], float* const outputs[2],
                                    std::uint32_t frames) {
    applyParameters();
    const bool allConnected = inputs[0] != nullptr && inputs[1] != nullptr &&
                              outputs[0] != nullptr && outputs[1] != nullptr;
    if (allConnected) {
        runEngine(inputs, outputs, frames);
        return;
    }
    // Some buffer is missing: run through the scratch memory in short calls,
    // which gives the same output as one call.
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t count = std::min(frames - done, kScratchFrames);
        const float* in[2];
        float* out[2];
        for (int channel = 0; channel < 2; ++channel) {
            in[channel] = inputs[channel] != nullptr ? inputs[channel] + done : silence;
            out[channel] = outputs[channel] != nullptr ? outputs[channel] + done : discard[channel];
        }
        runEngine(in, out, count);
        done += count;
    }
}

void EngineDriver::runEngine(const float* const inputs[2], float* const outputs[2],
                             std::uint32_t frames) {
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t count = std::min(frames - done, kMaxEngineFrames);
        // The engine takes non-const channel arrays but only reads the inputs.
        float* in[2] = {const_cast<float*>(inputs[0]) + done, const_cast<float*>(inputs[1]) + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        engine->processReplacing(in, out, static_cast<std::int32_t>(count));
        done += count;
    }
}

}  // namespace formats
