/*
 * Puts the six effect parameters and the bypass switch into the shapes a VST 3 host asks for: the
 * listing by index, info records, plain and normalised values, and texts in both directions.
 * Indices 0-5 give IDs 0-5, and index 6 gives kBypassId. The six take their infos and texts from
 * the flanger's descriptions, while bypass gets fixed fields and the words On/Off. Outgoing ASCII
 * texts are widened to UTF-16 by copyText, and typed UTF-16 is narrowed to ASCII before parsing.
 */
#include "vst3/vst3_parameters.h"

#include <cmath>
#include <cstring>
#include <string>

#include "flanger/parameter_description.h"

namespace orvane_vst3 {

namespace {

constexpr const char* kBypassTitle = "Bypass";
constexpr const char* kBypassOnText = "On";
constexpr const char* kBypassOffText = "Off";
// Room for what a user types into a parameter's field; longer texts are
// none of the parameters' values.
constexpr std::size_t kTypedTextSize = 64;

// The UTF-16 text as ASCII into `out` (kTypedTextSize bytes); false for a
// null text, a character beyond ASCII or a text too long.
bool narrowText(const vst3_char16* text, char* out) {
    if (text == nullptr) return false;
    // At most kTypedTextSize units, terminator included: "On" stores 'O', 'n', 0 and returns true
    // at i = 2, while 64 units with no terminator fall through to false.
    for (std::size_t i = 0; i < kTypedTextSize; ++i) {
        // Any unit of 128 or above rejects the whole text rather than dropping that character.
        if (text[i] >= 128) return false;
        out[i] = static_cast<char>(text[i]);
        if (text[i] == 0) return true;
    }
    return false;
}

std::string trimmed(const char* text) {
    std::string result(text);
    const std::size_t first = result.find_first_not_of(' ');
    // An empty or all-space text gives "", which matches neither On nor Off; "  on " gives "on".
    if (first == std::string::npos) return "";
    return result.substr(first, result.find_last_not_of(' ') - first + 1);
}

// ASCII letters alike in either case, whatever the host's locale.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // Comparing lengths first keeps the loop from reading past the end of `b`.
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isSwitch(vst3_param_id id) { return id == flanger::kSwap || id == kBypassId; }

double switchPlain(vst3_param_id id, double value) {
    // Bypass is on from 0.5 up, while Swap is on only strictly above flanger::kSwapThreshold.
    const bool on = id == kBypassId ? bypassOn(value) : value > flanger::kSwapThreshold;
    return on ? 1.0 : 0.0;
}

}  // namespace

std::int64_t idAtIndex(std::int32_t index) {
    // Example: index 6 gives kBypassId (100), and 7 or -1 gives -1.
    if (index >= 0 && index < flanger::kNumParams) return index;
    if (index == flanger::kNumParams) return kBypassId;
    return -1;
}

double clampedValue(double normalized) {
    if (std::isnan(normalized)) return normalized;
    return normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
}

void copyText(const char* text, vst3_char16* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    std::size_t i = 0;
    for (; text[i] != '\0' && i + 1 < capacity; ++i)
        out[i] = static_cast<vst3_char16>(static_cast<unsigned char>(text[i]));
    // The text is cut to capacity - 1 units, so with capacity 4, "Stereo" becomes "Ste" and a
    // terminator.
    out[i] = 0;
}

bool parameterInfo(std::int32_t index, vst3_parameter_info* info) {
    const std::int64_t id = idAtIndex(index);
    if (info == nullptr || id < 0) return false;
    std::memset(info, 0, sizeof *info);
    info->id = static_cast<vst3_param_id>(id);
    info->unitId = 0;
    if (id == kBypassId) {
        copyText(kBypassTitle, info->title, VST3_STRING128);
        copyText(kBypassTitle, info->shortTitle, VST3_STRING128);
        info->stepCount = 1;
        info->defaultNormalizedValue = 0.0;
        info->flags = VST3_PARAM_CAN_AUTOMATE | VST3_PARAM_BYPASS;
        return true;
    }
    // Bypass has returned above, so `id` is 0-5 here and indexes kParameters within range.
    const flanger::ParameterDescription& description = flanger::kParameters[id];
    copyText(description.title, info->title, VST3_STRING128);
    copyText(description.title, info->shortTitle, VST3_STRING128);
    copyText(description.unit, info->units, VST3_STRING128);
    info->stepCount = description.stepCount;
    info->defaultNormalizedValue = description.defaultValue;
    info->flags = VST3_PARAM_CAN_AUTOMATE;
    return true;
}

double toPlain(vst3_param_id id, double normalized) {
    // Switches snap to 0 or 1 (bypass 0.7 gives 1.0), and the continuous five pass through
    // unchanged. toNormalized below uses the same mapping.
    return isSwitch(id) ? switchPlain(id, normalized) : normalized;
}

double toNormalized(vst3_param_id id, double plain) {
    return isSwitch(id) ? switchPlain(id, plain) : plain;
}

bool valueToText(vst3_param_id id, double normalized, vst3_char16* out) {
    if (out == nullptr || std::isnan(normalized) || !isParameter(id)) return false;
    if (id == kBypassId) {
        copyText(bypassOn(normalized) ? kBypassOnText : kBypassOffText, out, VST3_STRING128);
        return true;
    }
    // The flanger formats into this narrow buffer, which is then widened into the host's 128
    // units.
    char text[VST3_STRING128];
    if (!flanger::valueText(static_cast<flanger::Parameter>(id), normalized, text, sizeof text))
        return false;
    copyText(text, out, VST3_STRING128);
    return true;
}

bool textToValue(vst3_param_id id, const vst3_char16* text, double* normalized) {
    char typed[kTypedTextSize];
    if (normalized == nullptr || !isParameter(id) || !narrowText(text, typed)) return false;
    if (id == kBypassId) {
        // Trimmed and matched without regard to case, so " oN " gives 1.0.
        if (equalsIgnoringCase(trimmed(typed), kBypassOnText)) {
            *normalized = 1.0;
            return true;
        }
        if (equalsIgnoringCase(trimmed(typed), kBypassOffText)) {
            *normalized = 0.0;
            return true;
        }
        return false;
    }
    return flanger::parseValueText(static_cast<flanger::Parameter>(id), typed, normalized);
}

}  // namespace orvane_vst3
