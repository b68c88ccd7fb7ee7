// Every error orvane reports: one line on stderr naming the file or argument
// and the problem, exit status 2 for a wrong command line and 1 for a runtime
// failure, and no output file (nor temporary file) left behind.

#include <sndfile.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

// Exit statuses orvane must use: 2 for a wrong command line, 1 for a failure while running.
constexpr int kUsage = 2;
constexpr int kFailure = 1;

// The inputs every case finds in its folder.
void writeInputs(const ScratchFolder& folder) {
    // A stereo file of 1000 frames, so render cases that fail later still have a valid input.
    writeAudio(folder / "in.wav", {noise(1000, 1), noise(1000, 2)}, 44100);
    // Three channels, one more than orvane accepts, for the channel-count case.
    writeAudio(folder / "three.wav", {noise(100, 1), noise(100, 2), noise(100, 3)}, 44100);
    // Named .wav but holding text, so reading it as audio fails.
    // AnExistingOutputIsKeptWhenTheRenderFails also relies on this.
    std::ofstream(folder / "text.wav") << "This is not audio at all, just some words in a file.\n";
    // A .so that is not a shared library, for the plug-in loading case.
    std::ofstream(folder / "text.so") << "Neither is this a shared library.\n";
    // Serves as a folder given as the input and as a folder given as a plug-in.
    mkdir((folder / "sub").c_str(), 0755);
    // A folder whose name carries an audio extension, so only the folder check can reject it as an
    // output.
    mkdir((folder / "folder.wav").c_str(), 0755);
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    // Matched as a substring, so a message ending in ": " fixes only the part before the text that
    // comes from elsewhere.
    std::string message;  // what stderr's one line must contain
};

