// orvane info and the help texts.

#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

// With no --plugin, info describes the default plug-in. Each expected line includes its "\n" so it
// must end there, and its column spacing must match exactly. The parameter rows are the plug-in's
// defaults.
TEST(Info, ShowsTheRecordAndEveryParameterOfTheDefaultPlugin) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"info"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {
             "Entry          main\n",
             "Magic          VstP\n",
             "Unique ID      OrVn (0x4f72566e)\n",
             "Version        1\n",
             "Programs       1\n",
             "Parameters     6\n",
             "Inputs         2\n",
             "Outputs        2\n",
             "Flags          CanMono CanReplacing (0x18)\n",
             "Initial delay  0 samples\n",
             "Program name   Default\n",
             // Index, name, label, value, display: the defaults of the plug-in.
             "#  Name       Label       Value  Display\n",
             "0  Rate       Hz       0.040000  0.159999\n",
             "1  Min        Hz       0.030000  5080.645\n",
             "2  Max        Hz       0.220000  769.3649\n",
             "3  Swap chan  L   R    0.000000  L   R\n",
             "4  L/R Phase  degrees  0.000000  0.000000\n",
             "5  Feedback   %        0.000000  0.000000\n",
         }) {
        EXPECT_TRUE(contains(run.out, line)) << "missing: " << line << "in:\n" << run.out;
    }
    // The full path depends on where the build put the plug-in, so only its leading '/' and its
    // file name are checked.
    EXPECT_TRUE(contains(run.out, "Plug-in        /")) << run.out;
    EXPECT_TRUE(contains(run.out, "Orvane.so\n")) << run.out;
}

// The gain test plug-in differs from the default in entry symbol, inputs and flags, which shows
// that info reads the record of the plug-in that was given.
TEST(Info, ShowsAnotherPluginGivenWithPluginOption) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"info", "--plugin", TEST_PLUGIN_GAIN}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Entry          VSTPluginMain\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Unique ID      TGan")) << run.out;
    EXPECT_TRUE(contains(run.out, "Inputs         1\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Flags          CanReplacing (0x10)\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "0  Gain  x      0.500000  050\n")) << run.out;
}

// Every form must exit 0, start stdout with "Usage: orvane " and print nothing on stderr. The last
// form shows that --help takes over even when the output file is missing.
TEST(Help, TheToolAndEachCommandExplainThemselves) {
    const std::vector<std::vector<std::string>> kCases = {{"--help"},
                                                          {"-h"},
                                                          {"help"},
                                                          {"help", "render"},
                                                          {"render", "--help"},
                                                          {"info", "--help"},
                                                          {"render", "in.wav", "--help"}};
    ScratchFolder folder;
    for (const auto& arguments : kCases) {
        // The trace names only the last argument, so several cases are labelled "--help".
        SCOPED_TRACE(arguments.back());
        const RunResult run = runOrvane(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("Usage: orvane ", 0), 0u) << run.out;
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
    // No help form may create a file in the working folder.
    EXPECT_TRUE(folder.entries().empty());
}

// With no command, the usage text goes to stderr with exit status 2, the same as other
// command-line errors.
TEST(Help, NoCommandIsAUsageError) {
    ScratchFolder folder;
    const RunResult run = runOrvane({}, folder.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("Usage: orvane ", 0), 0u) << run.err;
}

}  // namespace
}  // namespace endtoend
