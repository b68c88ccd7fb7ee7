// The VST 2 library pads its texts with spaces for old hosts' fixed
// columns; the other formats show them without.
#pragma once

#include <string>

namespace testsupport {

// `text` without its leading and trailing spaces.
inline std::string withoutPadding(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace testsupport
