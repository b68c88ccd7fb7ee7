// Signals whose answers are easy to reason about, for the tests, the
// benchmarks and the fuzzer. Plain C++ (no test framework), header only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace signals {

// `length` samples of 0.0 with a single 1.0 at sample `at`.
inline std::vector<float> impulse(std::size_t length, std::size_t at = 0) {
    std::vector<float> signal(length, 0.0f);
    signal.at(at) = 1.0f;
    return signal;
}

// xorshift32 noise, scaled exactly to [-1, 1): the same samples on every
// platform and compiler, so stored expected outputs stay comparable. A seed of
// 0 (which xorshift never leaves) counts as 1.
inline std::vector<float> noise(std::size_t length, std::uint32_t seed) {
    std::uint32_t state = seed != 0 ? seed : 1u;
    std::vector<float> signal(length);
    for (float& sample : signal) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sample = static_cast<float>(static_cast<std::int32_t>(state) >> 8) * 0x1p-23f;
    }
    return signal;
}

// The two channels of a stereo signal.
struct Stereo {
    std::vector<float> left, right;
};

// Noise as above on both channels, a different stream on each.
inline Stereo stereoNoise(std::size_t length, std::uint32_t seed) {
    return Stereo{noise(length, seed), noise(length, seed + 0x9e3779b9u)};
}

// A sine of `hertz` at `sampleRate`, starting at phase 0.
inline std::vector<float> sine(std::size_t length, double hertz, double sampleRate = 44100.0) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> signal(length);
    for (std::size_t i = 0; i < length; ++i) {
        signal[i] =
            static_cast<float>(std::sin(2.0 * kPi * hertz * static_cast<double>(i) / sampleRate));
    }
    return signal;
}

// The samples of `signal` that are not exactly 0.0, with their values: the
// taps of an impulse response.
using Taps = std::vector<std::pair<std::size_t, float>>;
inline Taps nonzero(const std::vector<float>& signal) {
    Taps found;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (signal[i] != 0.0f) found.emplace_back(i, signal[i]);
    }
    return found;
}

// Whether every sample is a finite number (no NaN, no infinity).
inline bool allFinite(const std::vector<float>& signal) {
    for (const float sample : signal) {
        if (!std::isfinite(sample)) return false;
    }
    return true;
}

}  // namespace signals
