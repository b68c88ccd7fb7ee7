// orvane check: the battery passes on Orvane (strict), reports crashing and
// hanging plug-ins and goes on, and runs to completion on third-party
// plug-ins from Debian's packages.

#include <sys/stat.h>

#include <regex>

#include "tests/host/host_test_support.h"

namespace hosttest {
namespace {

constexpr int kChecks = 13;        // what well-behaved hosts do
constexpr int kStrictChecks = 17;  // with the hostile ones

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The check lines of a report: those that start with a verdict.
std::vector<std::string> checkLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(out)) {
        if (line.rfind("PASS  ", 0) == 0 || line.rfind("FAIL  ", 0) == 0 ||
            line.rfind("SKIP  ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The line of one check, with each run of spaces squeezed to one.
std::string lineOf(const std::string& out, const std::string& check) {
    const std::regex pattern("^(PASS|FAIL|SKIP)  " + check + " +.*$");
    for (const std::string& line : checkLines(out)) {
        if (std::regex_match(line, pattern)) return std::regex_replace(line, std::regex(" +"), " ");
    }
    return "";
}

TEST(Check, OrvanePassesTheStrictBattery) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check", "--strict"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = checkLines(run.out);
    EXPECT_EQ(lines.size(), static_cast<size_t>(kStrictChecks)) << run.out;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("PASS  ", 0), 0u) << line;
    for (const char* check :
         {"load", "record", "open-close", "reload", "host-sequence", "instances", "texts",
          "parameters", "block-sizes", "in-place", "process-replacing", "silence", "finite-output",
          "opcodes", "extreme-parameters", "non-finite-input", "parameter-thread"}) {
        EXPECT_FALSE(lineOf(run.out, check).empty()) << check << " missing from\n" << run.out;
    }
    // Two names are 9 characters, one more than hosts must allow: a warning, not a failure.
    EXPECT_TRUE(contains(run.out,
                         "      warning: 2 parameter names longer than 8 characters: "
                         "3 'Swap chan' (9), 4 'L/R Phase' (9)"))
        << run.out;
    EXPECT_EQ(linesOf(run.out).back(), "17 passed, 0 failed");
}

TEST(Check, WithoutStrictOnlyWhatWellBehavedHostsDo) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(checkLines(run.out).size(), static_cast<size_t>(kChecks)) << run.out;
    EXPECT_TRUE(lineOf(run.out, "opcodes").empty());
    EXPECT_EQ(linesOf(run.out).back(), "13 passed, 0 failed");
}

TEST(Check, AWellBehavedMonoPluginPasses) {
    ScratchFolder folder;
    const RunResult run =
        runOrvane({"check", "--strict", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(linesOf(run.out).back(), "17 passed, 0 failed") << run.out;
}

TEST(Check, APluginThatCrashesIsReportedAndTheBatteryGoesOn) {
    ScratchFolder folder;
    const RunResult run =
        runOrvane({"check", "--strict", "--plugin", TEST_PLUGIN_CRASH}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(checkLines(run.out).size(), static_cast<size_t>(kStrictChecks)) << run.out;
    EXPECT_EQ(lineOf(run.out, "load").rfind("PASS", 0), 0u) << run.out;
    EXPECT_EQ(lineOf(run.out, "texts").rfind("PASS", 0), 0u) << run.out;
    // Its processReplacing dies of SIGSEGV (which AddressSanitizer turns into
    // SIGABRT); the report names the signal and the step.
    EXPECT_TRUE(
        std::regex_match(lineOf(run.out, "host-sequence"),
                         std::regex("FAIL host-sequence crashed: signal (11|6) \\(SIG(SEGV|ABRT), "
                                    "[A-Za-z ]+\\) during: processReplacing at 44100 Hz in "
                                    "blocks of 512")))
        << run.out;
    EXPECT_TRUE(std::regex_search(linesOf(run.out).back(),
                                  std::regex("^[0-9]+ passed, [1-9][0-9]* failed$")))
        << run.out;
}

TEST(Check, APluginThatHangsTimesOutAndTheBatteryGoesOn) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check", "--plugin", TEST_PLUGIN_HANG, "--timeout", "1",
                                     "--only", "host-sequence,parameters"},
                                    folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        contains(lineOf(run.out, "host-sequence"),
                 "FAIL host-sequence timed out after 1 s during: processReplacing at 44100 Hz"))
        << run.out;
    EXPECT_EQ(lineOf(run.out, "parameters").rfind("PASS", 0), 0u) << run.out;
    EXPECT_EQ(linesOf(run.out).back(), "1 passed, 1 failed");
}

TEST(Check, APluginThatDoesNotLoadFailsTheFirstCheckAndSkipsTheRest) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check", "--plugin", TEST_PLUGIN_NULL_ENTRY}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(lineOf(run.out, "load"), "FAIL load the entry VSTPluginMain answered no instance")
        << run.out;
    EXPECT_EQ(lineOf(run.out, "record"), "SKIP record the plug-in did not load");
    EXPECT_EQ(linesOf(run.out).back(), "0 passed, 1 failed, 12 skipped");
}

TEST(Check, AMissingPluginIsOneErrorLine) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check", "--plugin", "absent.so"}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "orvane check: plug-in 'absent.so': No such file or directory\n");
    const RunResult wrong = runOrvane({"check", "--only", "everything"}, folder.path());
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err,
              "orvane check: --only: unknown check 'everything' (see orvane check --list)\n");
}

// Third-party plug-ins with 1 or 2 inputs and outputs, from Debian's
// dpf-plugins-vst and lsp-plugins-vst (.ci/run installs them). What the
// battery finds in them is theirs; the test asks that it runs to completion.
class ThirdParty : public testing::TestWithParam<const char*> {};

TEST_P(ThirdParty, StrictBatteryRunsToCompletion) {
    const std::string plugin = GetParam();
    struct stat status {};
    if (stat(plugin.c_str(), &status) != 0) {
        GTEST_SKIP() << plugin
                     << " is not installed (apt-get install dpf-plugins-vst lsp-plugins-vst)";
    }
    ScratchFolder folder;
    const RunResult run = runOrvane({"check", "--strict", "--plugin", plugin}, folder.path());
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << run.err;
    EXPECT_EQ(checkLines(run.out).size(), static_cast<size_t>(kStrictChecks)) << run.out;
    EXPECT_EQ(lineOf(run.out, "load").rfind("PASS", 0), 0u) << run.out;
    EXPECT_TRUE(std::regex_match(linesOf(run.out).back(),
                                 std::regex("[0-9]+ passed, [0-9]+ failed(, [0-9]+ skipped)?")))
        << run.out;
    std::printf("%s", run.out.c_str());  // what it found, in the test's log
}

INSTANTIATE_TEST_SUITE_P(Debian, ThirdParty,
                         testing::Values("/usr/lib/vst/3BandEQ-vst.so",
                                         "/usr/lib/vst/PingPongPan-vst.so",
                                         "/usr/lib/vst/lsp-plugins/comp-delay-mono.so",
                                         "/usr/lib/vst/lsp-plugins/compressor-stereo.so"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace hosttest
