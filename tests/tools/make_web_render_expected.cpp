// Writes the fingerprints of the VST 2 library's renders of the demo that the
// web page's test compares with (support/web_render_cases.h). Regenerate only
// after a reviewed change of the sound or of the demo:
//   build/release/tests/make_web_render_expected > tests/data/web_render_expected.txt

#include <cstdio>

#include "tests/support/web_render_cases.h"

int main() {
    std::printf(
        "# The demo through the VST 2 library: sample rate, frames, the left and right\n"
        "# outputs' 64-bit FNV-1a over their float bits, the settings' name.\n");
    const auto input = webrender::demoInput();
    for (const webrender::Case& c : webrender::cases()) {
        std::printf("%s\n", webrender::line(c, webrender::render(c, input)).c_str());
    }
    return 0;
}
