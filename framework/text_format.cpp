// The number-to-text helpers of EffectBase. Every text is at most eight
// characters and the terminator; digits are truncated, never rounded.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/effect_base.h"

namespace {

constexpr int kPlaceBudget = 8;  // sign, point and digits each take one place
constexpr double kPositiveLimit = 99999999.0;
constexpr double kNegativeLimit = 9999999.0;  // for the magnitude of negative values
constexpr std::int32_t kIntegerLimit = 100000000;
// Below this, "%7d" would need nine characters or more.
constexpr std::int32_t kIntegerLowerLimit = -10000000;
constexpr char kOverRangeText[] = " Huge!  ";
// Three spaces, a hyphen-minus, the byte 0xB0 and three spaces: written as
// raw bytes, with no character-set conversion.
constexpr char kMinusText[] = "   -\xB0   ";
constexpr double kDecibelFactor = 20.0;
constexpr double kMillisecondsPerSecond = 1000.0;

// A digit from a value in [0, 10) truncated toward zero; a NaN gives 0
// (converting a NaN to an integer would be undefined).
char digitOf(double value) {
    if (!(value >= 0.0 && value < 10.0)) return '0';
    return static_cast<char>('0' + static_cast<int>(value));
}

}  // namespace

void EffectBase::formatFloat(float value, char* text) {
    if (text == nullptr) return;
    double magnitude = value;
    int places = 0;
    bool negative = false;
    // "Not zero or greater" takes in NaN, which so shows as negative.
    if (!(magnitude >= 0.0)) {
        negative = true;
        magnitude = -magnitude;
        ++places;
        if (magnitude > kNegativeLimit) {
            std::strcpy(text, kOverRangeText);
            return;
        }
    } else if (magnitude > kPositiveLimit) {
        std::strcpy(text, kOverRangeText);
        return;
    }

    // Integer parts with one digit too many to leave room for the point
    // (10,000,000 and up, or -1,000,000 and down) are shown whole, truncated,
    // without the point: the digit loop below would drop their leading digit.
    if (magnitude >= (negative ? 1000000.0 : 10000000.0)) {
        std::snprintf(text, kPlaceBudget + 1, negative ? "-%ld" : "%ld",
                      static_cast<long>(magnitude));
        return;
    }

    ++places;  // the decimal point

    // Integer digits from the units leftwards. r is divided, not floored
    // again, so fmod sees the fraction that the division leaves; truncating
    // the fmod still gives the right digit.
    char digits[kPlaceBudget];
    int count = 0;
    double r = std::floor(magnitude);
    digits[count++] = digitOf(std::fmod(r, 10.0));
    r = r / 10.0;
    ++places;
    while (r >= 1.0 && places < kPlaceBudget) {
        digits[count++] = digitOf(std::fmod(r, 10.0));
        r = r / 10.0;
        ++places;
    }

    char* out = text;
    if (negative) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out++ = '.';

    // Fraction digits from the last place leftwards, truncated.
    const int fractionPlaces = kPlaceBudget - places;
    double f = std::fmod(magnitude, 1.0) * std::pow(10.0, fractionPlaces);
    for (int i = fractionPlaces - 1; i >= 0; --i) {
        if (f > 0.0) {
            out[i] = digitOf(std::fmod(f, 10.0));
            f = f / 10.0;
        } else {
            out[i] = '0';  // zero, or a NaN
        }
    }
    out[fractionPlaces] = '\0';
}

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
    if (text == nullptr) return;
    if (value >= kIntegerLimit || value <= kIntegerLowerLimit) {
        std::strcpy(text, kOverRangeText);
    } else {
        std::snprintf(text, kPlaceBudget + 1, "%7d", static_cast<int>(value));
    }
}
