// The base class's dispatch, host calls and setup operations, seen on an
// effect of the test's own that records which operations ran.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "framework/effect_base.h"
#include "framework/plugin_entry.h"

namespace {

// Scripts the test host: `answer` is returned for every opcode, `opcodes` and `opts` log each call
// in order, and `parameterSeenByHost` keeps -1 until an automate call reads the parameter back.
struct HostScript {
    std::intptr_t answer = 0;
    std::vector<std::int32_t> opcodes;
    std::vector<float> opts;
    float parameterSeenByHost = -1.0f;
};
// One global shared by every test that uses `scriptedHost`, so each such test resets it with
// `script = {}` before building its effect.
HostScript script;

// Passes one input and two outputs to the base, and records each operation the base dispatches by
// name in `calls`, so a test can check which operation ran and in what order.
class ProbeEffect : public EffectBase {
   public:
    explicit ProbeEffect(HostCallback host, bool* destroyed = nullptr)
        : EffectBase(host, 1, 2), destroyed(destroyed) {}
    // The flag lets the close test see that the base deleted this instance.
    ~ProbeEffect() override {
        if (destroyed != nullptr) *destroyed = true;
    }
    void process(float**, float**, std::int32_t) override { calls.push_back("process"); }
    void open() override { calls.push_back("open"); }
    void close() override { calls.push_back("close"); }
    void suspend() override { calls.push_back("suspend"); }
    void resume() override { calls.push_back("resume"); }
    // A single stored value answers for every index.
    void setParameter(std::int32_t, float value) override { stored = value; }
    float getParameter(std::int32_t) override { return stored; }
    float getVu() override { return vu; }

    std::vector<std::string> calls;
    float stored = 0.0f;
    float vu = 0.0f;
    bool* destroyed;
};

// On `audioMasterAutomate` the host reads the parameter back through `effect->object`, which shows
// whether the effect already held the new value when the host was told.
intptr_t VST2_CALL scriptedHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t, void*,
                                float opt) {
    script.opcodes.push_back(opcode);
    script.opts.push_back(opt);
    if (opcode == audioMasterAutomate && effect != nullptr) {
        script.parameterSeenByHost = static_cast<EffectBase*>(effect->object)->getParameter(index);
    }
    return script.answer;
}

// Sends index 0 and a null pointer, so only the opcode, value and opt vary per call.
std::intptr_t dispatch(ProbeEffect& effect, std::int32_t opcode, std::intptr_t value = 0,
                       float opt = 0.0f) {
    AEffect* record = effect.getRecord();
    return record->dispatcher(record, opcode, 0, value, nullptr, opt);
}

TEST(EffectBase, MainsChangedSuspendsOnlyForZero) {
    struct Case {
        std::intptr_t value;
        const char* call;
    };
    // Only a value of exactly 0 suspends; 1, 5 and -1 all resume, and every call answers 0.
    for (const Case& c :
         {Case{0, "suspend"}, Case{1, "resume"}, Case{5, "resume"}, Case{-1, "resume"}}) {
        SCOPED_TRACE(c.value);
        ProbeEffect effect(nullptr);
        EXPECT_EQ(dispatch(effect, effMainsChanged, c.value), 0);
        EXPECT_EQ(effect.calls, std::vector<std::string>{c.call});
    }
}

TEST(EffectBase, OpcodesWithoutAnOperationCallNothing) {
    ProbeEffect effect(nullptr);
    // Opcodes 13 to 23 and -1 reach none of the recorded operations; the `effOpen` that follows
    // shows that dispatch still works afterwards.
    for (std::int32_t opcode : {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, -1}) {
        dispatch(effect, opcode);
    }
    EXPECT_TRUE(effect.calls.empty());
    dispatch(effect, effOpen);
    EXPECT_EQ(effect.calls, std::vector<std::string>{"open"});
}

