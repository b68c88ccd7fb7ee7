// The number texts. Every text is at most eight characters and the
// terminator; digits are truncated, never rounded.

#include "framework/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace number_text {

namespace {

constexpr int kPlaceBudget = kTextSize - 1;  // sign, point and digits each take one place
constexpr double kPositiveLimit = 99999999.0;
constexpr double kNegativeLimit = 9999999.0;  // for the magnitude of negative values
constexpr std::int32_t kIntegerLimit = 100000000;
// Below this, "%7d" would need nine characters or more.
constexpr std::int32_t kIntegerLowerLimit = -10000000;
constexpr char kOverRangeText[] = " Huge!  ";

// A digit from a value in [0, 10) truncated toward zero; a NaN gives 0
// (converting a NaN to an integer would be undefined).
char digitOf(double value) {
    if (!(value >= 0.0 && value < 10.0)) return '0';
    return static_cast<char>('0' + static_cast<int>(value));
}

}  // namespace

void formatFloat(float value, char* text) {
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

void formatInteger(std::int32_t value, char* text) {
    if (text == nullptr) return;
    if (value >= kIntegerLimit || value <= kIntegerLowerLimit) {
        std::strcpy(text, kOverRangeText);
    } else {
        std::snprintf(text, kPlaceBudget + 1, "%7d", static_cast<int>(value));
    }
}

}  // namespace number_text
