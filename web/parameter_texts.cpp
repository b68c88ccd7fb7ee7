/*
 * Maps flanger parameter indices to names, units and symbols through parallel tables, and formats
 * a value by setting it on one shared effect and reading back that effect's display text plus the
 * unit.
 */
#include "web/parameter_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "flanger/flanger_effect.h"

namespace web {

namespace {

// Parallel tables: entry i describes parameter index i, so their order must match the effect's
// numbering.
const char* const kTitles[] = {"Rate", "Min", "Max", "Swap chan", "L/R Phase", "Feedback"};
const char* const kUnits[] = {"Hz", "Hz", "Hz", "", "degrees", "%"};
const char* const kSymbols[] = {"rate", "min", "max", "swap", "phase", "feedback"};

bool isParameter(std::int32_t index) { return index >= 0 && index < flanger::kNumParams; }

// Strips spaces at both ends only; text of all spaces gives "".
std::string trimmed(const char* text) {
    std::string s(text);
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

const char* parameterTitle(std::int32_t index) {
    return isParameter(index) ? kTitles[index] : nullptr;
}
const char* parameterUnit(std::int32_t index) {
    return isParameter(index) ? kUnits[index] : nullptr;
}
const char* parameterSymbol(std::int32_t index) {
    return isParameter(index) ? kSymbols[index] : nullptr;
}
// Out-of-range indices also report 0.
std::int32_t parameterSteps(std::int32_t index) { return index == flanger::kSwap ? 1 : 0; }

bool valueText(std::int32_t index, double value, char* text, std::size_t capacity) {
    if (!isParameter(index) || std::isnan(value)) return false;
    // Built once and reused; parameter values set here persist between calls.
    static FlangerEffect* effect = new FlangerEffect(nullptr);
    effect->setParameter(flanger::kMax, 1e30f);
    effect->setParameter(index, static_cast<float>(value));
    char display[16] = {};
    effect->getParameterDisplay(index, display);
    std::string shown = trimmed(display);
    // Swap's empty unit adds no trailing space.
    if (kUnits[index][0] != '\0') shown += std::string(" ") + kUnits[index];
    // Counts the terminator: "1.0 Hz" needs capacity 7.
    if (shown.size() + 1 > capacity) return false;
    std::memcpy(text, shown.c_str(), shown.size() + 1);
    return true;
}

}  // namespace web
