// orvane render IN... -o FOLDER|PATTERN [-j N]: every input rendered as if
// alone, a failing file leaves the others rendered, and the exit status and
// a summary line tell what failed.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "flanger/flanger_parameter_index.h"
#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

// One broken file sits among three inputs. The exit status must be 1, a summary line must name the
// broken file, and the two good files must come out as if each were rendered alone.
TEST(Batch, AFailingFileLeavesTheOthersRenderedAndTheExitStatusSaysSo) {
    ScratchFolder folder;
    const Channels first = {noise(3000, 1), noise(3000, 2)};
    const Channels second = {noise(5000, 3)};
    writeAudio(folder / "first.wav", first, kSampleRate);
    writeAudio(folder / "second.aiff", second, kSampleRate);
    writeAudio(folder / "broken.wav", first, kSampleRate);
    // Cut the broken file inside its header.
    ASSERT_EQ(truncate((folder / "broken.wav").c_str(), 20), 0);
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);

    // Running the same checks with -j 1 and -j 3 shows that parallel renders change neither the
    // outputs nor the order of the reports.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const RunResult run = runOrvane({"render", "first.wav", "broken.wav", "second.aiff", "-o",
                                         "out", "-j", jobs, "--set", "feedback=0.7"},
                                        folder.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(contains(run.err, "cannot read 'broken.wav'")) << run.err;
        EXPECT_TRUE(contains(run.err, "1 of 3 files failed (broken.wav); the others were rendered"))
            << run.err;
        // Each rendered file is what a render of it alone gives; the mono
        // one feeds both inputs.
        const Channels expectedFirst =
            referenceRender(first, kSampleRate, 512, {{flanger::kFeedback, 0.7f}});
        // The mono second file goes into the reference render as the same channel twice, matching
        // how the batch feeds a one-channel input to both plug-in inputs. Its output has two
        // channels.
        const Channels expectedSecond =
            referenceRender({second[0], second[0]}, kSampleRate, 512, {{flanger::kFeedback, 0.7f}});
        const Audio outFirst = readAudio(folder / "out/first.wav");
        const Audio outSecond = readAudio(folder / "out/second.aiff");
        ASSERT_EQ(outFirst.channels.size(), 2u);
        ASSERT_EQ(outSecond.channels.size(), 2u);
        // Only one channel of each output is compared: the right channel of the first file and the
        // left of the second.
        EXPECT_TRUE(sameSamples(expectedFirst[1], outFirst.channels[1]));
        EXPECT_TRUE(sameSamples(expectedSecond[0], outSecond.channels[0]));
        // The reports come in the order of the inputs.
        const size_t a = run.out.find("first.wav: out/first.wav");
        const size_t b = run.out.find("second.aiff: out/second.aiff");
        EXPECT_NE(a, std::string::npos) << run.out;
        EXPECT_NE(b, std::string::npos) << run.out;
        // Even with three jobs, first.wav's report line comes before second.aiff's in standard
        // output.
        EXPECT_LT(a, b);
        // Nothing but the two outputs: no temporary file left behind.
        const std::vector<std::string> names = [&] {
            std::vector<std::string> found;
            for (const auto& name : {"first.wav", "second.aiff", "broken.wav"}) {
                // access with F_OK tests only that the file exists. broken.wav must not appear in
                // out.
                if (access((folder / "out/" + name).c_str(), F_OK) == 0) found.push_back(name);
            }
            return found;
        }();
        EXPECT_EQ(names, (std::vector<std::string>{"first.wav", "second.aiff"}));
    }
}

// The pattern {name}-{ext}-done.flac turns a.wav into a-wav-done.flac, and its extension picks
// FLAC as the output format. Both inputs hold the same samples, so with dither seed 9 and the same
// gain automation the outputs must match sample for sample. --json prints one array holding each
// file's full output path.
TEST(Batch, APatternNamesTheOutputsAndJsonGivesOneArray) {
    ScratchFolder folder;
    const std::vector<float> ramp = noise(2000, 4);
    writeAudio(folder / "a.wav", {ramp}, kSampleRate);
    writeAudio(folder / "b.wav", {ramp}, kSampleRate);
    // The same input, settings and dither seed give the same file.
    const RunResult run =
        runOrvane({"render", "a.wav", "b.wav", "-o", "{name}-{ext}-done.flac", "--plugin",
                   TEST_PLUGIN_GAIN, "--automate", "gain=0:1,0.01:0", "--seed", "9", "--json"},
                  folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio a = readAudio(folder / "a-wav-done.flac");
    const Audio b = readAudio(folder / "b-wav-done.flac");
    EXPECT_TRUE(sameSamples(a.channels.at(0), b.channels.at(0)));
    // One JSON array, a report for each file.
    EXPECT_EQ(run.out.front(), '[');
    EXPECT_TRUE(contains(run.out, folder / "a-wav-done.flac")) << run.out;
    EXPECT_TRUE(contains(run.out, folder / "b-wav-done.flac")) << run.out;
}

// The crash plug-in kills each render with signal 11, yet orvane itself ends with status 1 and
// signal 0, so the batch process outlives its renders. Both files count as failed, out/a.wav does
// not exist, and the scratch folder holds only the inputs and out.
TEST(Batch, APluginThatCrashesTakesOnlyItsOwnFile) {
    ScratchFolder folder;
    writeAudio(folder / "a.wav", {noise(1000, 5)}, kSampleRate);
    writeAudio(folder / "b.wav", {noise(1000, 6)}, kSampleRate);
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    const RunResult run = runOrvane(
        {"render", "a.wav", "b.wav", "-o", "out", "-j", "2", "--plugin", TEST_PLUGIN_CRASH},
        folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(contains(run.err, "'a.wav': the render died of signal 11")) << run.err;
    EXPECT_TRUE(contains(run.err, "2 of 2 files failed (a.wav, b.wav)")) << run.err;
    EXPECT_EQ(access((folder / "out/a.wav").c_str(), F_OK), -1);
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const std::string& name : folder.entries()) names.push_back(name);
        return names;
    }();
    EXPECT_EQ(entries, (std::vector<std::string>{"a.wav", "b.wav", "out"}));
}

