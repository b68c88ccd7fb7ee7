// What a VST 3 host sees of Orvane.vst3 before and around processing: the
// factory and its class, the interfaces, buses and arrangements, parameter
// infos and conversions, the controller's view, latency and tail, the
// calls hosts make out of the documented order, and the saved state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "flanger/flanger_parameter_index.h"
#include "formats/tail_length.h"
#include "tests/clap/clap_test_host.h"
#include "tests/support/plugin_host.h"
#include "tests/support/plugin_loader.h"
#include "tests/support/signals.h"
#include "tests/vst3/vst3_test_host.h"

namespace {

using vst3host::MemoryStream;

constexpr vst3_param_id kBypass = 100;
// The class ID as hosts print it; fixed for ever.
constexpr char kClassIdText[] = "4F72566E27B24B939D0C9636A612ABC0";

// Opens the module at the path testedPlugin answers for ORVANE_TEST_VST3, with the built module as
// the other choice. A failed open throws with the loader's error, so a test that cannot load stops
// at once instead of using a null module.
vst3host::Module& module() {
    std::string error;
    vst3host::Module* opened = vst3host::Module::open(
        testhost::testedPlugin("ORVANE_TEST_VST3", ORVANE_VST3_MODULE), error);
    if (opened == nullptr) throw std::runtime_error(error);
    return *opened;
}

TEST(Vst3Factory, DescribesOneAudioEffectClass) {
    vst3_plugin_factory* factory = module().factory();
    vst3_factory_info info;
    ASSERT_EQ(factory->table->getFactoryInfo(factory, &info), VST3_RESULT_OK);
    EXPECT_STREQ(info.vendor, "Orvane");
    // The Unicode flag must be set, because getClassInfoUnicode is asked for below and has to
    // agree with getClassInfo2.
    EXPECT_EQ(info.flags & VST3_FACTORY_UNICODE, VST3_FACTORY_UNICODE);
    ASSERT_EQ(factory->table->countClasses(factory), 1);

    vst3_class_info2 info2;
    ASSERT_EQ(factory->table->getClassInfo2(factory, 0, &info2), VST3_RESULT_OK);
    EXPECT_EQ(vst3host::uidText(info2.cid), kClassIdText);
    EXPECT_STREQ(info2.category, "Audio Module Class");
    EXPECT_STREQ(info2.name, "Orvane");
    EXPECT_STREQ(info2.subCategories, "Fx|Modulation");
    EXPECT_STREQ(info2.vendor, "Orvane");
    EXPECT_EQ(info2.cardinality, VST3_MANY_INSTANCES);
    // The distributable flag stays clear: component and controller are one object here, as the
    // interface test below shows, so they cannot be split across processes.
    EXPECT_EQ(info2.classFlags & VST3_CLASS_DISTRIBUTABLE, 0u);

    vst3_class_info_w wide;
    ASSERT_EQ(factory->table->getClassInfoUnicode(factory, 0, &wide), VST3_RESULT_OK);
    EXPECT_EQ(std::memcmp(wide.cid, info2.cid, 16), 0);
    EXPECT_EQ(vst3host::narrow(wide.name), "Orvane");
    // The wide version string has to carry the same text as the narrow one in the class info.
    EXPECT_EQ(vst3host::narrow(wide.version), info2.version);

    vst3_class_info info1;
    // Index 1 is one past the single class that countClasses reported, so it must be refused.
    EXPECT_NE(factory->table->getClassInfo(factory, 1, &info1), VST3_RESULT_OK);
    // Another class ID creates nothing.
    std::uint8_t otherId[16];
    std::memcpy(otherId, info2.cid, 16);
    // Flipping the lowest bit of the last byte gives an ID that differs from the real class ID by
    // one bit, and even that must not match.
    otherId[15] ^= 1;
    const std::uint8_t componentIid[16] = VST3_IID_COMPONENT;
    // The out pointer starts non-null, so the check that follows proves createInstance wrote
    // nullptr and did not just leave it untouched.
    void* object = &info1;
    EXPECT_NE(factory->table->createInstance(factory, reinterpret_cast<const char*>(otherId),
                                             reinterpret_cast<const char*>(componentIid), &object),
              VST3_RESULT_OK);
    EXPECT_EQ(object, nullptr);
    // Nor does an interface the class lacks; the instance is gone again.
    const std::uint8_t streamIid[16] = VST3_IID_BSTREAM;
    // The real class ID with an interface it does not implement must answer VST3_NO_INTERFACE in
    // particular, not just any failure.
    EXPECT_EQ(factory->table->createInstance(factory, reinterpret_cast<const char*>(info2.cid),
                                             reinterpret_cast<const char*>(streamIid), &object),
              VST3_NO_INTERFACE);
}

// The module may be entered and left again, as scanners and hosts do.
TEST(Vst3Factory, ModuleEntryAndExitMayRepeat) {
    // Entering and leaving the module once more must not stop a later instance from being created
    // from it.
    vst3host::Module& opened = module();
    EXPECT_TRUE(opened.enter());
    EXPECT_TRUE(opened.exit());
    vst3host::Instance instance(opened);
    EXPECT_TRUE(instance.ok()) << instance.error();
}

// Each interface the component answers is checked against the same controller pointer, and each
// refused one must come back as nullptr.
TEST(Vst3Component, AnswersItsInterfacesAsOneObject) {
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.ok()) << instance.error();
    vst3_component* component = instance.component();
    struct Case {
        const char* name;
        std::uint8_t iid[16];
        bool answered;
    };
    const Case cases[] = {
        {"FUnknown", VST3_IID_FUNKNOWN, true},
        {"IPluginBase", VST3_IID_PLUGIN_BASE, true},
        {"IComponent", VST3_IID_COMPONENT, true},
        {"IAudioProcessor", VST3_IID_AUDIO_PROCESSOR, true},
        {"IEditController", VST3_IID_EDIT_CONTROLLER, true},
        {"IProcessContextRequirements", VST3_IID_PROCESS_CONTEXT_REQUIREMENTS, true},
        {"IEditController2", VST3_IID_EDIT_CONTROLLER2, false},
        {"IConnectionPoint", VST3_IID_CONNECTION_POINT, false},
        {"IUnitInfo", VST3_IID_UNIT_INFO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The out pointer is preset to a non-null address, so a refusal that fails to clear it is
        // caught.
        void* object = &instance;
        const vst3_result result = component->table->queryInterface(component, c.iid, &object);
        if (!c.answered) {
            EXPECT_EQ(result, VST3_NO_INTERFACE);
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_EQ(result, VST3_RESULT_OK);
        // Every face leads back to the same object: asking it for the
        // controller answers the controller the host already has.
        auto* face = static_cast<vst3_funknown*>(object);
        void* controller = nullptr;
        const std::uint8_t controllerIid[16] = VST3_IID_EDIT_CONTROLLER;
        // Whichever interface was answered, asking it for the controller must give the exact
        // pointer the host already holds.
        ASSERT_EQ(face->table->queryInterface(face, controllerIid, &controller), VST3_RESULT_OK);
        EXPECT_EQ(controller, instance.controller());
        // Two references were handed out by the two queries, so both are released. Releasing the
        // controller through the face's table works only because both are the same object.
        face->table->release(controller);
        face->table->release(face);
    }
    // The object is its own controller: there is no separate class.
    std::uint8_t classId[16] = {};
    // With no separate controller class to name, the host has to use the component itself as the
    // controller.
    EXPECT_NE(component->table->getControllerClassId(component, classId), VST3_RESULT_OK);
}

TEST(Vst3Component, OneStereoBusEachWayAndNothingElse) {
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.ok()) << instance.error();
    vst3_component* component = instance.component();
    vst3_audio_processor* processor = instance.processor();
    for (std::int32_t direction : {VST3_BUS_INPUT, VST3_BUS_OUTPUT}) {
        SCOPED_TRACE(direction == VST3_BUS_INPUT ? "input" : "output");
        // There is exactly one audio bus each way and no event bus in either direction.
        EXPECT_EQ(component->table->getBusCount(component, VST3_MEDIA_AUDIO, direction), 1);
        EXPECT_EQ(component->table->getBusCount(component, VST3_MEDIA_EVENT, direction), 0);
        vst3_bus_info info;
        ASSERT_EQ(component->table->getBusInfo(component, VST3_MEDIA_AUDIO, direction, 0, &info),
                  VST3_RESULT_OK);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.busType, VST3_BUS_MAIN);
        EXPECT_EQ(info.flags & VST3_BUS_DEFAULT_ACTIVE, VST3_BUS_DEFAULT_ACTIVE);
        // Bus index 1 lies past the single audio bus and must be refused.
        EXPECT_NE(component->table->getBusInfo(component, VST3_MEDIA_AUDIO, direction, 1, &info),
                  VST3_RESULT_OK);
        vst3_speaker_arrangement arrangement = 0;
        ASSERT_EQ(processor->table->getBusArrangement(processor, direction, 0, &arrangement),
                  VST3_RESULT_OK);
        // The arrangement starts as 0, so a call that answers OK without writing anything would
        // fail this check.
        EXPECT_EQ(arrangement, VST3_STEREO);
    }
    struct Offer {
        const char* name;
        std::vector<vst3_speaker_arrangement> inputs, outputs;
        vst3_result expected;
    };
    // Stereo in to stereo out is the only layout accepted. Every other offer answers
    // VST3_RESULT_FALSE, not an error code, which is how a host is told to try something else.
    const Offer offers[] = {
        {"stereo to stereo", {VST3_STEREO}, {VST3_STEREO}, VST3_RESULT_OK},
        {"mono to mono", {VST3_MONO}, {VST3_MONO}, VST3_RESULT_FALSE},
        {"mono to stereo", {VST3_MONO}, {VST3_STEREO}, VST3_RESULT_FALSE},
        {"stereo to left only", {VST3_STEREO}, {VST3_SPEAKER_L}, VST3_RESULT_FALSE},
        {"a side chain", {VST3_STEREO, VST3_STEREO}, {VST3_STEREO}, VST3_RESULT_FALSE},
        {"no output", {VST3_STEREO}, {}, VST3_RESULT_FALSE},
    };
    for (const Offer& offer : offers) {
        SCOPED_TRACE(offer.name);
        auto inputs = offer.inputs;
        auto outputs = offer.outputs;
        EXPECT_EQ(processor->table->setBusArrangements(
                      processor, inputs.data(), static_cast<std::int32_t>(inputs.size()),
                      outputs.data(), static_cast<std::int32_t>(outputs.size())),
                  offer.expected);
    }
    EXPECT_EQ(processor->table->canProcessSampleSize(processor, VST3_SAMPLE_32), VST3_RESULT_OK);
    // Only 32-bit samples are processed, so a setup that asks for 64-bit below is refused as well.
    EXPECT_EQ(processor->table->canProcessSampleSize(processor, VST3_SAMPLE_64), VST3_RESULT_FALSE);
    vst3_process_setup setup{VST3_PROCESS_REALTIME, VST3_SAMPLE_64, 512, 44100.0};
    EXPECT_EQ(processor->table->setupProcessing(processor, &setup), VST3_RESULT_FALSE);
    // The flanger reports no latency.
    EXPECT_EQ(processor->table->getLatencySamples(processor), 0u);
}

