// Stereo test signals held as two channels of floats, and their bitwise
// comparison: shared by the tests of the engine holder and of the plug-in
// formats that use it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace stereo {

using Signal = std::vector<float>;

struct Stereo {
    Signal left, right;
};

// Uniform noise in [-1, 1) on both channels, the same for the same seed.
Stereo noise(std::size_t frames, std::uint32_t seed);
Stereo silence(std::size_t frames);
bool allFinite(const Stereo& signal);
// Bitwise equality of both channels; reports the first difference.
testing::AssertionResult sameBits(const Stereo& expected, const Stereo& actual);

}  // namespace stereo