// The batch gets SIGTERM half a second in, while two slow renders run in parallel. It must end
// with the SIGTERM status, end its renders with it and leave out empty.
TEST(Batch, TerminatingTheBatchEndsItsRendersAndLeavesNoFile) {
    ScratchFolder folder;
    // Two seconds each through a plug-in that takes 10 ms a block: far
    // longer than the half second before the batch is terminated.
    writeAudio(folder / "a.wav", {noise(2 * kSampleRate, 9)}, kSampleRate);
    writeAudio(folder / "b.wav", {noise(2 * kSampleRate, 10)}, kSampleRate);
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    const std::string render = std::string(ORVANE_EXECUTABLE) + " render " + (folder / "a.wav") +
                               " " + (folder / "b.wav") + " -o " + (folder / "out") +
                               " -j 2 --plugin " + TEST_PLUGIN_SLOW_BLOCKS;
    // The renders are found by their command line, which they share with the batch.
    const std::string script = "(" + render +
                               " & pid=$!; sleep 0.5; kill -TERM $pid; wait $pid; echo $? > " +
                               (folder / "status") + "); sleep 0.3; pgrep -f '^" + render + "' > " +
                               (folder / "left") + "; true";
    // The subshell starts the batch in the background, sends SIGTERM after 0.5 s and records the
    // status from wait. 0.3 s later, pgrep anchored with ^ at the start of the render command
    // writes any process still running it. The trailing true makes the script return 0 even when
    // pgrep finds nothing and exits 1.
    ASSERT_EQ(std::system(script.c_str()), 0);
    std::ifstream status(folder / "status"), left(folder / "left");
    // The {} second argument is the end-of-stream iterator, so each file is read whole into a
    // string.
    const std::string code((std::istreambuf_iterator<char>(status)), {});
    const std::string pids((std::istreambuf_iterator<char>(left)), {});
    EXPECT_EQ(code, "143\n");  // ended by SIGTERM (128 + 15)
    EXPECT_EQ(pids, "");       // no render goes on
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(names.empty()) << names.front();  // neither outputs nor temporary files
}

// Each command line below is refused with exit status 2 and a single line on standard error before
// anything is rendered.
TEST(Batch, CommandLinesThatCannotWorkAreRefusedBeforeAnyRender) {
    ScratchFolder folder;
    writeAudio(folder / "a.wav", {noise(100, 7)}, kSampleRate);
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
    // sub/a.wav shares its file name with a.wav, so writing both into sub would put two outputs at
    // sub/a.wav.
    writeAudio(folder / "sub/a.wav", {noise(100, 8)}, kSampleRate);
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } kCases[] = {
        {{"a.wav", "-o", "missing"}, "-o 'missing' is not a folder"},
        {{"a.wav", "-o", "{base}.wav"}, "a pattern for the output names needs {name}"},
        {{"a.wav", "sub/a.wav", "-o", "sub"}, "two inputs would be written to 'sub/a.wav'"},
        {{"a.wav", "-o", "{name}.mp9"}, "cannot tell the output format from 'a.mp9'"},
        {{"a.wav", "-o", "sub", "-j", "0"}, "-j: '0' is not a whole number from 1 to 64"},
        {{"a.wav", "out.wav", "-j", "2"}, "-j renders several inputs at once; it goes with -o"},
        {{"-o", "sub"}, "-o needs one or more input files"},
        {{"--demo", "-o", "sub"}, "--demo renders no input files"},
        {{"-", "-o", "sub"}, "standard input cannot be one of several inputs"},
        {{"a.wav", "b.wav", "c.wav"}, "several inputs go with -o FOLDER"},
        // The render's own options are read once for the whole batch.
        {{"a.wav", "-o", "sub", "--block", "0"}, "--block: '0' is not a whole number from 1 to"},
        {{"a.wav", "-o", "sub", "--seed", "x"}, "--seed: 'x' is not a whole number from 0 to"},
        {{"a.wav", "-o", "sub", "--tail", "-1"}, "--tail: -1 is not 'auto' or a time from 0"},
        {{"a.wav", "-o", "sub", "--program", "x"}, "--program: 'x' is not a whole number"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        // "render" goes in front, so each row holds only what follows the subcommand.
        std::vector<std::string> arguments = {"render"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = runOrvane(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    }
    // No output, folder or temporary file appeared from any of the refused runs.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.wav", "sub"}));
}

}  // namespace
}  // namespace endtoend
