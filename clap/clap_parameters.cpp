#include "clap/clap_parameters.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace orvane_clap {

namespace {

using flanger::kNumParams;

// Room for any text of the engine's: names, labels and display texts are at
// most nine characters.
constexpr std::size_t kEngineTextSize = 32;

// The engine's texts carry spaces for alignment in old hosts' fixed columns.
std::string trimmed(const char* text) {
    const char* begin = text;
    while (*begin == ' ') ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ') --end;
    return std::string(begin, end);
}

std::string engineName(FlangerEffect& texts, std::int32_t index) {
    char text[kEngineTextSize] = {};
    texts.getParameterName(index, text);
    return trimmed(text);
}

std::string engineLabel(FlangerEffect& texts, std::int32_t index) {
    char text[kEngineTextSize] = {};
    texts.getParameterLabel(index, text);
    return trimmed(text);
}

// Swap's label is not a unit but its unswapped display text ("L   R"): shown
// beside the value it would read "R   L L   R".
bool hasUnit(std::int32_t index) { return index != flanger::kSwap; }

void copyText(const std::string& text, char* out, std::size_t capacity) {
    const std::size_t length = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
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

// The plain value for a number shown in the parameter's unit: the inverse of
// the engine's display formulas at their fixed 44100 samples per second.
// False where no value shows that number (a frequency of zero or below).
bool plainFromShown(std::int32_t index, double shown, double* plain) {
    switch (index) {
        case flanger::kRate: *plain = shown * 11025.0 / 44100.0; return true;  // Hz
        case flanger::kMin:
        case flanger::kMax:  // Hz of the first notch: 44100 / (position × 256 + 1)
            if (!(shown > 0.0)) return false;
            *plain = (44100.0 / shown - 1.0) / 256.0;
            return true;
        case flanger::kPhase: *plain = shown / 180.0; return true;     // degrees
        case flanger::kFeedback: *plain = shown / 100.0; return true;  // percent
        default: *plain = shown; return true;                          // Swap: the plain value
    }
}

}  // namespace

bool isParameterId(clap_id id) { return id < static_cast<clap_id>(kNumParams); }

bool engineValue(double value, float* stored) {
    if (std::isnan(value)) return false;
    const double inRange = value < kMinValue ? kMinValue : value > kMaxValue ? kMaxValue : value;
    *stored = static_cast<float>(inRange);
    return true;
}

bool parameterInfo(FlangerEffect& texts, std::uint32_t index, clap_param_info* info) {
    if (info == nullptr || !isParameterId(index)) return false;
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    copyText(engineName(texts, static_cast<std::int32_t>(index)), info->name, sizeof info->name);
    info->module[0] = '\0';
    info->min_value = kMinValue;
    info->max_value = kMaxValue;
    info->default_value = flanger::kDefaultValues[index];
    return true;
}

bool valueToText(FlangerEffect& texts, clap_id id, double value, char* out,
                 std::uint32_t capacity) {
    if (out == nullptr || capacity == 0 || !isParameterId(id) || std::isnan(value)) return false;
    const auto index = static_cast<std::int32_t>(id);
    // Shown unclamped, as a VST 2 host shows whatever it stored. Max goes to
    // infinity first, so that the coupling leaves any Min as it is.
    texts.setParameter(flanger::kMax, INFINITY);
    texts.setParameter(index, static_cast<float>(value));
    char display[kEngineTextSize] = {};
    texts.getParameterDisplay(index, display);
    std::string text = trimmed(display);
    if (hasUnit(index)) text += " " + engineLabel(texts, index);
    copyText(text, out, capacity);
    return true;
}

bool textToValue(FlangerEffect& texts, clap_id id, const char* text, double* value) {
    if (text == nullptr || value == nullptr || !isParameterId(id)) return false;
    const auto index = static_cast<std::int32_t>(id);
    const std::string typed = trimmed(text);
    double plain = 0.0;
    if (index == flanger::kSwap) {
        const std::string channels = withoutSpaces(typed);
        if (equalsIgnoringCase(channels, "LR")) {
            *value = kMinValue;
            return true;
        }
        if (equalsIgnoringCase(channels, "RL")) {
            *value = kMaxValue;
            return true;
        }
    }
    // from_chars reads the C locale's decimal point whatever the host's locale is.
    const char* begin = typed.data();
    const char* end = begin + typed.size();
    if (begin != end && *begin == '+') ++begin;
    double shown = 0.0;
    const auto [rest, error] = std::from_chars(begin, end, shown);
    if (error != std::errc() || !std::isfinite(shown)) return false;
    const std::string unit = trimmed(std::string(rest, end).c_str());
    if (!unit.empty() && !(hasUnit(index) && equalsIgnoringCase(unit, engineLabel(texts, index)))) {
        return false;
    }
    if (!plainFromShown(index, shown, &plain) || std::isnan(plain)) return false;
    *value = plain < kMinValue ? kMinValue : plain > kMaxValue ? kMaxValue : plain;
    return true;
}

}  // namespace orvane_clap