// Calls Ardour makes out of the documented order: initialize and terminate
// through both interfaces, deactivation without activation, setProcessing
// without process in between.
TEST(Vst3Component, ToleratesRepeatedAndUnpairedLifeCycleCalls) {
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.ok()) << instance.error();
    vst3_component* component = instance.component();
    vst3_audio_processor* processor = instance.processor();
    // Initialize is called a second time on an instance that is already usable, and it must still
    // answer OK.
    EXPECT_EQ(component->table->initialize(component, nullptr), VST3_RESULT_OK);
    EXPECT_EQ(processor->table->setProcessing(processor, 0), VST3_RESULT_OK);
    // setActive(0) comes without any earlier activation.
    EXPECT_EQ(component->table->setActive(component, 0), VST3_RESULT_OK);
    EXPECT_EQ(component->table->terminate(component), VST3_RESULT_OK);
    // Terminate is called twice in a row, and the second call must also succeed.
    EXPECT_EQ(component->table->terminate(component), VST3_RESULT_OK);
    EXPECT_EQ(component->table->initialize(component, nullptr), VST3_RESULT_OK);
    // After terminate and a new initialize, the instance must still start normally.
    ASSERT_TRUE(instance.start()) << instance.error();
    EXPECT_EQ(processor->table->setProcessing(processor, 1), VST3_RESULT_OK);
    EXPECT_EQ(processor->table->setProcessing(processor, 0), VST3_RESULT_OK);
    // setProcessing(0) is repeated with no process call in between.
    EXPECT_EQ(processor->table->setProcessing(processor, 0), VST3_RESULT_OK);
}