TEST(EffectBase, VuIsScaledAndTruncated) {
    struct Case {
        float vu;
        std::intptr_t answer;
    };
    // 0.5 × 32767 = 16383.5, truncated; readings outside the integer range answer 0.
    for (const Case& c : {Case{0.0f, 0}, Case{0.5f, 16383}, Case{1.0f, 32767}, Case{-0.5f, -16383},
                          Case{1e30f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.vu);
        ProbeEffect effect(nullptr);
        effect.vu = c.vu;
        EXPECT_EQ(dispatch(effect, effGetVu), c.answer);
    }
}

TEST(EffectBase, SampleRateComesFromOpt) {
    ProbeEffect effect(nullptr);
    // Before the host sets anything, the defaults are 44100 and 1024.
    EXPECT_EQ(effect.getSampleRate(), 44100.0f);
    EXPECT_EQ(effect.getBlockSize(), 1024);
    // The value 12345 is ignored: the rate comes from opt, while the block size below comes from
    // value.
    dispatch(effect, effSetSampleRate, 12345, 48000.5f);
    EXPECT_EQ(effect.getSampleRate(), 48000.5f);
    dispatch(effect, effSetBlockSize, 256);
    EXPECT_EQ(effect.getBlockSize(), 256);
}

TEST(EffectBase, CloseDestroysTheInstanceAndAnswersOne) {
    bool destroyed = false;
    // Allocated with new because `effClose` deletes the instance itself, so the test must not
    // delete it again.
    auto* effect = new ProbeEffect(nullptr, &destroyed);
    AEffect* record = effect->getRecord();
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(destroyed);
}

TEST(EffectBase, HostQueriesAndTheirDefaults) {
    struct Case {
        const char* name;
        bool withHost;
        std::intptr_t hostAnswer;
        std::int32_t version, currentId;
        bool connected;
    };
    // With no host, or a host answering 0, the version reads 1, the id 0 and the pins connected; a
    // host answer of 1 or 2 is passed through as version and id, and reports the pins as not
    // connected.
    const Case cases[] = {
        {"no host", false, 0, 1, 0, true},
        {"host answers 0", true, 0, 1, 0, true},
        {"host answers 1", true, 1, 1, 1, false},
        {"host answers 2", true, 2, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = {};
        script.answer = c.hostAnswer;
        ProbeEffect effect(c.withHost ? scriptedHost : nullptr);
        EXPECT_EQ(effect.hostVersion(), c.version);
        EXPECT_EQ(effect.hostCurrentId(), c.currentId);
        effect.hostIdle();
        EXPECT_EQ(effect.isInputConnected(0), c.connected);
        EXPECT_EQ(effect.isOutputConnected(1), c.connected);
        // The five host calls the queries above make, in call order; with no host none is sent.
        const std::vector<std::int32_t> sent = {audioMasterVersion, audioMasterCurrentId,
                                                audioMasterIdle, audioMasterPinConnected,
                                                audioMasterPinConnected};
        EXPECT_EQ(script.opcodes, c.withHost ? sent : std::vector<std::int32_t>{});
    }
}

TEST(EffectBase, AutomationStoresTheValueBeforeTellingTheHost) {
    script = {};
    // The host sees 0.75 both in opt and through `getParameter`, so the value is stored before the
    // host is told.
    ProbeEffect effect(scriptedHost);
    effect.setParameterAutomated(1, 0.75f);
    EXPECT_EQ(script.opcodes, std::vector<std::int32_t>{audioMasterAutomate});
    EXPECT_EQ(script.opts, std::vector<float>{0.75f});
    EXPECT_EQ(script.parameterSeenByHost, 0.75f);
    ProbeEffect hostless(nullptr);
    // Without a host the value is still stored.
    hostless.setParameterAutomated(0, 0.25f);
    EXPECT_EQ(hostless.getParameter(0), 0.25f);
}

TEST(EffectBase, FlagSettersTouchOnlyTheirBit) {
    ProbeEffect effect(nullptr);
    AEffect* record = effect.getRecord();
    EXPECT_EQ(record->numInputs, 1);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->flags, 0);
    effect.setCanMono(true);
    effect.setCanReplacing(true);
    // 24 = 16 | 8; clearing mono leaves 16, so mono is bit 8 and replacing bit 16. Below, VU is
    // bit 4 and clip bit 2.
    EXPECT_EQ(record->flags, 24);
    effect.setCanMono(false);
    EXPECT_EQ(record->flags, 16);
    effect.setHasVu(true);
    effect.setHasClip(true);
    EXPECT_EQ(record->flags, 16 | 4 | 2);
    effect.setHasVu(false);
    EXPECT_EQ(record->flags, 16 | 2);
}

TEST(EffectBase, DefaultTextOperationsWriteAnEmptyTextOrNothing) {
    ProbeEffect effect(nullptr);
    // Only `getParameterName` is given a buffer and must leave an empty text; the calls given null
    // must not write through it.
    char text[16] = "unchanged";
    effect.getParameterName(0, text);
    EXPECT_STREQ(text, "");
    effect.getParameterLabel(0, nullptr);
    effect.getParameterDisplay(0, nullptr);
    effect.getProgramName(nullptr);
    effect.setProgramName(nullptr);
}

}  // namespace
