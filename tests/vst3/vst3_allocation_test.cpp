// The VST 3 plug-in's audio-thread calls (process with parameter queues,
// flushes, setProcessing, the controller's conversions that hosts call
// there) allocate nothing. Runs in a binary whose counter sees every
// allocation in the process.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "tests/support/signals.h"
#include "tests/vst3/vst3_test_host.h"

namespace {

TEST(Vst3AudioThreadAllocations, NoneInProcessFlushSetProcessingOrConversions) {
    constexpr std::int32_t kLongestBlock = 4096;
    std::string error;
    vst3host::Module* module = vst3host::Module::open(ORVANE_VST3_MODULE, error);
    ASSERT_NE(module, nullptr) << error;
    vst3host::Instance instance(*module);
    ASSERT_TRUE(instance.start(48000.0, kLongestBlock)) << instance.error();

    // Points at every position of interest, values ordinary and not, for
    // the six, bypass and an unknown ID.
    vst3host::ParameterChanges changes;
    const double values[] = {0.0, 1.0, 0.5, -4.0, 9.0, std::numeric_limits<double>::quiet_NaN(),
                             0.03};
    std::int32_t offset = 0;
    for (double value : values) {
        for (vst3_param_id id : {0u, 1u, 2u, 3u, 4u, 5u, 100u, 7u}) changes.add(id, offset, value);
        offset += 500;
    }
    std::vector<float> in[2] = {signals::noise(kLongestBlock, 1), signals::noise(kLongestBlock, 2)};
    std::vector<float> out[2] = {std::vector<float>(kLongestBlock),
                                 std::vector<float>(kLongestBlock)};
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    vst3_audio_processor* processor = instance.processor();
    vst3_edit_controller* controller = instance.controller();

    allocation_counter::start();
    for (std::int32_t frames : {kLongestBlock, 1, 64, 0}) {
        instance.process(inputs, outputs, frames, &changes);
        instance.process(inputs, outputs, frames, &changes, /*inPlace=*/true, VST3_PROCESS_OFFLINE);
    }
    instance.flush(&changes);
    processor->table->setProcessing(processor, 0);
    processor->table->setProcessing(processor, 1);
    for (vst3_param_id id : {0u, 3u, 100u}) {
        controller->table->plainParamToNormalized(controller, id, 0.5);
        controller->table->normalizedParamToPlain(controller, id, 0.5);
        controller->table->getParamNormalized(controller, id);
    }
    processor->table->getTailSamples(processor);
    const std::size_t allocated = allocation_counter::stop();
    EXPECT_EQ(allocated, 0u) << "heap allocations on the audio thread";
}

}  // namespace