TEST(Vst3Controller, ListsTheSixParametersAndBypass) {
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.ok()) << instance.error();
    vst3_edit_controller* controller = instance.controller();
    // Seven parameters: the six flanger parameters plus Bypass.
    ASSERT_EQ(controller->table->getParameterCount(controller), 7);
    for (std::int32_t index = 0; index < 7; ++index) {
        SCOPED_TRACE("index " + std::to_string(index));
        vst3_parameter_info info;
        ASSERT_EQ(controller->table->getParameterInfo(controller, index, &info), VST3_RESULT_OK);
        EXPECT_NE(info.flags & VST3_PARAM_CAN_AUTOMATE, 0);
        if (index < flanger::kNumParams) {
            // IDs 0 to 5 are the VST 2 indices, which is why Bypass needs an ID of its own.
            EXPECT_EQ(info.id, static_cast<vst3_param_id>(index));  // the VST 2 indices
            // Swap is the only flanger parameter with one step, making it a switch. The other five
            // are continuous, with a step count of 0.
            EXPECT_EQ(info.stepCount, index == flanger::kSwap ? 1 : 0);
            EXPECT_EQ(info.defaultNormalizedValue,
                      static_cast<double>(flanger::kDefaultValues[index]));
            EXPECT_EQ(info.flags & VST3_PARAM_BYPASS, 0);
            // A fresh controller's view starts at each parameter's default.
            EXPECT_EQ(controller->table->getParamNormalized(controller, info.id),
                      info.defaultNormalizedValue);
        } else {
            EXPECT_EQ(info.id, kBypass);
            EXPECT_EQ(info.stepCount, 1);
            EXPECT_EQ(info.defaultNormalizedValue, 0.0);
            EXPECT_NE(info.flags & VST3_PARAM_BYPASS, 0);
            EXPECT_EQ(vst3host::narrow(info.title), "Bypass");
        }
    }
    vst3_parameter_info info;
    // Indices one past the end and below zero must both be refused.
    EXPECT_NE(controller->table->getParameterInfo(controller, 7, &info), VST3_RESULT_OK);
    EXPECT_NE(controller->table->getParameterInfo(controller, -1, &info), VST3_RESULT_OK);
}

