// The library's entry and the record as a host finds them.

#include <gtest/gtest.h>

#include <cstring>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/plugin_host.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

using signals::noise;
using testhost::hostLog;
using testhost::Instance;
using testhost::PluginLibrary;
using testsupport::sameBits;

namespace {

// Puts the shared host log back to its default-constructed state before each test, clearing both
// the calls and versionAnswer.
class PluginEntry : public testing::Test {
   protected:
    void SetUp() override { hostLog() = {}; }
};

// Making an instance must cost exactly one host call: the version query, with a null record and
// every argument zero.
TEST_F(PluginEntry, AsksTheHostVersionOnceWithANullRecord) {
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    ASSERT_EQ(hostLog().calls.size(), 1u);
    const testhost::HostCall& call = hostLog().calls[0];
    EXPECT_EQ(call.effect, nullptr);
    EXPECT_EQ(call.opcode, audioMasterVersion);
    EXPECT_EQ(call.index, 0);
    EXPECT_EQ(call.value, 0);
    EXPECT_EQ(call.ptr, nullptr);
    EXPECT_EQ(call.opt, 0.0f);
}

// The entry is called directly, bypassing Instance, so no close is attempted on the null result.
// It still asks the version exactly once before giving up.
TEST_F(PluginEntry, GivesUpWhenTheHostAnswersZero) {
    hostLog().versionAnswer = 0;
    EXPECT_EQ(PluginLibrary::instance().entry()(testhost::recordingHost), nullptr);
    EXPECT_EQ(hostLog().calls.size(), 1u);
    // Without a callback there is no host to ask: no instance either.
    EXPECT_EQ(PluginLibrary::instance().entry()(nullptr), nullptr);
}

TEST_F(PluginEntry, AnyNonzeroVersionMakesAnInstance) {
    // -1 shows that a negative answer counts as nonzero too.
    for (std::intptr_t version : {1, 2, 2400, -1}) {
        SCOPED_TRACE(version);
        hostLog().versionAnswer = version;
        Instance instance;
        EXPECT_NE(instance.record(), nullptr);
    }
}

TEST_F(PluginEntry, RecordReadsAsTheHostExpects) {
    Instance instance;
    const AEffect* r = instance.record();
    EXPECT_EQ(r->magic, 0x56737450);  // "VstP"
    EXPECT_NE(r->dispatcher, nullptr);
    EXPECT_NE(r->process, nullptr);
    EXPECT_NE(r->setParameter, nullptr);
    EXPECT_NE(r->getParameter, nullptr);
    EXPECT_NE(r->processReplacing, nullptr);
    EXPECT_EQ(r->numPrograms, 1);
    EXPECT_EQ(r->numParams, 6);
    EXPECT_EQ(r->numInputs, 2);
    EXPECT_EQ(r->numOutputs, 2);
    EXPECT_EQ(r->flags, effFlagsCanMono | effFlagsCanReplacing);
    // The flags are checked against the number as well as the named constants, so a change in
    // either constant's value fails here.
    EXPECT_EQ(r->flags, 24);
    EXPECT_EQ(r->reserved1, 0);
    EXPECT_EQ(r->reserved2, 0);
    EXPECT_EQ(r->initialDelay, 0);
    EXPECT_EQ(r->realQualities, 0);
    EXPECT_EQ(r->offQualities, 0);
    EXPECT_EQ(r->ioRatio, 1.0f);
    EXPECT_NE(r->object, nullptr);
    EXPECT_EQ(r->user, nullptr);
    EXPECT_EQ(r->uniqueID, 0x4f72566e);  // "OrVn"
    EXPECT_EQ(r->version, 1);
    EXPECT_EQ(r->reservedProcess, nullptr);
    // Every byte of reservedArea must be zero.
    const char zeros[sizeof r->reservedArea] = {};
    EXPECT_EQ(std::memcmp(r->reservedArea, zeros, sizeof zeros), 0);
}

TEST_F(PluginEntry, RecordHasThePublishedSize) {
    // 192 bytes with 64-bit pointers, 144 with 32-bit ones.
    EXPECT_EQ(sizeof(AEffect), sizeof(void*) == 8 ? 192u : 144u);
}

// The reference is rendered on its own instance before the other two exist. The first is then
// changed, run on other noise and closed (effClose answers 1). After that, the second must still
// render bit for bit like the reference, so no state passes between instances.
TEST_F(PluginEntry, InstancesAreIndependent) {
    const auto input = noise(3000, 7);
    Instance reference;
    const auto expected = reference.render({input, input});

    Instance first;
    Instance second;
    ASSERT_NE(first.record(), second.record());
    EXPECT_NE(first.record()->object, second.record()->object);
    // Changing and running one leaves the other as a fresh instance.
    first.set(flanger::kFeedback, 0.9f);
    first.render({noise(3000, 8), noise(3000, 9)});
    EXPECT_EQ(first.close(), 1);
    const auto output = second.render({input, input});
    EXPECT_TRUE(sameBits(expected[0], output[0]));
    EXPECT_TRUE(sameBits(expected[1], output[1]));
}

TEST_F(PluginEntry, NeitherParametersNorProcessingCallTheHost) {
    Instance instance;
    // The version query made during construction is cleared, so only calls made by the steps below
    // are counted.
    hostLog().calls.clear();
    instance.set(flanger::kRate, 0.5f);
    instance.set(flanger::kMin, 0.9f);  // pulled down to Max by the coupling: still no report
    instance.get(flanger::kRate);
    // Six blocks of 100 frames each. Then process runs once on a single in-place frame, so both
    // processing entries are covered.
    instance.render({noise(600, 3), noise(600, 4)}, {100});
    float sample[2] = {};
    float* channels[2] = {sample, sample + 1};
    instance.record()->process(instance.record(), channels, channels, 1);
    EXPECT_TRUE(hostLog().calls.empty());
}

}  // namespace
