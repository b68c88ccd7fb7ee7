// Bitwise equality of two sample arrays, for GoogleTest assertions: unlike
// ==, it tells -0.0 from 0.0 and a NaN equals the same NaN.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/signals.h"

namespace testsupport {

// Reports the first difference, or that the lengths differ.
inline testing::AssertionResult sameBits(const std::vector<float>& expected,
                                         const std::vector<float>& actual) {
    if (expected.size() != actual.size()) {
        return testing::AssertionFailure()
               << "lengths differ: " << expected.size() << " vs " << actual.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0) {
            return testing::AssertionFailure()
                   << "first difference at sample " << i << ": expected " << expected[i] << ", got "
                   << actual[i];
        }
    }
    return testing::AssertionSuccess();
}

// Both channels bit for bit; reports the first difference and its channel.
inline testing::AssertionResult sameBits(const signals::Stereo& expected,
                                         const signals::Stereo& actual) {
    testing::AssertionResult left = sameBits(expected.left, actual.left);
    if (!left) return left << " (left channel)";
    testing::AssertionResult right = sameBits(expected.right, actual.right);
    if (!right) return right << " (right channel)";
    return testing::AssertionSuccess();
}

}  // namespace testsupport