// Plain values are the normalised ones, except the two switches, which read
// 0 or 1 as their texts do. The view holds what was set, kept within [0, 1].
TEST(Vst3Controller, ConversionsAndTheView) {
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.ok()) << instance.error();
    vst3_edit_controller* controller = instance.controller();
    auto toPlain = [&](vst3_param_id id, double value) {
        return controller->table->normalizedParamToPlain(controller, id, value);
    };
    auto toNormalized = [&](vst3_param_id id, double value) {
        return controller->table->plainParamToNormalized(controller, id, value);
    };
    struct Case {
        vst3_param_id id;
        double normalized, plain;
    };
    // The two switches split at different points. Swap turns on only above 0.5 (0.5 gives 0, 0.51
    // gives 1), while Bypass turns on at 0.5 itself (0.49 gives 0, 0.5 gives 1). Min is written as
    // 0.03f so that the expected value is that float widened to double.
    const Case cases[] = {
        {flanger::kRate, 0.1, 0.1}, {flanger::kMin, 0.03f, 0.03f}, {flanger::kFeedback, 1.0, 1.0},
        {flanger::kSwap, 0.5, 0.0}, {flanger::kSwap, 0.51, 1.0},   {kBypass, 0.49, 0.0},
        {kBypass, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id) + " at " + std::to_string(c.normalized));
        EXPECT_EQ(toPlain(c.id, c.normalized), c.plain);
        // A round trip cannot give 0.5 or 0.51 back for the switches, because their plain value is
        // only 0 or 1. The two lines after the loop check that 0 and 1 convert to themselves
        // instead.
        if (c.id != flanger::kSwap && c.id != kBypass) {
            EXPECT_EQ(toNormalized(c.id, c.plain), c.normalized);
        }
    }
    EXPECT_EQ(toNormalized(flanger::kSwap, 1.0), 1.0);
    EXPECT_EQ(toNormalized(kBypass, 0.0), 0.0);

    EXPECT_EQ(controller->table->setParamNormalized(controller, flanger::kPhase, 0.25),
              VST3_RESULT_OK);
    EXPECT_EQ(controller->table->getParamNormalized(controller, flanger::kPhase), 0.25);
    // A value of 3.0 is accepted but clamped, so the view reads back 1.0.
    EXPECT_EQ(controller->table->setParamNormalized(controller, flanger::kRate, 3.0),
              VST3_RESULT_OK);
    EXPECT_EQ(controller->table->getParamNormalized(controller, flanger::kRate), 1.0);
    // ID 6 is no parameter, since Bypass sits at 100, so it must be refused.
    EXPECT_NE(controller->table->setParamNormalized(controller, 6, 0.5), VST3_RESULT_OK);
    // The view alone: the processing side still holds its own values.
    const std::vector<std::uint8_t> state = instance.save();
    vst3host::Instance fresh(module());
    EXPECT_EQ(state, fresh.save());
}

