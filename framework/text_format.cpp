// The number-to-text helpers of EffectBase: the sample-rate conversions
// here, the digits themselves in number_text.

#include <cmath>
#include <cstring>

#include "framework/effect_base.h"
#include "framework/number_text.h"

namespace {

// Three spaces, a hyphen-minus, the byte 0xB0 and three spaces: written as
// raw bytes, with no character-set conversion.
constexpr char kMinusText[] = "   -\xB0   ";
constexpr double kDecibelFactor = 20.0;
constexpr double kMillisecondsPerSecond = 1000.0;

}  // namespace

void EffectBase::formatFloat(float value, char* text) { number_text::formatFloat(value, text); }

void EffectBase::formatDecibels(float amplitude, char* text) {
    if (text == nullptr) return;
    if (amplitude > 0.0f) {
        formatFloat(static_cast<float>(kDecibelFactor * std::log10(static_cast<double>(amplitude))),
                    text);
    } else {
        std::strcpy(text, kMinusText);  // zero, negative or NaN: no level to show
    }
}

void EffectBase::formatHertz(float samples, char* text) {
    if (text == nullptr) return;
    const float rate = getSampleRate();
    if (samples == 0.0f || std::isnan(samples)) {
        formatFloat(0.0f, text);
    } else {
        formatFloat(static_cast<float>(static_cast<double>(rate) / static_cast<double>(samples)),
                    text);
    }
}

void EffectBase::formatMilliseconds(float samples, char* text) {
    if (text == nullptr) return;
    const double product = static_cast<double>(samples) * kMillisecondsPerSecond;
    formatFloat(static_cast<float>(product / static_cast<double>(getSampleRate())), text);
}

void EffectBase::formatInteger(std::int32_t value, char* text) {
    number_text::formatInteger(value, text);
}
