// orvane check: the battery passes on Orvane (strict), reports crashing and
// hanging plug-ins and goes on, and runs to completion on third-party
// plug-ins from Debian's packages.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

constexpr int kChecks = 24;        // what well-behaved hosts do
constexpr int kStrictChecks = 28;  // with the hostile ones

// Sanitizer builds of orvane cannot count allocations: that check is skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAllocationsCounted = false;
#else
constexpr bool kAllocationsCounted = true;
#endif

// The summary line of a run in which the allocations check passes where it
// can count.
std::string summaryWithAllocations(int passed, int skipped) {
    if (!kAllocationsCounted) {
        --passed;
        ++skipped;
    }
    return std::to_string(passed) + " passed, 0 failed" +
           (skipped > 0 ? ", " + std::to_string(skipped) + " skipped" : "");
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
    // Orvane keeps no chunks and has one program: those two checks do not apply.
    for (const std::string& line : lines) {
        if (line.rfind("SKIP  chunks ", 0) == 0 || line.rfind("SKIP  program-switching ", 0) == 0 ||
            (!kAllocationsCounted && line.rfind("SKIP  allocations ", 0) == 0))
            continue;
        EXPECT_EQ(line.rfind("PASS  ", 0), 0u) << line;
    }
    for (const char* check : {"load",
                              "record",
                              "open-close",
                              "reload",
                              "host-sequence",
                              "instances",
                              "texts",
                              "parameters",
                              "block-sizes",
                              "in-place",
                              "process-replacing",
                              "silence",
                              "finite-output",
                              "state",
                              "chunks",
                              "program-switching",
                              "early-calls",
                              "rate-change",
                              "oversized-block",
                              "mains-toggle",
                              "random-blocks",
                              "subnormal-output",
                              "silence-cost",
                              "allocations",
                              "opcodes",
                              "extreme-parameters",
                              "non-finite-input",
                              "parameter-thread"}) {
        EXPECT_FALSE(lineOf(run.out, check).empty()) << check << " missing from\n" << run.out;
    }
    // Two names are 9 characters, one more than hosts must allow: a warning, not a failure.
    EXPECT_TRUE(contains(run.out,
                         "      warning: 2 parameter names longer than 8 characters: "
                         "3 'Swap chan' (9), 4 'L/R Phase' (9)"))
        << run.out;
    EXPECT_EQ(linesOf(run.out).back(), summaryWithAllocations(26, 2));
}

TEST(Check, WithoutStrictOnlyWhatWellBehavedHostsDo) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(checkLines(run.out).size(), static_cast<size_t>(kChecks)) << run.out;
    EXPECT_TRUE(lineOf(run.out, "opcodes").empty());
    EXPECT_EQ(linesOf(run.out).back(), summaryWithAllocations(22, 2));
}