// Titles, units and value texts are the VST 2 library's names, labels and
// display texts without their padding; typed texts read back as the value
// they showed; Bypass reads On and Off.
TEST(Vst3Controller, TextsAreTheVst2LibrarysAndReadBack) {
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.ok()) << instance.error();
    vst3_edit_controller* controller = instance.controller();
    auto text = [&](vst3_param_id id, double value) -> std::string {
        vst3_char16 out[VST3_STRING128];
        if (controller->table->getParamStringByValue(controller, id, value, out) != VST3_RESULT_OK)
            return "(refused)";
        return vst3host::narrow(out);
    };
    auto parse = [&](vst3_param_id id, const std::string& typed, double* value) {
        std::u16string wide = vst3host::widen(typed);
        return controller->table->getParamValueByString(controller, id, wide.data(), value) ==
               VST3_RESULT_OK;
    };
    const char* const titles[] = {"Rate", "Min", "Max", "Swap chan", "L/R Phase", "Feedback"};
    const char* const units[] = {"Hz", "Hz", "Hz", "", "degrees", "%"};
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        SCOPED_TRACE(titles[index]);
        vst3_parameter_info info;
        ASSERT_EQ(controller->table->getParameterInfo(controller, index, &info), VST3_RESULT_OK);
        EXPECT_EQ(vst3host::narrow(info.title), titles[index]);
        EXPECT_EQ(vst3host::narrow(info.units), units[index]);
        // The list holds 0.5 and 0.50000006f, the next float above it, to probe Swap's threshold
        // from both sides. It also holds 0.03f and 0.04f at the low end.
        for (float value : {0.0f, 0.03f, 0.04f, 0.22f, 0.5f, 0.50000006f, 0.9f, 1.0f}) {
            SCOPED_TRACE(value);
            const std::string shown = text(static_cast<vst3_param_id>(index), value);
            EXPECT_EQ(shown, testhost::displayWithUnit(index, value));
            double back = -1.0;
            ASSERT_TRUE(parse(static_cast<vst3_param_id>(index), shown, &back)) << shown;
            // Eight digits of a number come back as nearly the value.
            const double expected =
                index == flanger::kSwap ? (value > 0.5f ? 1.0 : 0.0) : static_cast<double>(value);
            EXPECT_NEAR(back, expected, 1e-5);
        }
    }
    // The exact text for Rate at 0.04 is pinned down, digits and unit included.
    EXPECT_EQ(text(flanger::kRate, 0.04f), "0.159999 Hz");
    EXPECT_EQ(text(kBypass, 0.0), "Off");
    EXPECT_EQ(text(kBypass, 1.0), "On");
    EXPECT_EQ(text(7, 0.5), "(refused)");
    // A NaN value gets no text at all.
    EXPECT_EQ(text(flanger::kRate, std::nan("")), "(refused)");
    double value = -1.0;
    // Bypass accepts its word in lower case and with surrounding spaces.
    EXPECT_TRUE(parse(kBypass, " on ", &value));
    EXPECT_EQ(value, 1.0);
    // The typed phase 90 reads back as the normalised 0.5.
    EXPECT_TRUE(parse(flanger::kPhase, "90", &value));
    EXPECT_EQ(value, 0.5);
    // A typed "250 %" for Feedback reads back as 1.0.
    EXPECT_TRUE(parse(flanger::kFeedback, "250 %", &value));
    EXPECT_EQ(value, 1.0);
    // Swap accepts "R L" as its on state.
    EXPECT_TRUE(parse(flanger::kSwap, "R L", &value));
    EXPECT_EQ(value, 1.0);
    // Refused input covers an empty string, a word, a number with another parameter's unit, and
    // Bypass's own word "on". In each case the out value must be left untouched at -1.
    for (const char* junk : {"", "fast", "90 Hz", "on"}) {
        SCOPED_TRACE(junk);
        value = -1.0;
        EXPECT_FALSE(parse(flanger::kPhase, junk, &value));
        EXPECT_EQ(value, -1.0);
    }
    // A degree sign is not ASCII, so the text is refused instead of being read as 9.
    std::u16string nonAscii = u"9\u00b0";
    EXPECT_NE(controller->table->getParamValueByString(controller, flanger::kPhase, nonAscii.data(),
                                                       &value),
              VST3_RESULT_OK);
}

