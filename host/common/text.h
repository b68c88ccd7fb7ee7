// Small text helpers shared by the commands.
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

std::string trim(const std::string& text);
std::string lowercase(std::string text);
// A level as dBFS with one decimal, "-inf" for silence.
std::string decibels(double amplitude);
// A four-character code (a record's magic or unique ID) as text, with
// anything that is not printable shown as '.'.
std::string fourCharacters(int32_t code);
// printf into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orvane
