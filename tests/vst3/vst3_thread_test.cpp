// The controller's calls (views, conversions, texts, parameter infos) and
// state saves and loads on a second thread while the audio thread processes
// with parameter queues: no data race (the ThreadSanitizer build runs this)
// and finite output throughout.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "tests/support/plugin_loader.h"
#include "tests/support/signals.h"
#include "tests/vst3/vst3_test_host.h"

namespace {

TEST(Vst3Threads, ControllerCallsWhileTheAudioThreadProcesses) {
    std::string error;
    vst3host::Module* module = vst3host::Module::open(
        testhost::testedPlugin("ORVANE_TEST_VST3", ORVANE_VST3_MODULE), error);
    ASSERT_NE(module, nullptr) << error;
    vst3host::Instance instance(*module);
    ASSERT_TRUE(instance.ok()) << instance.error();
    // The state is saved before start, so each round's load puts back the same bytes while the
    // audio thread keeps changing parameters through its queues.
    const std::vector<std::uint8_t> state = instance.save();
    ASSERT_TRUE(instance.start(44100.0, 256)) << instance.error();

    std::atomic<bool> finite{true};
    std::thread audio([&] {
        // Fixed noise with seeds 3 and 4 is reused for all 400 blocks; 256 frames matches the
        // maxBlock given to start.
        const std::vector<float> in[2] = {signals::noise(256, 3), signals::noise(256, 4)};
        std::vector<float> out[2] = {std::vector<float>(256), std::vector<float>(256)};
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        for (int block = 0; block < 400; ++block) {
            vst3host::ParameterChanges changes;
            // The IDs cycle 0 to 5 and then 100 (blocks 6, 13, 20 give 100). The offset block %
            // 256 stays inside the 256-frame block, and the values step through 0.0 to 1.0 in
            // tenths.
            const vst3_param_id id = block % 7 == 6 ? 100 : static_cast<vst3_param_id>(block % 7);
            changes.add(id, block % 256, (block % 11) / 10.0);
            // Even blocks run in place and odd blocks with separate buffers. The result is
            // ignored; only the output samples are checked.
            instance.process(inputs, outputs, 256, &changes, block % 2 == 0);
            for (const auto& channel : out) {
                for (float sample : channel) {
                    // The flag only ever goes from true to false and is read after join.
                    if (!std::isfinite(sample)) finite = false;
                }
            }
        }
    });
    vst3_edit_controller* controller = instance.controller();
    vst3_audio_processor* processor = instance.processor();
    for (int round = 0; round < 200; ++round) {
        // These are the same IDs the audio thread changes, 100 included. Each value is read and
        // written back unchanged, then converted both ways and to text.
        for (vst3_param_id id : {0u, 1u, 2u, 3u, 4u, 5u, 100u}) {
            const double value = controller->table->getParamNormalized(controller, id);
            controller->table->setParamNormalized(controller, id, value);
            const double plain = controller->table->normalizedParamToPlain(controller, id, value);
            controller->table->plainParamToNormalized(controller, id, plain);
            vst3_char16 text[VST3_STRING128];
            controller->table->getParamStringByValue(controller, id, value, text);
        }
        vst3_parameter_info info;
        // round % 7 is an index, not an ID. Results here are ignored: the test looks only for
        // races and finite output.
        controller->table->getParameterInfo(controller, round % 7, &info);
        processor->table->getTailSamples(processor);
        processor->table->getLatencySamples(processor);
        instance.save();
        instance.load(state);
    }
    // The 400 blocks may end before or after the 200 rounds, so the flag is read only after join.
    audio.join();
    EXPECT_TRUE(finite);
}

}  // namespace
