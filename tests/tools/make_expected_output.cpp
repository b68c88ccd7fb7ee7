// Writes the expected output of every scenario, one line per frame with the
// bits of both channels in hexadecimal, to standard output. Regenerate only
// after a reviewed change of the sound:
//   build/release/tests/make_expected_output > tests/data/expected_output.txt

#include <cinttypes>
#include <cstring>

#include "tests/support/expected_output_scenarios.h"

namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

int main() {
    for (const expected::Scenario& scenario : expected::scenarios()) {
        std::printf("# %s\n", scenario.name);
        const auto out = expected::run(scenario);
        for (std::size_t i = 0; i < expected::kFrames; ++i) {
            std::printf("%08" PRIx32 " %08" PRIx32 "\n", bitsOf(out[0][i]), bitsOf(out[1][i]));
        }
    }
    return 0;
}
