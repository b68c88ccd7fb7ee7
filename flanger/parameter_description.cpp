#include "flanger/parameter_description.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/number_text.h"

namespace flanger {

namespace {

constexpr char kUnswappedText[] = " L   R ";
constexpr char kSwappedText[] = " R   L ";

// The display values' fixed rate in samples per second.
constexpr double kDisplayRate = 44100.0;

// The VST 2 texts carry spaces for alignment in old hosts' fixed columns.
std::string trimmed(const char* text) {
    const char* begin = text;
    while (*begin == ' ') ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ') --end;
    return std::string(begin, end);
}

// Reads a number at the start of [begin, end) as std::from_chars does (no
// leading space, no hexadecimal form, out of range is no number); answers
// where the number ends, or null. `end` points at a terminator.
const char* readNumber(const char* begin, const char* end, double* number) {
#if defined(__EMSCRIPTEN__)
    // The WebAssembly build's standard library has no from_chars for
    // doubles: strtod there runs in the C locale, always, and rounds
    // correctly too. Hexadecimal is cut to its leading 0, as from_chars reads it.
    const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
    if (digits == end || *digits == ' ' || *digits == '\t' || *digits == '+') return nullptr;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        *number = digits == begin ? 0.0 : -0.0;
        return digits + 1;
    }
    char* rest = nullptr;
    errno = 0;
    const double read = std::strtod(begin, &rest);
    // Out of range is a result that overflowed or underflowed to zero; a
    // subnormal result, which strtod flags too, is a number.
    if (rest == begin || (errno == ERANGE && (read == 0.0 || std::isinf(read)))) return nullptr;
    *number = read;
    return rest;
#else
    const auto [rest, error] = std::from_chars(begin, end, *number);
    return error == std::errc() ? rest : nullptr;
#endif
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The text without spaces, for the two Swap texts however they are spaced.
std::string withoutSpaces(const std::string& text) {
    std::string squeezed;
    for (char c : text) {
        if (c != ' ') squeezed += c;
    }
    return squeezed;
}

double inUnitRange(double value) { return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value; }

}  // namespace

double shownValue(Parameter parameter, float value) {
    switch (parameter) {
        // Sweep cycles per second: one cycle takes 11025 / rate samples.
        case kRate: return kDisplayRate * value / 11025.0;
        // The frequency of the first notch for a turning point.
        case kMin:
        case kMax: return kDisplayRate / (value * 256.0 + 1.0);
        case kPhase: return 180.0 * value;
        case kFeedback: return 100.0 * value;
        default: return value;  // Swap: the value itself
    }
}

bool valueFromShown(Parameter parameter, double shown, double* value) {
    switch (parameter) {
        case kRate: *value = shown * 11025.0 / kDisplayRate; return true;
        case kMin:
        case kMax:
            if (!(shown > 0.0)) return false;
            *value = (kDisplayRate / shown - 1.0) / 256.0;
            return true;
        case kPhase: *value = shown / 180.0; return true;
        case kFeedback: *value = shown / 100.0; return true;
        default: *value = shown; return true;  // Swap: the value itself
    }
}

void displayText(Parameter parameter, float value, char* text) {
    if (parameter == kSwap) {
        std::strcpy(text, value > kSwapThreshold ? kSwappedText : kUnswappedText);
        return;
    }
    number_text::formatFloat(static_cast<float>(shownValue(parameter, value)), text);
}

bool valueText(Parameter parameter, double value, char* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0 || !isParameter(parameter) || std::isnan(value)) {
        return false;
    }
    char display[number_text::kTextSize] = {};
    displayText(parameter, static_cast<float>(value), display);
    std::string text = trimmed(display);
    const char* unit = kParameters[parameter].unit;
    if (unit[0] != '\0') text += std::string(" ") + unit;
    const std::size_t length = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return true;
}

bool parseValueText(Parameter parameter, const char* text, double* value) {
    if (text == nullptr || value == nullptr || !isParameter(parameter)) return false;
    const std::string typed = trimmed(text);
    if (parameter == kSwap) {
        const std::string channels = withoutSpaces(typed);
        if (equalsIgnoringCase(channels, "LR")) {
            *value = 0.0;
            return true;
        }
        if (equalsIgnoringCase(channels, "RL")) {
            *value = 1.0;
            return true;
        }
    }
    const char* begin = typed.data();
    const char* end = begin + typed.size();
    if (begin != end && *begin == '+') ++begin;
    double shown = 0.0;
    const char* rest = readNumber(begin, end, &shown);
    if (rest == nullptr || !std::isfinite(shown)) return false;
    const std::string unit = trimmed(std::string(rest, end).c_str());
    const char* ownUnit = kParameters[parameter].unit;
    if (!unit.empty() && !(ownUnit[0] != '\0' && equalsIgnoringCase(unit, ownUnit))) return false;
    double plain = 0.0;
    if (!valueFromShown(parameter, shown, &plain) || std::isnan(plain)) return false;
    *value = inUnitRange(plain);
    return true;
}

}  // namespace flanger
