// The whole effect against its stored output, bit for bit: the same on every
// platform and build type. Regenerate the file only after a reviewed change
// of the sound (see tools/make_expected_output.cpp).

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/expected_output_scenarios.h"

namespace {

// Answers, per scenario name, the stored bits of both channels.
std::map<std::string, std::vector<std::vector<std::uint32_t>>> readExpected(const char* path) {
    std::map<std::string, std::vector<std::vector<std::uint32_t>>> stored;
    std::ifstream file(path);
    std::string line;
    std::vector<std::vector<std::uint32_t>>* current = nullptr;
    while (std::getline(file, line)) {
        if (line.rfind("# ", 0) == 0) {
            current = &stored[line.substr(2)];
            current->assign(2, {});
            continue;
        }
        if (current == nullptr) continue;
        std::istringstream fields(line);
        std::uint32_t left, right;
        fields >> std::hex >> left >> right;
        (*current)[0].push_back(left);
        (*current)[1].push_back(right);
    }
    return stored;
}

TEST(ExpectedOutput, EveryScenarioMatchesItsStoredBits) {
    const auto stored = readExpected(ORVANE_EXPECTED_OUTPUT);
    ASSERT_EQ(stored.size(), expected::scenarios().size())
        << "read from " << ORVANE_EXPECTED_OUTPUT;
    for (const expected::Scenario& scenario : expected::scenarios()) {
        SCOPED_TRACE(scenario.name);
        const auto found = stored.find(scenario.name);
        ASSERT_NE(found, stored.end());
        const auto out = expected::run(scenario);
        for (int channel = 0; channel < 2; ++channel) {
            ASSERT_EQ(found->second[channel].size(), expected::kFrames);
            for (std::size_t i = 0; i < expected::kFrames; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, &out[channel][i], sizeof bits);
                ASSERT_EQ(bits, found->second[channel][i])
                    << "channel " << channel << ", frame " << i;
            }
        }
    }
}

}  // namespace
