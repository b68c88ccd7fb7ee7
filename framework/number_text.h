// Numbers as VST 2 hosts have always shown them: at most eight characters and
// the terminator, digits truncated, never rounded. Free functions that read
// nothing but their arguments, so that any face of a plug-in can write the
// same texts without an effect instance. [any thread]
#pragma once

#include <cstdint>

namespace number_text {

// Bytes every text below needs: eight characters and the terminator.
constexpr int kTextSize = 9;

// Eight places, sign and point included, truncated; " Huge!  " beyond
// 99999999 (or below -9999999). A NaN shows as a negative number. A null
// `text` is left alone.
void formatFloat(float value, char* text);

// "%7d", or " Huge!  " for values that would need nine characters or more.
// A null `text` is left alone.
void formatInteger(std::int32_t value, char* text);

}  // namespace number_text
