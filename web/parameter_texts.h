// The parameters' texts as the web page shows them: the names, units and
// value texts hosts show beside their own controls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace web {

const char* parameterTitle(std::int32_t index);   // "Rate"; null out of range
const char* parameterUnit(std::int32_t index);    // "Hz", "" for Swap; null out of range
const char* parameterSymbol(std::int32_t index);  // "rate"; null out of range
std::int32_t parameterSteps(std::int32_t index);  // 0 continuous, 1 a switch
// The shown value and its unit ("0.159999 Hz"); false out of range, for NaN
// or when `capacity` bytes are too few.
bool valueText(std::int32_t index, double value, char* text, std::size_t capacity);

}  // namespace web
