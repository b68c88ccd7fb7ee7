// Automation from a JSON file of keyframes and inside blocks with
// --automation-step, through a gain whose output shows the value it had.

#include <cmath>
#include <fstream>

#include "host/common/host_error.h"
#include "host/io/json_reader.h"
#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

// Renders a second of ones through the gain stand-in: the output is the gain.
std::vector<float> gainOver(const ScratchFolder& folder, const std::vector<std::string>& options) {
    // A second of 1.0 on one channel goes through the gain plug-in, so each output sample equals
    // the gain applied at that frame.
    writeAudio(folder / "ones.wav", {std::vector<float>(kSampleRate, 1.0f)}, kSampleRate);
    std::vector<std::string> arguments = {"render", "ones.wav", "gain.wav", "--plugin",
                                          TEST_PLUGIN_GAIN};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // EXPECT is used rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. A failed run still goes on to read gain.wav.
    const RunResult run = runOrvane(arguments, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readAudio(folder / "gain.wav").channels.at(0);
}

// Three settings are checked: a change every frame, a change every 100 frames, and no step, where
// the gain changes only at the 512-frame block edges.
TEST(Automation, StepAppliesTheRampInsideBlocks) {
    ScratchFolder folder;
    // A ramp from 0 at 0 s to 1 at 1 s: frame i's value is i / 44100.
    const struct {
        const char* step;
        int64_t every;  // frames between changes inside a block
    } kCases[] = {{"1", 1}, {"100", 100}, {nullptr, 512}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step == nullptr ? "block edges only" : c.step);
        std::vector<std::string> options = {"--automate", "gain=0:0,1:1"};
        if (c.step != nullptr) options.insert(options.end(), {"--automation-step", c.step});
        const std::vector<float> gain = gainOver(folder, options);
        ASSERT_EQ(gain.size(), static_cast<size_t>(kSampleRate));
        for (int64_t i = 0; i < kSampleRate; ++i) {
            // Set at the last step or block edge (512 frames) at or before i.
            const int64_t at = std::max(i / c.every * c.every, i / 512 * 512);
            ASSERT_NEAR(gain[i], static_cast<double>(at) / kSampleRate, 1e-6) << "frame " << i;
        }
    }
}

// The same keyframes are given three ways: on the command line in seconds, in JSON in seconds
// under the name, and in JSON in frames under the key "0" in place of the name. All three must
// render identical samples. Step 7 makes changes land inside blocks, so an error of one frame
// would show.
TEST(Automation, KeyframeFileGivesWhatTheCommandLineGives) {
    ScratchFolder folder;
    std::ofstream(folder / "seconds.json") << R"({"gain": [{"time": 0.1, "value": 0.25},
        {"time": 0.5, "value": 1}, {"time": 0.75, "value": 0}]})";
    // 4410, 22050 and 33075 frames are those times at 44.1 kHz.
    std::ofstream(folder / "frames.json") << R"({"0": [{"sample": 4410, "value": 0.25},
        {"sample": 22050, "value": 1.0}, {"sample": 33075, "value": 0.0}]})";
    const std::vector<float> direct =
        gainOver(folder, {"--automate", "gain=0.1:0.25,0.5:1,0.75:0", "--automation-step", "7"});
    EXPECT_TRUE(sameSamples(
        direct, gainOver(folder, {"--automate", "seconds.json", "--automation-step", "7"})));
    EXPECT_TRUE(sameSamples(
        direct, gainOver(folder, {"--automate", "frames.json", "--automation-step", "7"})));
}