// Case names, exit statuses and message substrings, grouped by what fails. Most messages leave out
// the "orvane" prefix, because the test checks it separately. "6=0.5" selects the index one past
// the last of the six parameters, numbered 0 to 5. "--block=-5" tests the joined NAME=VALUE
// spelling of an option. The TEST_PLUGIN_* names come from the build, so their messages match only
// the part after the path.
const ErrorCase kCases[] = {
    // Files.
    {"missing input",
     {"render", "nothere.wav", "out.wav"},
     kFailure,
     "orvane render: cannot read 'nothere.wav': No such file or directory"},
    {"input is a folder",
     {"render", "sub", "out.wav"},
     kFailure,
     "cannot read 'sub': it is a folder"},
    {"input not audio",
     {"render", "text.wav", "out.wav"},
     kFailure,
     "cannot read 'text.wav' as audio: "},
    {"more than 2 channels",
     {"render", "three.wav", "out.wav"},
     kFailure,
     "'three.wav' has 3 channels; orvane renders mono and stereo files only"},
    {"output folder missing",
     {"render", "in.wav", "nofolder/out.wav"},
     kFailure,
     "cannot write 'nofolder/out.wav': No such file or directory"},
    {"output is a folder",
     {"render", "in.wav", "folder.wav"},
     kFailure,
     "cannot write 'folder.wav': it is a folder"},
    {"unknown output format",
     {"render", "in.wav", "out.xyz"},
     kUsage,
     "cannot tell the output format from 'out.xyz'"},
    // Parameters.
    {"unknown parameter name",
     {"render", "in.wav", "out.wav", "--set", "wobble=0.5"},
     kUsage,
     "--set: unknown parameter 'wobble' (the plug-in has: rate, min, max, swap chan, l/r phase, "
     "feedback)"},
    {"unknown parameter index",
     {"render", "in.wav", "out.wav", "--set", "6=0.5"},
     kUsage,
     "--set: no parameter with index 6 (the plug-in has 6, numbered from 0)"},
    {"value not a number",
     {"render", "in.wav", "out.wav", "--set", "rate=fast"},
     kUsage,
     "--set rate: 'fast' is not a number"},
    {"value outside 0..1",
     {"render", "in.wav", "out.wav", "--set", "rate=1.5"},
     kUsage,
     "--set rate: 1.5 is outside the parameter range 0 to 1"},
    {"set without a value",
     {"render", "in.wav", "out.wav", "--set", "rate"},
     kUsage,
     "--set 'rate': expected NAME=VALUE"},
    {"automation time not a number",
     {"render", "in.wav", "out.wav", "--automate", "rate=x:0.5"},
     kUsage,
     "--automate rate time: 'x' is not a number"},
    {"automation going back in time",
     {"render", "in.wav", "out.wav", "--automate", "rate=1:0,0.5:1"},
     kUsage,
     "--automate rate: times must not decrease (0.5:1)"},
    {"automation unknown parameter",
     {"render", "in.wav", "out.wav", "--automate", "speed=0:1"},
     kUsage,
     "--automate: unknown parameter 'speed'"},
    // Block sizes.
    {"block size 0",
     {"render", "in.wav", "out.wav", "--block", "0"},
     kUsage,
     "--block: '0' is not a whole number from 1 to 65536"},
    {"block size negative",
     {"render", "in.wav", "out.wav", "--block=-5"},
     kUsage,
     "--block: '-5' is not a whole number from 1 to 65536"},
    {"block size too large",
     {"render", "in.wav", "out.wav", "--block", "65537"},
     kUsage,
     "--block: '65537' is not a whole number from 1 to 65536"},
    {"block size not a number",
     {"render", "in.wav", "out.wav", "--block", "big"},
     kUsage,
     "--block: 'big' is not a whole number from 1 to 65536"},
    {"bits not offered",
     {"render", "in.wav", "out.wav", "--bits", "12"},
     kUsage,
     "--bits: '12' is not 16, 24 or 32"},
    // Plug-ins.
    {"plug-in missing",
     {"render", "in.wav", "out.wav", "--plugin", "gone.so"},
     kFailure,
     "plug-in 'gone.so': No such file or directory"},
    {"plug-in not a shared library",
     {"render", "in.wav", "out.wav", "--plugin", "text.so"},
     kFailure,
     "plug-in 'text.so' is not a loadable shared library: "},
    {"plug-in without entry",
     {"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_NO_ENTRY},
     kFailure,
     "has no entry symbol (neither VSTPluginMain nor main): not a VST 2 plug-in"},
    {"plug-in entry answers null",
     {"info", "--plugin", TEST_PLUGIN_NULL_ENTRY},
     kFailure,
     "': its entry VSTPluginMain returned no instance"},
    {"plug-in record with wrong magic",
     {"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_BAD_MAGIC},
     kFailure,
     "': the record's magic is 'nope', not 'VstP'"},
    {"plug-in is a folder", {"info", "--plugin", "sub"}, kFailure, "plug-in 'sub': not a file"},
    // The command line itself.
    {"unknown command", {"mangle"}, kUsage, "orvane: unknown command 'mangle'"},
    {"unknown option",
     {"render", "in.wav", "out.wav", "--loud"},
     kUsage,
     "orvane render: unknown option '--loud'"},
    {"option without its value",
     {"render", "in.wav", "out.wav", "--block"},
     kUsage,
     "option --block needs a value"},
    {"no output named",
     {"render", "in.wav"},
     kUsage,
     "needs an input and an output file (or --demo)"},
    {"too many files",
     {"render", "in.wav", "a.wav", "b.wav"},
     kUsage,
     "takes one input and one output file, got 3 files"},
    {"demo with two files",
     {"render", "--demo", "a.wav", "b.wav"},
     kUsage,
     "--demo takes at most one file, the output (got 2)"},
    {"info with a file", {"info", "Orvane.so"}, kUsage, "unexpected argument 'Orvane.so'"},
    {"check timeout 0",
     {"check", "--timeout", "0"},
     kUsage,
     "--timeout: '0' must be more than 0 and at most 3600 seconds"},
};

// Each case gets a fresh folder with the same inputs, so nothing left by one case can change the
// next.
TEST(Errors, EachIsOneLineWithItsExitStatusAndLeavesNoFile) {
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        writeInputs(folder);
        // Snapshot of the folder's entries taken before the run, to show afterwards that neither
        // an output nor a temporary file remains.
        const std::vector<std::string> before = folder.entries();
        // orvane runs inside the scratch folder, so relative names like "in.wav" resolve to the
        // files written above.
        const RunResult run = runOrvane(c.arguments, folder.path());
        // A signal here would mean orvane crashed instead of reporting the error.
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const std::vector<std::string> lines = linesOf(run.err);
        // A failed ASSERT returns from the whole test, so any cases after this one are not run.
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        // rfind from position 0 checks that the line starts with "orvane", as both "orvane:" and
        // "orvane render:" do.
        EXPECT_EQ(lines[0].rfind("orvane", 0), 0u) << lines[0];
        // Error runs must print nothing on stdout.
        EXPECT_TRUE(run.out.empty()) << run.out;
        // Equal sorted names mean no file was added and none of the inputs was removed.
        EXPECT_EQ(folder.entries(), before);
    }
}

// The render fails because text.wav is not audio. The earlier out.wav must survive the failure
// unchanged.
TEST(Errors, AnExistingOutputIsKeptWhenTheRenderFails) {
    ScratchFolder folder;
    writeInputs(folder);
    std::ofstream(folder / "out.wav") << "an older render";
    const RunResult run = runOrvane({"render", "text.wav", "out.wav"}, folder.path());
    EXPECT_EQ(run.exitCode, kFailure);
    std::ifstream kept(folder / "out.wav");
    std::string content;
    // The stored text has no newline, so getline reads all of it.
    std::getline(kept, content);
    EXPECT_EQ(content, "an older render");
}

// The plug-in crashes during processing, so orvane gets no chance to clean up. Its temporary
// output must not be left in the folder.
TEST(Errors, APluginThatCrashesMidRenderLeavesNoFile) {
    ScratchFolder folder;
    writeInputs(folder);
    const std::vector<std::string> before = folder.entries();
    const RunResult run =
        runOrvane({"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_CRASH}, folder.path());
    // SIGSEGV means orvane died from the plug-in's crash rather than exiting with an error status.
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_EQ(folder.entries(), before);  // the temporary file went with the process
}

}  // namespace
}  // namespace endtoend