TEST(Vst3Processor, TailFollowsFeedback) {
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.start()) << instance.error();
    vst3_audio_processor* processor = instance.processor();
    // Before any change, the tail equals formats::tailSamples at feedback 0.
    EXPECT_EQ(processor->table->getTailSamples(processor), formats::tailSamples(0.0f));
    vst3host::ParameterChanges changes;
    changes.add(flanger::kFeedback, 0, 0.75);
    // A flush with no audio is enough to apply Feedback 0.75 and change the reported tail.
    ASSERT_EQ(instance.flush(&changes), VST3_RESULT_OK);
    EXPECT_EQ(processor->table->getTailSamples(processor), formats::tailSamples(0.75f));
    // CLAP's tail extension gives the same figure.
    claphost::Library* library = claphost::Library::open(ORVANE_CLAP_PATH);
    ASSERT_NE(library, nullptr);
    claphost::Host host;
    claphost::Instance clap(*library, "org.orvane.flanger", host);
    const auto* tail = clap.extension<clap_plugin_tail>(CLAP_EXT_TAIL);
    ASSERT_NE(tail, nullptr);
    ASSERT_TRUE(clap.start());
    claphost::Events events;
    events.add(0, flanger::kFeedback, 0.75);
    clap.params()->flush(clap.plugin(), events.list(), events.output());
    // The CLAP build, given the same feedback, must report exactly the same number of tail
    // samples.
    EXPECT_EQ(tail->get(clap.plugin()), processor->table->getTailSamples(processor));
}

// ---- State ----

TEST(Vst3State, SaveLoadSaveGivesTheSameBytes) {
    vst3host::Instance first(module());
    ASSERT_TRUE(first.start()) << first.error();
    vst3host::ParameterChanges changes;
    const double values[] = {0.7, 0.05, 0.6, 1.0, 0.3, 0.95};
    // All six parameters are set to values away from their defaults, and Bypass is switched on.
    for (vst3_param_id id = 0; id < 6; ++id) changes.add(id, 0, values[id]);
    changes.add(kBypass, 0, 1.0);
    ASSERT_EQ(first.flush(&changes), VST3_RESULT_OK);
    const std::vector<std::uint8_t> saved = first.save();
    // The 36 bytes break down as a 4-byte signature, a 4-byte version at offset 4, six 4-byte
    // float values from offset 8 to 31, and flags from offset 32.
    ASSERT_EQ(saved.size(), 36u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "OrVn");
    EXPECT_EQ(saved[4], 2);   // the version, little-endian
    EXPECT_EQ(saved[32], 1);  // bypass on

    // Streams that move a byte at a time, and a stream that holds the host's
    // bytes before and after the state.
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        vst3host::Instance second(module());
        ASSERT_EQ(second.load(saved, chunk), VST3_RESULT_OK);
        EXPECT_EQ(second.save(), saved);
        vst3_edit_controller* controller = second.controller();
        // Rate comes back as the float 0.7f widened, not as the double 0.7, because the state
        // stores floats.
        EXPECT_EQ(controller->table->getParamNormalized(controller, flanger::kRate),
                  static_cast<double>(0.7f));
        EXPECT_EQ(controller->table->getParamNormalized(controller, kBypass), 1.0);
    }
    vst3host::Instance third(module());
    std::vector<std::uint8_t> framed = {'h', 'o', 's', 't'};
    framed.insert(framed.end(), saved.begin(), saved.end());
    framed.push_back('!');
    MemoryStream stream(framed);
    // The stream starts at offset 4, after the host's own four bytes.
    stream.position = 4;
    vst3_component* component = third.component();
    ASSERT_EQ(component->table->setState(component, stream.record()), VST3_RESULT_OK);
    // Reading must stop exactly after the 36 state bytes, leaving the trailing '!' for the host.
    EXPECT_EQ(stream.position, 4 + saved.size());  // the host's byte after it stays unread
    EXPECT_EQ(third.save(), saved);
}

