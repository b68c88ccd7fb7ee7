// The renders the web page's test compares with the VST 2 library: the
// built-in demo signal through the library at 44100 and 48000 samples per
// second, with two settings. The outputs are kept as hashes of their bits
// (data/web_render_expected.txt), which the page's renders must equal.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "flanger/parameter_description.h"
#include "host/render/demo_signal.h"
#include "tests/support/plugin_host.h"

namespace webrender {

struct Case {
    double sampleRate;  // samples per second, told to the library and the page's context
    const char* name;   // the settings' name
};

inline const std::vector<Case>& cases() {
    static const std::vector<Case> all = {{44100.0, "feedback, phase, swap"},
                                          {44100.0, "demo settings"},
                                          {48000.0, "feedback, phase, swap"},
                                          {48000.0, "demo settings"}};
    return all;
}

// The values, by parameter index, set in this order on a fresh instance.
// "feedback, phase, swap" starts from the start values; "demo settings" are
// the ones the command-line tool applies to its demo, by name.
inline std::vector<std::pair<std::int32_t, float>> settingsOf(const Case& c) {
    using namespace flanger;
    if (std::string(c.name) == "feedback, phase, swap") {
        return {{kFeedback, 0.7f}, {kPhase, 0.5f}, {kSwap, 1.0f}};
    }
    std::vector<std::pair<std::int32_t, float>> settings;
    for (const auto& setting : orvane::demoSettings()) {
        for (std::int32_t index = 0; index < kNumParams; ++index) {
            std::string title = kParameters[index].title;
            for (char& ch : title)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (title == setting.first) settings.emplace_back(index, setting.second);
        }
    }
    return settings;
}

// The demo's two channels, as the tool reads them.
inline std::vector<std::vector<float>> demoInput() {
    auto demo = orvane::makeDemoSignal();
    std::vector<float> interleaved(static_cast<std::size_t>(2 * demo->frames()));
    const std::int64_t read = demo->read(interleaved.data(), demo->frames());
    std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<std::size_t>(read)));
    for (std::size_t i = 0; i < channels[0].size(); ++i) {
        channels[0][i] = interleaved[2 * i];
        channels[1][i] = interleaved[2 * i + 1];
    }
    return channels;
}

// The demo through a fresh instance of the library at the case's rate and
// settings, in blocks of 128 frames (the browser's render quantum; any split
// gives the same output).
inline std::vector<std::vector<float>> render(const Case& c,
                                              const std::vector<std::vector<float>>& input) {
    testhost::Instance instance;
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.sampleRate));
    for (const auto& setting : settingsOf(c)) instance.set(setting.first, setting.second);
    instance.dispatch(effMainsChanged, 0, 1);
    return instance.render(input, {128});
}

// 64-bit FNV-1a over the samples' bits, four bytes each, least significant
// first: a fingerprint the page's test computes the same way.
inline std::uint64_t fingerprint(const std::vector<float>& samples) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const float sample : samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3u;
        }
    }
    return hash;
}

// One line of the stored file: rate, frames, both fingerprints, the name.
inline std::string line(const Case& c, const std::vector<std::vector<float>>& output) {
    char text[160];
    std::snprintf(text, sizeof text, "%.0f %zu %016llx %016llx %s", c.sampleRate, output[0].size(),
                  static_cast<unsigned long long>(fingerprint(output[0])),
                  static_cast<unsigned long long>(fingerprint(output[1])), c.name);
    return text;
}

}  // namespace webrender
