// The stored fingerprints that the web page's renders must equal are those of
// the VST 2 library's own renders of the demo (see
// tools/make_web_render_expected.cpp): a change of the sound or of the demo
// shows here first, in the native build.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/web_render_cases.h"

namespace {

TEST(WebRenderExpected, StoredFingerprintsAreTheLibrarysRendersOfTheDemo) {
    std::ifstream file(ORVANE_WEB_RENDER_EXPECTED);
    ASSERT_TRUE(file) << "cannot read " << ORVANE_WEB_RENDER_EXPECTED;
    std::vector<std::string> stored;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') stored.push_back(line);
    }
    ASSERT_EQ(stored.size(), webrender::cases().size());
    const auto input = webrender::demoInput();
    for (std::size_t k = 0; k < webrender::cases().size(); ++k) {
        const webrender::Case& c = webrender::cases()[k];
        SCOPED_TRACE(std::to_string(c.sampleRate) + " " + c.name);
        EXPECT_EQ(webrender::line(c, webrender::render(c, input)), stored[k]);
    }
}

}  // namespace
