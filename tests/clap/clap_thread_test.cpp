// The main thread's calls (values, texts, parameter infos, state save and
// load) while the audio thread processes with parameter events: no data race
// (the ThreadSanitizer build runs this) and finite output throughout.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "tests/clap/clap_test_host.h"
#include "tests/support/signals.h"

namespace {

TEST(ClapThreads, MainThreadCallsWhileTheAudioThreadProcesses) {
    claphost::Library* library = claphost::Library::open(claphost::orvaneClapPath());
    ASSERT_NE(library, nullptr);
    claphost::Host host(/*offerParams=*/true);
    claphost::Instance clap(*library, "org.orvane.flanger", host);
    ASSERT_NE(clap.plugin(), nullptr);
    // The state is captured before start, so each later load restores the initial values.
    const std::vector<std::uint8_t> state = clap.save();
    // A maximum of 256 frames matches the block size the audio thread processes.
    ASSERT_TRUE(clap.start(44100.0, 1, 256));

    // The flag is atomic because the audio thread writes it while the main thread runs, and it is
    // read only after join.
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        const std::vector<float> in[2] = {signals::noise(256, 3), signals::noise(256, 4)};
        std::vector<float> out[2] = {std::vector<float>(256), std::vector<float>(256)};
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        for (int block = 0; block < 400; ++block) {
            claphost::Events events;
            // Each block gets one event: its offset is block % 256 within the 256-frame block, its
            // parameter cycles through IDs 0 to 5, and its value steps 0, 0.1 and so on up to 1.0.
            events.add(static_cast<std::uint32_t>(block % 256), static_cast<clap_id>(block % 6),
                       (block % 11) / 10.0);
            clap.process(inputs, outputs, 256, &events);
            for (const auto& channel : out) {
                for (float sample : channel) {
                    if (!std::isfinite(sample)) finite = false;
                }
            }
        }
    });
    const clap_plugin_params* params = clap.params();
    // These calls run concurrently with process: 200 rounds, each querying the value, text and
    // info of all six IDs and then saving and reloading the state.
    for (int round = 0; round < 200; ++round) {
        for (clap_id id = 0; id < 6; ++id) {
            double value = 0.0;
            params->get_value(clap.plugin(), id, &value);
            char text[32];
            params->value_to_text(clap.plugin(), id, value, text, sizeof text);
            clap_param_info info;
            params->get_info(clap.plugin(), id, &info);
        }
        clap.save();
        clap.load(state);
    }
    // Joining before the check ensures every block's output has been scanned.
    audio.join();
    EXPECT_TRUE(finite);
}

}  // namespace