TEST(Vst3State, JunkTruncatedAndForeignStatesAreRefusedAndChangeNothing) {
    vst3host::Instance reference(module());
    const std::vector<std::uint8_t> good = reference.save();
    ASSERT_EQ(good.size(), 36u);
    auto with = [&](std::size_t at, std::uint8_t byte) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    // A value of 2.0f (0x40000000) in Rate's place; Min (0.5f) above Max.
    std::vector<std::uint8_t> outOfRange = with(11, 0x40);
    outOfRange[10] = 0;
    outOfRange[9] = 0;
    outOfRange[8] = 0;
    std::vector<std::uint8_t> minAboveMax = good;
    // Little-endian 00 00 00 3F is 0x3F000000, that is 0.5f, written over Min at offset 12.
    const std::uint8_t half[4] = {0, 0, 0, 0x3F};
    std::memcpy(minAboveMax.data() + 12, half, 4);
    // The first 32 bytes with version 1 stand for the CLAP plug-in's state, as the case name has
    // it: no flags word, and a version the VST 3 reader must not take.
    std::vector<std::uint8_t> clapState(good.begin(), good.begin() + 32);
    clapState[4] = 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"truncated by one byte", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"the signature alone", std::vector<std::uint8_t>(good.begin(), good.begin() + 4)},
        {"another signature", with(0, 'X')},
        {"version 3", with(4, 3)},
        {"the CLAP plug-in's version 1", clapState},
        {"unknown flags", with(32, 2)},
        {"a value out of range", outOfRange},
        {"Min above Max", minAboveMax},
        {"text", std::vector<std::uint8_t>(36, 'a')},
    };
    vst3host::Instance instance(module());
    ASSERT_TRUE(instance.start()) << instance.error();
    vst3host::ParameterChanges changes;
    changes.add(flanger::kFeedback, 0, 0.5);
    ASSERT_EQ(instance.flush(&changes), VST3_RESULT_OK);
    const std::vector<std::uint8_t> before = instance.save();
    vst3_component* component = instance.component();
    vst3_edit_controller* controller = instance.controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        // The component and the controller must both refuse every case, each reading from a stream
        // of its own.
        EXPECT_EQ(component->table->setState(component, stream.record()), VST3_RESULT_FALSE);
        MemoryStream again(c.bytes);
        EXPECT_EQ(controller->table->setComponentState(controller, again.record()),
                  VST3_RESULT_FALSE);
        // A refused state changes nothing. The saved bytes and the controller's Feedback of 0.5
        // both stay as they were set before.
        EXPECT_EQ(instance.save(), before);
        EXPECT_EQ(controller->table->getParamNormalized(controller, flanger::kFeedback), 0.5);
    }
    // A stream that fails.
    MemoryStream failing(good);
    // The bytes are good but every read fails, so the state must still be refused.
    failing.failReads = true;
    EXPECT_EQ(component->table->setState(component, failing.record()), VST3_RESULT_FALSE);
    MemoryStream full;
    // When writes fail, getState must report failure and not answer OK with a partial state.
    full.failWrites = true;
    EXPECT_EQ(component->table->getState(component, full.record()), VST3_RESULT_FALSE);
    // A null stream is refused as well, and after all these failures the state is still the one
    // saved before.
    EXPECT_EQ(component->table->setState(component, nullptr), VST3_RESULT_FALSE);
    EXPECT_EQ(instance.save(), before);
}

// The controller's own state is empty, kept apart from the component's.
TEST(Vst3State, ControllerStateIsEmptyAndApart) {
    vst3host::Instance instance(module());
    vst3_edit_controller* controller = instance.controller();
    MemoryStream stream;
    // The controller writes nothing into its own state.
    ASSERT_EQ(controller->table->getState(controller, stream.record()), VST3_RESULT_OK);
    EXPECT_TRUE(stream.bytes.empty());
    MemoryStream junk({1, 2, 3});
    // Loading junk into the controller's state answers OK, but it must not read a single byte, so
    // the stream's position stays at 0.
    EXPECT_EQ(controller->table->setState(controller, junk.record()), VST3_RESULT_OK);
    EXPECT_EQ(junk.position, 0u);
}

}  // namespace