// Each bad file makes the render fail with exactly one line on standard error that names the place
// of the problem. Problems in the file's content exit 1; an unknown parameter name exits 2.
TEST(Automation, BadKeyframeFilesAreRefusedWithThePlace) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", {std::vector<float>(100, 0.5f)}, kSampleRate);
    const struct {
        const char* text;
        int exitCode;
        const char* message;
    } kCases[] = {
        {"[1, 2]", 1, "expected an object of parameters"},
        {R"({"gain": []})", 1, "parameter 'gain': expected a list of keyframes"},
        {R"({"gain": [{"time": 0, "value": 0.5}, {"sample": 9, "value": 1}]})", 1,
         "keyframe 1: mixes \"time\" and \"sample\""},
        {R"({"gain": [{"time": 2, "value": 0.5}, {"time": 1, "value": 1}]})", 1,
         "keyframe 1: times must not decrease"},
        {R"({"gain": [{"time": 0, "value": 1.5}]})", 1,
         "keyframe 0: the value must be a number from 0 to 1"},
        {R"({"gain": [{"time": -1, "value": 1}]})", 1, "the time must be a number from 0 on"},
        {R"({"gain": [{"time": 0, "value": 1, "ease": "in"}]})", 1, "expected {\"time\": SECONDS"},
        {R"({"volume": [{"time": 0, "value": 1}]})", 2, "--automate: unknown parameter 'volume'"},
        {"{\"gain\": [\n  {\"time\": 0 \"value\": 1}]}", 1,
         "line 2, column 14: expected ',' or '}' in an object"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        std::ofstream(folder / "keys.json") << c.text;
        const RunResult run = runOrvane({"render", "in.wav", "out.wav", "--plugin",
                                         TEST_PLUGIN_GAIN, "--automate", "keys.json"},
                                        folder.path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    }
    // A keyframe file that does not exist also exits 1, with the system's error text after the
    // quoted name.
    const RunResult missing =
        runOrvane({"render", "in.wav", "out.wav", "--automate", "none.json"}, folder.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "cannot read 'none.json': No such file or directory"))
        << missing.err;
    // No refused run wrote out.wav or any other file beside the two the test made.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "keys.json"}));
}

TEST(JsonReader, ReadsStrictJsonAndPointsAtTheFirstProblem) {
    const orvane::JsonValue value = orvane::parseJson(
        R"( {"a": [1, -0.5e2, true, false, null], "s": "q\"\\\/\n\u00e9\ud83d\ude00"} )", "test");
    ASSERT_EQ(value.members.size(), 2u);
    const orvane::JsonValue& list = *value.find("a");
    ASSERT_EQ(list.items.size(), 5u);
    EXPECT_EQ(list.items[1].number, -50.0);
    EXPECT_TRUE(list.items[2].boolean);
    EXPECT_FALSE(list.items[3].boolean);
    EXPECT_EQ(list.items[4].type, orvane::JsonValue::Type::Null);
    EXPECT_EQ(value.find("s")->string, "q\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");

    // "01" is refused at column 2 because a number cannot continue after a leading zero. 65 nested
    // arrays are one level past the 64 allowed.
    const struct {
        std::string text;
        const char* problem;
    } kCases[] = {
        {"", "line 1, column 1: the file ends where a value should be"},
        {"01", "line 1, column 2: more follows the end"},
        {"1.", "a number needs digits after '.'"},
        {"-", "a number needs digits"},
        {"1e", "digits in its exponent"},
        {"1e999", "the number is too large"},
        {"NaN", "unexpected 'N'"},
        {"[1 2]", "expected ',' or ']'"},
        {"{\"a\" 1}", "expected ':'"},
        {"\"tab\there\"", "a control character inside a string"},
        {"\"\\ud800\"", "a lone surrogate"},
        {"\"\\x\"", "unknown escape"},
        {"\"open", "the file ends inside a string"},
        {std::string(65, '[') + std::string(65, ']'), "nested more than 64 deep"},
    };
    // Each text must throw HostError, and returning normally is itself a failure. The message only
    // has to contain the expected problem, so line and column are checked only where the expected
    // text includes them.
    for (const auto& c : kCases) {
        try {
            orvane::parseJson(c.text, "test");
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const orvane::HostError& error) {
            EXPECT_TRUE(contains(error.what(), c.problem)) << c.text << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace endtoend
