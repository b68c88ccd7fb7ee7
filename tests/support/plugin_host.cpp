/*
 * Drives the plug-in under test through its VST 2 record. PluginLibrary opens the library once,
 * and each Instance calls the entry with a host callback, by default recordingHost, which appends
 * every call to the shared HostLog. After that, all work goes through the record's dispatcher,
 * setParameter, getParameter and processReplacing. render feeds inputs in cycled block sizes, and
 * displayWithUnit and renderSplitAtChanges build reference answers from fresh instances.
 */
#include <gtest/gtest.h>

#include "tests/support/plugin_host.h"

#include "flanger/flanger_parameter_index.h"

#include <algorithm>
#include <cstring>

#include "tests/support/plugin_loader.h"
#include "tests/support/unpadded.h"

namespace testhost {

HostLog& hostLog() {
    // A function-local static, so every instance and every test in the binary appends to the same
    // log.
    static HostLog log;
    return log;
}

intptr_t VST2_CALL recordingHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt) {
    HostLog& log = hostLog();
    log.calls.push_back({effect, opcode, index, value, ptr, opt});
    // Only audioMasterVersion gets a non-zero answer, taken from versionAnswer so a test can
    // change it; every other opcode answers 0.
    return opcode == audioMasterVersion ? log.versionAnswer : 0;
}

PluginLibrary& PluginLibrary::instance() {
    static PluginLibrary library;
    return library;
}

PluginLibrary::PluginLibrary() {
    std::string error;
    // An environment variable may name another copy of the library; a load failure is reported to
    // the running test rather than thrown, leaving entry_ null.
    entry_ = openPluginEntry(testedPlugin("ORVANE_TEST_VST2", ORVANE_PLUGIN_PATH), error);
    if (entry_ == nullptr) ADD_FAILURE() << error;
}

// The entry is called once per Instance, so each one gets its own record.
Instance::Instance(HostCallback host) : effect_(PluginLibrary::instance().entry()(host)) {}

Instance::~Instance() {
    // close() sets effect_ to null, so an instance the test already closed is not sent effClose a
    // second time.
    if (effect_ != nullptr) close();
}

std::intptr_t Instance::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                 void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Instance::set(std::int32_t index, float value) {
    effect_->setParameter(effect_, index, value);
}

float Instance::get(std::int32_t index) { return effect_->getParameter(effect_, index); }

std::string Instance::text(std::int32_t opcode, std::int32_t index) {
    char buffer[256];
    // Filling with 0x7f and ending the buffer with a terminator keeps the answer inside the buffer
    // even if the plug-in writes no terminator; bytes it leaves untouched show up in the string
    // instead of reading as empty.
    std::memset(buffer, 0x7f, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    dispatch(opcode, index, 0, buffer);
    return buffer;
}

std::intptr_t Instance::close() {
    const std::intptr_t answer = dispatch(effClose);
    effect_ = nullptr;
    return answer;
}

std::vector<std::vector<float>> Instance::render(const std::vector<std::vector<float>>& inputs,
                                                 const std::vector<std::int32_t>& blockSizes) {
    // The length comes from the left input; the right input must be at least as long.
    const std::size_t length = inputs[0].size();
    std::vector<std::vector<float>> outputs(2, std::vector<float>(length, 0.0f));
    std::size_t done = 0;
    for (std::size_t b = 0; done < length; ++b) {
        const std::int32_t want = blockSizes[b % blockSizes.size()];
        // A block size of zero or less is passed to the plug-in unchanged and does not advance
        // `done`. A positive size is cut to what remains: for 1000 frames and sizes {512}, the
        // blocks are 512 then 488.
        const std::int32_t count =
            want <= 0 ? want
                      : static_cast<std::int32_t>(std::min<std::size_t>(want, length - done));
        float* in[2] = {const_cast<float*>(inputs[0].data()) + done,
                        const_cast<float*>(inputs[1].data()) + done};
        float* out[2] = {outputs[0].data() + done, outputs[1].data() + done};
        effect_->processReplacing(effect_, in, out, count);
        if (count > 0) done += static_cast<std::size_t>(count);
    }
    return outputs;
}

std::string displayWithUnit(std::int32_t index, float value) {
    Instance vst2;
    vst2.set(flanger::kMax, 1.0f);  // so that any Min up to 1 is stored as given
    vst2.set(index, value);
    const std::string display = testsupport::withoutPadding(vst2.text(effGetParamDisplay, index));
    return index == flanger::kSwap
               ? display
               : display + " " + testsupport::withoutPadding(vst2.text(effGetParamLabel, index));
}

std::vector<std::vector<float>> renderSplitAtChanges(const std::vector<std::vector<float>>& inputs,
                                                     const std::vector<TimedChange>& changes) {
    using flanger::kNumParams;
    // Min is stored clamped to Max, so Max goes first. With Max at 0.5, a Min of 0.7 and a Max of
    // 0.9 given at one time end as 0.7 and 0.9; in the other order Min would be clamped to 0.5.
    constexpr flanger::Parameter kOrder[kNumParams] = {flanger::kRate,  flanger::kMax,
                                                       flanger::kMin,   flanger::kSwap,
                                                       flanger::kPhase, flanger::kFeedback};
    Instance vst2;
    std::size_t done = 0;
    std::vector<std::vector<float>> outputs(2);
    auto run = [&](std::size_t until) {
        // Empty spans are skipped, so a change at sample 0 renders nothing before it is applied.
        if (until <= done) return;
        std::vector<std::vector<float>> part = {
            std::vector<float>(inputs[0].begin() + done, inputs[0].begin() + until),
            std::vector<float>(inputs[1].begin() + done, inputs[1].begin() + until)};
        std::vector<std::vector<float>> out =
            vst2.render(part, {static_cast<std::int32_t>(until - done)});
        for (int c = 0; c < 2; ++c)
            outputs[c].insert(outputs[c].end(), out[c].begin(), out[c].end());
        done = until;
    };
    for (std::size_t first = 0; first < changes.size();) {
        const std::uint32_t time = changes[first].time;
        run(time);
        // Values are first gathered per time so the last one given for a parameter wins; indices
        // outside the parameter range are dropped.
        bool given[kNumParams] = {};
        float value[kNumParams] = {};
        std::size_t next = first;
        for (; next < changes.size() && changes[next].time == time; ++next) {
            const std::int32_t index = changes[next].index;
            if (index < 0 || index >= kNumParams) continue;
            given[index] = true;
            value[index] = changes[next].value;
        }
        for (flanger::Parameter index : kOrder) {
            if (given[index]) vst2.set(index, value[index]);
        }
        first = next;
    }
    // Renders what follows the last change, or the whole input when there are no changes.
    run(inputs[0].size());
    return outputs;
}

}  // namespace testhost
