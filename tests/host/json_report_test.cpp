// render --json and info --json: strict JSON that validates against the
// schemas kept in docs/, holding the same facts as the files written.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/io/json_writer.h"
#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

// Runs the validator on `document`; answers its complaints, empty when valid.
std::string schemaProblems(const std::string& schema, const std::string& document,
                           const ScratchFolder& folder) {
    // Written to a fixed name in the scratch folder, so each call overwrites the report of the
    // call before.
    const std::string path = folder / "report.json";
    std::ofstream(path) << document;
    // Run through the shell with standard output and standard error both sent to problems.txt, so
    // everything the validator prints is read back below.
    const std::string command = std::string(PYTHON3_EXECUTABLE) + " " + VALIDATE_JSON + " " +
                                SCHEMA_FOLDER + "/" + schema + " " + path + " > " +
                                (folder / "problems.txt") + " 2>&1";
    // std::system answers the raw wait status, not a decoded exit code; any nonzero value counts
    // as invalid and is shown as it is.
    const int status = std::system(command.c_str());
    std::ifstream problems(folder / "problems.txt");
    std::string text((std::istreambuf_iterator<char>(problems)), {});
    // A valid document gives "", which the tests compare against; a failing one carries the
    // validator's own words into the test log.
    return status == 0 ? "" : "validator exit " + std::to_string(status) + ": " + text;
}

// The gain.fxp saved first is loaded by the chunk plug-in case; each case is then checked twice,
// against the schema and for literal fragments.
TEST(JsonReport, RenderReportsValidateAndTellWhatHappened) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", {noise(4410, 1), noise(4410, 2)}, kSampleRate);
    ASSERT_EQ(runOrvane({"preset", "save", "gain.fxp", "--plugin", TEST_PLUGIN_PRESET_CHUNKS,
                         "--set", "gain=0.5"},
                        folder.path())
                  .exitCode,
              0);
    // Each fact is an exact substring of the pretty-printed report, quotes and the ": " spacing
    // included, so a layout change fails here even where the schema still passes.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> facts;
    } kCases[] = {
        {"float, no tail",
         {"in.wav", "out.wav", "--set", "feedback=0.5"},
         {"\"frames\": 4410", "\"dither\": null", "\"reason\": \"none\"", "\"value\": 0.5,",
          "\"display\": \"50.00000\""}},
        {"16-bit dithered with an automatic tail",
         {"in.wav", "out.wav", "--bits", "16", "--seed", "12345", "--tail", "auto", "--set",
          "feedback=0.9"},
         {"\"seed\": \"12345\"", "\"bits\": 16", "\"reason\": \"quiet\"",
          "\"format\": \"16-bit WAV\""}},
        {"latency compensated",
         {"in.wav", "out.flac", "--plugin", TEST_PLUGIN_LATENCY},
         {"\"samples\": 100", "\"compensated\": true", "\"parametersBefore\": []"}},
        {"preset of a chunk plug-in",
         {"in.wav", "out.wav", "--plugin", TEST_PLUGIN_PRESET_CHUNKS, "--preset", "gain.fxp",
          "--automate", "gain=0:1,0.1:0"},
         {"\"preset\": \"gain.fxp\"", "\"display\": \"100%\"", "\"display\": \"0%\"",
          "\"channels\": 1"}},
        {"the demo", {"--demo", "demo.wav"}, {"\"path\": \"built-in demo\"", "\"frames\": 264600"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"render", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = runOrvane(arguments, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // run.out is the whole standard output, so with --json the report must be the only thing
        // printed there.
        EXPECT_EQ(schemaProblems("render-report.schema.json", run.out, folder), "");
        for (const std::string& fact : c.facts)
            EXPECT_TRUE(contains(run.out, fact)) << fact << "\n" << run.out;
    }
}

// The empty entry runs info without --plugin; installed third-party plug-ins join only where their
// files exist, so the number of runs varies from machine to machine.
TEST(JsonReport, InfoReportsValidateForEveryKindOfPlugin) {
    ScratchFolder folder;
    std::vector<std::string> plugins = {"", TEST_PLUGIN_PRESET_CHUNKS, TEST_PLUGIN_LATENCY,
                                        TEST_PLUGIN_GAIN};
    // A third-party plug-in, where the package that has it is installed.
    for (const char* path : {"/usr/lib/vst/MVerb-vst.so", "/usr/lib/vst/ZamDelay-vst.so"}) {
        if (std::ifstream(path).good()) plugins.push_back(path);
    }
    for (const std::string& plugin : plugins) {
        SCOPED_TRACE(plugin.empty() ? "Orvane" : plugin);
        std::vector<std::string> arguments = {"info", "--json"};
        if (!plugin.empty()) arguments.insert(arguments.end(), {"--plugin", plugin});
        const RunResult run = runOrvane(arguments, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(schemaProblems("info-report.schema.json", run.out, folder), "");
    }
    // Checked outside the loop for exact fragments, newlines and indentation included, which pin
    // the writer's layout of nested arrays beyond what the schema checks.
    const RunResult chunks =
        runOrvane({"info", "--json", "--plugin", TEST_PLUGIN_PRESET_CHUNKS}, folder.path());
    EXPECT_TRUE(contains(chunks.out,
                         "\"names\": [\n      \"CanReplacing\",\n      \"ProgramChunks\"\n    ]"))
        << chunks.out;
    // 0x5443686b, "TChk" in big-endian order.
    EXPECT_TRUE(contains(chunks.out, "\"text\": \"TChk\",\n    \"value\": 1413703787"))
        << chunks.out;
}

TEST(JsonReport, StringsAreEscapedAndAlwaysValidUtf8) {
    const struct {
        std::string text;
        std::string json;
    } kCases[] = {
        {"plain", "\"plain\""},
        {"a \"quoted\" back\\slash", "\"a \\\"quoted\\\" back\\\\slash\""},
        {"tab\tnew\nline\x01", "\"tab\\tnew\\nline\\u0001\""},
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // UTF-8 kept
        {"bad \xff and \xc3 cut", "\"bad \\ufffd and \\ufffd cut\""},  // not UTF-8
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80",
         "\"overlong \\ufffd\\ufffd, surrogate \\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : kCases) EXPECT_EQ(orvane::jsonQuoted(c.text), c.json) << c.text;

    // NaN has no JSON form and becomes null; 1.0 / 3 prints 17 significant digits, enough to read
    // back the same double; an empty array is written as [].
    orvane::JsonWriter json;
    json.beginObject()
        .number("nan", NAN)
        .number("third", 1.0 / 3)
        .beginArray("empty")
        .endArray()
        .endObject();
    EXPECT_EQ(json.text(),
              "{\n  \"nan\": null,\n  \"third\": 0.33333333333333331,\n  \"empty\": []\n}\n");
}

}  // namespace
}  // namespace endtoend
