/*
 * String helpers: trimming and lowercasing by the C character classes, dBFS and
 * four-character-code text, and a printf into std::string that the dBFS helper builds on.
 */
#include "host/common/text.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace orvane {

std::string trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string decibels(double amplitude) {
    // Zero, negative and NaN all fail this test and print as silence. For example, 0.5 gives 20 ×
    // log10(0.5) ≈ -6.02, shown as "-6.0 dBFS".
    if (!(amplitude > 0.0)) return "-inf dBFS";
    return format("%.1f dBFS", 20.0 * std::log10(amplitude));
}

std::string format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The first vsnprintf, run on a copy, only measures. This call writes the text, and size() + 1
    // lets its terminating null land in the slot std::string keeps after the last character. A
    // negative length from an encoding error leaves the result empty.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
    va_end(arguments);
    return text;
}

std::string fourCharacters(int32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(static_cast<uint32_t>(code) >> shift);
        text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
    }
    return text;
}

}  // namespace orvane