TEST(Check, AWellBehavedMonoPluginPasses) {
    ScratchFolder folder;
    const RunResult run =
        runOrvane({"check", "--strict", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(linesOf(run.out).back(), summaryWithAllocations(26, 2)) << run.out;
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
    EXPECT_TRUE(
        std::regex_search(linesOf(run.out).back(),
                          std::regex("^[0-9]+ passed, [1-9][0-9]* failed(, [0-9]+ skipped)?$")))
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
    EXPECT_EQ(linesOf(run.out).back(), "0 passed, 1 failed, 23 skipped");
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

// Allocations inside processReplacing: a warning, under --strict a failure.
TEST(Check, AllocationsWhileProcessingAreCounted) {
    if (!kAllocationsCounted) GTEST_SKIP() << "sanitizer builds cannot count allocations";
    ScratchFolder folder;
    const RunResult run = runOrvane(
        {"check", "--only", "allocations", "--plugin", TEST_PLUGIN_ALLOCATING}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::string counted =
        "processReplacing allocated 172 times and freed 172 times in 172 calls, the first in call "
        "1 (the audio thread must not wait for the allocator)";
    EXPECT_TRUE(contains(run.out, "      warning: " + counted + "\n")) << run.out;
    const RunResult strict = runOrvane(
        {"check", "--strict", "--only", "allocations", "--plugin", TEST_PLUGIN_ALLOCATING},
        folder.path());
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(lineOf(strict.out, "allocations"), "FAIL allocations " + counted) << strict.out;
    const RunResult gain =
        runOrvane({"check", "--strict", "--only", "allocations", "--plugin", TEST_PLUGIN_GAIN},
                  folder.path());
    EXPECT_EQ(lineOf(gain.out, "allocations"),
              "PASS allocations no allocation or free in 172 calls, parameters moving every 16");
}

// Instruments and generators: no inputs, yet blocks of the same length as an
// effect gets, so what they output is judged; the check's own code never
// crashes on the missing input channels.
TEST(Check, InstrumentsGetFullBlocksAndTheirOutputIsJudged) {
    ScratchFolder folder;
    const RunResult quiet =
        runOrvane({"check", "--strict", "--plugin", TEST_PLUGIN_INSTRUMENT}, folder.path());
    EXPECT_EQ(quiet.exitCode, 0) << quiet.out;
    EXPECT_EQ(linesOf(quiet.out).back(), summaryWithAllocations(21, 7)) << quiet.out;

    const RunResult nan =
        runOrvane({"check", "--strict", "--plugin", TEST_PLUGIN_NAN_INSTRUMENT}, folder.path());
    EXPECT_EQ(nan.exitCode, 1);
    EXPECT_FALSE(contains(nan.out, "crashed")) << nan.out;
    EXPECT_FALSE(contains(nan.out, "ERROR")) << nan.out;
    EXPECT_EQ(lineOf(nan.out, "host-sequence"),
              "FAIL host-sequence output not finite at 44100 Hz: channel 0, frame 0 (nan)")
        << nan.out;
    EXPECT_EQ(lineOf(nan.out, "finite-output"),
              "FAIL finite-output output not finite at the initial settings: channel 0, frame 0 "
              "(nan)")
        << nan.out;
    EXPECT_EQ(lineOf(nan.out, "non-finite-input"),
              "SKIP non-finite-input the plug-in has no inputs");
}

// A generator's sound out of silence is what it is for; an effect's constant
// level out of silence is a DC offset.
TEST(Check, SilenceDoesNotApplyToAPluginThatMakesSoundOfItsOwn) {
    ScratchFolder folder;
    const RunResult run =
        runOrvane({"check", "--only", "silence", "--plugin", TEST_PLUGIN_GENERATOR}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(lineOf(run.out, "silence"),
              "SKIP silence the plug-in makes sound of its own (-12.0 dBFS out of silence in from "
              "the start): a tail cannot be judged")
        << run.out;
    const RunResult offset =
        runOrvane({"check", "--only", "silence", "--plugin", TEST_PLUGIN_DC_OFFSET}, folder.path());
    EXPECT_EQ(offset.exitCode, 1) << offset.out;
    EXPECT_EQ(lineOf(offset.out, "silence"),
              "FAIL silence silence in from the start gives a constant -20.0 dBFS out after 0.75 s "
              "(a DC offset)")
        << offset.out;
}

// A crash of orvane's own code (here a drill) is no verdict on the plug-in.
TEST(Check, ACrashOfOrvanesOwnCodeIsNotBlamedOnThePlugin) {
    ScratchFolder folder;
    setenv("ORVANE_CHECK_FAULT_DRILL", "1", 1);
    const RunResult run =
        runOrvane({"check", "--only", "texts", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    unsetenv("ORVANE_CHECK_FAULT_DRILL");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(std::regex_match(
        lineOf(run.out, "texts").empty() ? run.out : "",
        std::regex("(.|\n)*ERROR +texts +orvane's own code crashed \\(signal (11|6) [^)]*\\)\\), "
                   "not the plug-in: no verdict during: the fault drill\n(.|\n)*")))
        << run.out;
    EXPECT_EQ(linesOf(run.out).back(), "0 passed, 0 failed, 1 not judged (orvane itself crashed)");
}

// The time a check may take grows with its work: a plug-in that is slow but
// goes on is slow (a warning), one that stops answering is hung; --timeout
// still sets a hard limit.
TEST(Check, SlowIsToldApartFromHung) {
    ScratchFolder folder;
    const RunResult slow = runOrvane(
        {"check", "--only", "open-close", "--hung-after", "2", "--plugin", TEST_PLUGIN_SLOW},
        folder.path());
    EXPECT_EQ(slow.exitCode, 0) << slow.out;
    EXPECT_EQ(lineOf(slow.out, "open-close").rfind("PASS open-close 100 instances in", 0), 0u)
        << slow.out;
    EXPECT_TRUE(std::regex_search(
        slow.out, std::regex("\n      warning: slow: took ([4-9]|[1-9][0-9]+) s\n")))
        << slow.out;

    const RunResult hung = runOrvane(
        {"check", "--only", "host-sequence", "--hung-after", "1", "--plugin", TEST_PLUGIN_HANG},
        folder.path());
    EXPECT_EQ(hung.exitCode, 1);
    EXPECT_TRUE(contains(lineOf(hung.out, "host-sequence"),
                         "FAIL host-sequence hung: no progress for 1 s during: processReplacing "
                         "at 44100 Hz"))
        << hung.out;

    const RunResult limited =
        runOrvane({"check", "--only", "open-close", "--timeout", "1", "--plugin", TEST_PLUGIN_SLOW},
                  folder.path());
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_TRUE(
        contains(lineOf(limited.out, "open-close"), "FAIL open-close timed out after 1 s during: "))
        << limited.out;
}

// A helper forked without exec holds the report pipe open: the verdict is
// the result line, not the pipe's end, and the helper goes with the check.
TEST(Check, APluginThatForksAHelperStillGetsItsVerdicts) {
    ScratchFolder folder;
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = runOrvane(
        {"check", "--only", "load,open-close,host-sequence", "--plugin", TEST_PLUGIN_FORK},
        folder.path());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(linesOf(run.out).back(), "3 passed, 0 failed") << run.out;
    EXPECT_LT(seconds, 20.0);
}

// SIGTERM (or Ctrl-C) during a check reaches the check's process too: a
// hanging plug-in does not outlive orvane.
TEST(Check, ASignalToOrvaneEndsTheRunningCheckToo) {
    ScratchFolder folder;
    const std::string pidFile = folder / "plugin.pid";
    const pid_t orvane = fork();
    ASSERT_GE(orvane, 0);
    if (orvane == 0) {
        setenv("ORVANE_TEST_PID_FILE", pidFile.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(ORVANE_EXECUTABLE, ORVANE_EXECUTABLE, "check", "--only", "host-sequence", "--plugin",
              TEST_PLUGIN_HANG, static_cast<char*>(nullptr));
        _exit(127);
    }
    long plugin = 0;
    for (int tries = 0; tries < 1000 && plugin == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(pidFile) >> plugin;
    }
    ASSERT_GT(plugin, 0) << "the hanging stand-in never started";
    kill(orvane, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(orvane, &status, 0), orvane);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(kill(static_cast<pid_t>(plugin), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Subnormal output is a warning, under --strict a failure; silence that
// costs far more than noise is a warning.
TEST(Check, NumbersThatCostAreReported) {
    ScratchFolder folder;
    const RunResult subnormal = runOrvane(
        {"check", "--only", "subnormal-output", "--plugin", TEST_PLUGIN_SUBNORMAL}, folder.path());
    EXPECT_EQ(subnormal.exitCode, 0) << subnormal.out;
    EXPECT_TRUE(contains(subnormal.out,
                         "      warning: 44100 subnormal output samples, the first at channel 0, "
                         "frame 0 ("))
        << subnormal.out;
    const RunResult strict = runOrvane(
        {"check", "--strict", "--only", "subnormal-output", "--plugin", TEST_PLUGIN_SUBNORMAL},
        folder.path());
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(lineOf(strict.out, "subnormal-output")
                  .rfind("FAIL subnormal-output 44100 subnormal output samples", 0),
              0u)
        << strict.out;

    const RunResult costly = runOrvane(
        {"check", "--only", "silence-cost", "--plugin", TEST_PLUGIN_COSTLY_SILENCE}, folder.path());
    EXPECT_EQ(costly.exitCode, 0) << costly.out;
    EXPECT_TRUE(
        std::regex_search(costly.out, std::regex("warning: silence after noise costs [0-9]+ ns a "
                                                 "frame, noise [0-9]+ ns \\([0-9.]+ x\\): the cost "
                                                 "jumps on a decaying tail")))
        << costly.out;
    const RunResult gain =
        runOrvane({"check", "--only", "silence-cost", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    EXPECT_FALSE(contains(gain.out, "warning")) << gain.out;
}

// State: what each stand-in breaks, the check that finds it, and what the
// report says.
TEST(Check, StateThatDoesNotSurviveIsFound) {
    const struct {
        const char* plugin;
        const char* check;
        const char* line;
    } kCases[] = {
        {TEST_PLUGIN_CHUNKS, "state",
         "PASS state 1 parameters and program 0 restored in a fresh instance from a 4-byte bank "
         "chunk"},
        {TEST_PLUGIN_CHUNKS, "chunks",
         "PASS chunks bank 4 bytes, program 4 bytes: same bytes twice, restored in a fresh "
         "instance, junk and truncated chunks survived"},
        // What changed, named by the parameter and its shown values: the
        // seeded value 0.153397 kept to one decimal.
        {TEST_PLUGIN_CHUNK_LOSS, "state",
         "FAIL state a fresh instance restored from the bank chunk differs: 1 parameters came back "
         "changed: 'Gain' 015 came back as 010 (0.153397 as 0.1)"},
        {TEST_PLUGIN_CHUNK_LOSS, "chunks",
         "FAIL chunks a fresh instance restored from the bank chunk differs: 1 parameters came "
         "back changed: 'Gain' 015 came back as 010 (0.153397 as 0.1)"},
        // What getParameter does not show, the sound does.
        {TEST_PLUGIN_SOUND_LOSS, "state",
         "FAIL state a fresh instance restored from the bank chunk differs: the restored instance "
         "sounds different from the original (by up to 0.0383489)"},
        // The same content saved in another order: what a host sees agrees.
        {TEST_PLUGIN_CHUNK_ORDER, "state",
         "PASS state 1 parameters and program 0 restored in a fresh instance from a 10-byte bank "
         "chunk"},
        {TEST_PLUGIN_GAIN, "state",
         "PASS state 1 parameters and program 0 restored in a fresh instance parameter by "
         "parameter"},
        {TEST_PLUGIN_GAIN, "chunks",
         "SKIP chunks the plug-in keeps no chunks (flag ProgramChunks not set)"},
        {TEST_PLUGIN_PROGRAMS, "program-switching",
         "FAIL program-switching after switching to program 3 the output is not finite at "
         "channel 0, frame 0 (nan)"},
    };
    ScratchFolder folder;
    for (const auto& c : kCases) {
        const RunResult run =
            runOrvane({"check", "--only", c.check, "--plugin", c.plugin}, folder.path());
        EXPECT_EQ(lineOf(run.out, c.check), c.line) << c.plugin << "\n" << run.out;
    }
}

// Bytes saved again in another order, while the parameters and the sound
// agree, are a warning that names the first difference.
TEST(Check, ChunkBytesInAnotherOrderAreAWarningNamingTheFirstDifference) {
    ScratchFolder folder;
    const RunResult run =
        runOrvane({"check", "--only", "state", "--plugin", TEST_PLUGIN_CHUNK_ORDER}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(contains(run.out,
                         "      warning: the bank chunk saved again from the restored instance is "
                         "not the same bytes (10 of 10 bytes differ, the first difference at byte "
                         "0 (0x4b, was 0x47)), though what a host can see of the restore agrees\n"))
        << run.out;
}

// Every channel count the record declares is processed, up to 256 of each;
// more is refused, and a whole battery most of which did not run is no pass.
TEST(Check, EveryChannelCountUpTo256IsProcessed) {
    ScratchFolder folder;
    const RunResult wide =
        runOrvane({"check", "--only", "host-sequence,in-place,finite-output,instances", "--plugin",
                   TEST_PLUGIN_WIDE},
                  folder.path());
    EXPECT_EQ(wide.exitCode, 0) << wide.out;
    EXPECT_EQ(linesOf(wide.out).back(), "4 passed, 0 failed") << wide.out;

    const RunResult tooWide = runOrvane(
        {"check", "--only", "host-sequence", "--plugin", TEST_PLUGIN_TOO_WIDE}, folder.path());
    EXPECT_EQ(tooWide.exitCode, 1);
    EXPECT_EQ(lineOf(tooWide.out, "host-sequence"),
              "FAIL host-sequence the record declares 300 inputs and 300 outputs; orvane check "
              "processes 0 to 256 of each")
        << tooWide.out;

    const RunResult silent =
        runOrvane({"check", "--plugin", TEST_PLUGIN_NO_OUTPUTS}, folder.path());
    EXPECT_EQ(silent.exitCode, 1) << silent.out;
    EXPECT_TRUE(std::regex_match(
        linesOf(silent.out).back(),
        std::regex("[0-9]+ passed, 0 failed, [0-9]+ skipped: most checks did not run, so this "
                   "is no pass")))
        << silent.out;
    const RunResult help = runOrvane({"check", "--help"}, folder.path());
    EXPECT_TRUE(contains(help.out, "up to 256 inputs and 256\n")) << help.out;
}

// A heap corrupted by a large block is found by the C library later: the
// report quotes it, names the last processing step and the largest block,
// and narrows the failure to the smallest block that fails.
TEST(Check, ACorruptedHeapIsNamedAtItsCause) {
    ScratchFolder folder;
    const RunResult run =
        runOrvane({"check", "--only", "block-sizes", "--plugin", TEST_PLUGIN_WIDE}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer finds the bad free itself and ends the process its own way.
    EXPECT_EQ(lineOf(run.out, "block-sizes"),
              "FAIL block-sizes crashed: signal 6 (SIGABRT, Aborted) during: effClose; the C "
              "library found its heap corrupted (\"free(): invalid pointer\"), probably by an "
              "earlier call; the last processing step: a block of 65536 frames; the largest "
              "block: 65536 frames")
        << run.out;
#endif
    EXPECT_TRUE(contains(
        run.out, "\n      the smallest block that fails: 8192 frames (up to 4096 passed)\n"))
        << run.out;
}

// The same plug-in gets the same verdict with and without a display: the
// editor's opcodes, which reach the windowing system, are not sent.
TEST(Check, EditorOpcodesAreLeftOutSoTheVerdictDoesNotDependOnTheDisplay) {
    ScratchFolder folder;
    const RunResult run = runOrvane(
        {"check", "--strict", "--only", "opcodes", "--plugin", TEST_PLUGIN_EDITOR}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(lineOf(run.out, "opcodes"),
              "PASS opcodes 77 opcodes (not the editor's 13, 14, 15 and 19: what they do depends "
              "on the display), then processes finite output")
        << run.out;
}

// Rates hosts use, 8 and 11.025 kHz among them, in the default battery.
TEST(Check, LowSampleRatesAreChecked) {
    ScratchFolder folder;
    const RunResult run = runOrvane(
        {"check", "--only", "host-sequence,rate-change", "--plugin", TEST_PLUGIN_LOW_RATE},
        folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(lineOf(run.out, "host-sequence"),
              "FAIL host-sequence output not finite at 8000 Hz: channel 0, frame 0 (inf)")
        << run.out;
    EXPECT_EQ(lineOf(run.out, "rate-change"),
              "FAIL rate-change output not finite after a change to 11025 Hz while on at channel "
              "0, frame 0 (inf)")
        << run.out;
}

// Naming a check runs it, a strict one too; a list naming none is refused.
TEST(Check, OnlyRunsWhatItNames) {
    ScratchFolder folder;
    const RunResult run = runOrvane(
        {"check", "--only", "extreme-parameters", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(lineOf(run.out, "extreme-parameters").rfind("PASS extreme-parameters ", 0), 0u)
        << run.out;
    EXPECT_EQ(linesOf(run.out).back(), "1 passed, 0 failed");
    const RunResult none = runOrvane({"check", "--only", ","}, folder.path());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, "orvane check: --only: no check named (see orvane check --list)\n");
}

// Runs orvane as the user nobody, for a file root could read anyway.
RunResult runOrvaneAsNobody(const std::vector<std::string>& arguments) {
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipes[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        std::vector<char*> argv{const_cast<char*>(ORVANE_EXECUTABLE)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(ORVANE_EXECUTABLE, argv.data());
        _exit(127);
    }
    close(pipes[1]);
    RunResult result;
    char chunk[256];
    for (ssize_t n; (n = read(pipes[0], chunk, sizeof chunk)) > 0;) result.err.append(chunk, n);
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Small ones: an empty --plugin, an unreadable file, a hang in the
// library's constructors, control characters in a plug-in's texts, an old
// version answer beside new flags, and where --repeat's seeds start.
TEST(Check, SmallVerdictsSayWhatHappened) {
    ScratchFolder folder;
    const RunResult empty = runOrvane({"check", "--plugin", ""}, folder.path());
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.err, "orvane check: --plugin: the path is empty\n");

    const std::string unreadable = folder / "unreadable.so";
    std::ofstream(unreadable) << "plug-in";
    chmod(folder.path().c_str(), 0755);
    chmod(unreadable.c_str(), 0);
    const RunResult locked = runOrvaneAsNobody({"check", "--plugin", unreadable});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_EQ(locked.err,
              "orvane check: plug-in '" + unreadable + "': cannot be read (Permission denied)\n");

    const RunResult loading = runOrvane(
        {"check", "--only", "load", "--hung-after", "1", "--plugin", TEST_PLUGIN_HANG_LOAD},
        folder.path());
    EXPECT_EQ(lineOf(loading.out, "load"),
              "FAIL load hung: no progress for 1 s during: loading the library (dlopen and the "
              "library's own constructors)")
        << loading.out;

    const RunResult escape =
        runOrvane({"check", "--only", "texts", "--plugin", TEST_PLUGIN_ESCAPE}, folder.path());
    EXPECT_EQ(escape.out.find('\x1b'), std::string::npos) << escape.out;
    EXPECT_TRUE(contains(escape.out,
                         "      warning: 1 texts with control characters (shown escaped; a "
                         "terminal would obey them): parameter name 0 'G\\x1b[2Jn'\n"))
        << escape.out;

    const RunResult record =
        runOrvane({"check", "--only", "record", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    EXPECT_TRUE(contains(record.out,
                         "      warning: effGetVstVersion answers 0, below 2, though the plug-in "
                         "sets flags of version 2 (CanReplacing): hosts may take it for an older "
                         "plug-in\n"))
        << record.out;

    const RunResult help = runOrvane({"check", "--help"}, folder.path());
    EXPECT_TRUE(contains(help.out, "with the seeds --seed, --seed + 1,")) << help.out;
}

// Hosts call out of the textbook order; a plug-in that relies on it is
// found by the check for each order.
TEST(Check, CallsOutOfTheTextbookOrderAreMade) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check", "--only",
                                     "early-calls,rate-change,oversized-block,mains-toggle,"
                                     "random-blocks",
                                     "--seed", "7", "--plugin", TEST_PLUGIN_FUSSY},
                                    folder.path());
    EXPECT_EQ(run.exitCode, 1);
    for (const char* line :
         {"FAIL early-calls output not finite before sample rate, block size and mains on at "
          "channel 0, frame 0 (nan)",
          "FAIL rate-change output not finite after a change to 96000 Hz while on at channel 0, "
          "frame 0 (nan)",
          "FAIL oversized-block output not finite in a block of 257 frames after announcing 256 "
          "at channel 0, frame 0 (nan)",
          "FAIL mains-toggle output not finite after mains off and on at channel 0, frame 0 "
          "(nan)"}) {
        EXPECT_TRUE(contains(std::regex_replace(run.out, std::regex(" +"), " "), line))
            << line << "\n"
            << run.out;
    }
    EXPECT_TRUE(std::regex_search(lineOf(run.out, "random-blocks"),
                                  std::regex("^FAIL random-blocks call [0-9]+, a block of [0-9]+ "
                                             "frames: output not finite")))
        << run.out;
    // The same plug-in kept to the textbook order passes what well-behaved hosts do.
    const RunResult gain =
        runOrvane({"check", "--only", "random-blocks", "--seed", "7", "--plugin", TEST_PLUGIN_GAIN},
                  folder.path());
    EXPECT_EQ(lineOf(gain.out, "random-blocks"),
              "PASS random-blocks 300 calls of 1 to 2048 frames (seed 7), finite output");
}

// --json gives one object per check for CI systems, with the steps that led
// to a failure, and the same exit status as the text report.
TEST(Check, JsonReportHasOneObjectPerCheck) {
    ScratchFolder folder;
    const RunResult run = runOrvane(
        {"check", "--json", "--only", "load,host-sequence", "--plugin", TEST_PLUGIN_CRASH},
        folder.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0].rfind("{\"plugin\": \"" TEST_PLUGIN_CRASH "\", \"strict\": false, "
                             "\"checks\": [",
                             0),
              0u)
        << run.out;
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex("  \\{\"name\": \"load\", \"verdict\": \"pass\", \"seconds\": "
                             "[0-9.]+, \"detail\": \"entry VSTPluginMain, ID 'TGan', 1 in, 1 out, "
                             "1 parameters, 1 program\\(s\\)\", \"warnings\": \\[\\], \"seed\": "
                             "1\\},")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(
        lines[2],
        std::regex(
            "  \\{\"name\": \"host-sequence\", \"verdict\": \"fail\", .*\"steps\": \\[.*"
            "\"effMainsChanged on\", \"processReplacing at 44100 Hz in blocks of 512\"\\]\\}")))
        << lines[2];
    EXPECT_EQ(lines[3], "], \"passed\": 1, \"failed\": 1, \"skipped\": 0, \"errors\": 0}");
}

// Everything random follows --seed, which the report names; --repeat runs
// the battery again with the following seeds.
TEST(Check, SeedIsNamedAndRepeatGoesThroughSeeds) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"check", "--only", "random-blocks", "--seed", "41", "--repeat",
                                     "2", "--plugin", TEST_PLUGIN_GAIN},
                                    folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "Round 1 of 2, seed 41 (--seed 41 repeats it)\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Round 2 of 2, seed 42 (--seed 42 repeats it)\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "(seed 42), finite output")) << run.out;
    EXPECT_EQ(linesOf(run.out).back(), "2 passed, 0 failed");
    const RunResult single = runOrvane({"check", "--only", "load"}, folder.path());
    EXPECT_EQ(linesOf(single.out)[1], "Seed 1 (--seed 1 repeats this run)");
}

// --fuzz: random sessions; a failure comes with its seed and the shortest
// sequence of calls found that still fails.
TEST(Check, FuzzFindsTheShortestFailingSequence) {
    ScratchFolder folder;
    const RunResult programs =
        runOrvane({"check", "--fuzz", "1", "--plugin", TEST_PLUGIN_PROGRAMS}, folder.path());
    EXPECT_EQ(programs.exitCode, 1) << programs.out;
    EXPECT_TRUE(std::regex_search(
        programs.out,
        std::regex("\nFAIL  fuzz  session [0-9]+, seed ([0-9]+) \\(--fuzz 1 --seed \\1 repeats "
                   "it\\): call [0-9]+: output not finite at channel 0, frame 0 \\(nan\\)\n      "
                   "the shortest sequence found \\(3 calls\\): open #([0-2]); effSetProgram #\\2 "
                   "3; processReplacing #\\2, [0-9]+ frames(, in place)?\n")))
        << programs.out;

    const RunResult crash =
        runOrvane({"check", "--fuzz", "1", "--plugin", TEST_PLUGIN_CRASH}, folder.path());
    EXPECT_EQ(crash.exitCode, 1);
    EXPECT_TRUE(std::regex_search(
        crash.out, std::regex("crashed: signal (11|6) .*\n      the shortest sequence found \\(2 "
                              "calls\\): open #([0-2]); processReplacing #\\2, [0-9]+ frames")))
        << crash.out;

    // The cause, not what the session happened to do around it: no call the
    // replay skips, the rate kept, the rest as simple as still fails.
    const RunResult lowRate =
        runOrvane({"check", "--fuzz", "1", "--plugin", TEST_PLUGIN_LOW_RATE}, folder.path());
    EXPECT_EQ(lowRate.exitCode, 1);
    EXPECT_TRUE(std::regex_search(
        lowRate.out,
        std::regex("\n      the shortest sequence found \\(3 calls\\): open #0; "
                   "(effSetSampleRate #0 (8000|11025)|start #0 at (8000|11025) Hz, blocks of "
                   "[0-9]+); processReplacing #0, [0-9]+ frames\n")))
        << lowRate.out;

    // Values outside [0, 1] are what hostile hosts send: only with --strict.
    const RunResult unclamped =
        runOrvane({"check", "--fuzz", "1", "--plugin", TEST_PLUGIN_UNCLAMPED}, folder.path());
    EXPECT_EQ(unclamped.exitCode, 0) << unclamped.out;
    const RunResult hostile = runOrvane(
        {"check", "--fuzz", "1", "--strict", "--plugin", TEST_PLUGIN_UNCLAMPED}, folder.path());
    EXPECT_EQ(hostile.exitCode, 1) << hostile.out;
    EXPECT_TRUE(std::regex_search(
        hostile.out, std::regex("--strict repeats it\\).*\n      the shortest sequence found \\(3 "
                                "calls\\): open #0; setParameter #0 0 (-1|2); processReplacing "
                                "#0, 64 frames\n")))
        << hostile.out;

    const RunResult gain = runOrvane(
        {"check", "--fuzz", "1", "--seed", "9", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    EXPECT_EQ(gain.exitCode, 0) << gain.out;
    EXPECT_TRUE(std::regex_search(
        gain.out,
        std::regex("\nPASS  fuzz  [0-9]+ sessions \\(seeds 9 to [0-9]+\\), no failure\n")))
        << gain.out;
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
}  // namespace endtoend
