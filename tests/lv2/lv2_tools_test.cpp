// The bundle as Debian's LV2 tools see it: lv2info (lilv) lists the ports as
// designed, and lv2apply renders a file through it bit-identical to the
// VST 2 library driven with the matching settings.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "framework/vst2_abi.h"
#include "tests/lv2/lv2_test_plugin.h"
#include "tests/support/plugin_host.h"

namespace {

using flanger::kFeedback, flanger::kMax, flanger::kMin, flanger::kPhase, flanger::kRate,
    flanger::kSwap;

// Runs a shell command with the bundle's folder as LV2_PATH (and the
// sanitizer runtimes preloaded in sanitizer builds); answers what it printed
// on stdout and stderr, and its exit status.
struct CommandResult {
    std::string output;
    int status;
};

// Setting LV2_PATH points the tool at the bundle under test, and 2>&1 sends stderr into the same
// pipe. The loop reads until EOF. status stays -1 if popen fails; otherwise it is pclose's raw
// wait status, so comparing it with 0 passes only on a normal exit with code 0.
CommandResult runTool(const std::string& command) {
    const std::string full = std::string("LV2_PATH='") + ORVANE_LV2_PATH + "' " +
                             ORVANE_TOOL_PRELOAD + " " + command + " 2>&1";
    CommandResult result{"", -1};
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    result.status = pclose(pipe);
    return result;
}

// A scratch folder of the test's own, removed with everything in it.
class ScratchFolder {
   public:
    // mkdtemp overwrites the XXXXXX in place, so the pattern array then holds the created folder's
    // path. If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    ScratchFolder() {
        char pattern[] = "/tmp/orvane-lv2-test-XXXXXX";
        path_ = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~ScratchFolder() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

   private:
    std::string path_;
};

// The two channels are interleaved frame by frame (L0, R0, L1, R1, ...), which is the layout
// libsndfile's frame writes expect. Samples are stored as 32-bit floats so that reading them back
// gives the same bits. An ASSERT inside this void helper returns only from the helper, not from
// the calling test.
void writeWav(const std::string& path, const lv2test::Stereo& signal, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    for (std::size_t i = 0; i < signal.left.size(); ++i) {
        frames.push_back(signal.left[i]);
        frames.push_back(signal.right[i]);
    }
    EXPECT_EQ(sf_writef_float(file, frames.data(), static_cast<sf_count_t>(signal.left.size())),
              static_cast<sf_count_t>(signal.left.size()));
    sf_close(file);
}

// If the file cannot be opened, a failure is recorded and an empty signal is returned. Otherwise
// the interleaved pairs are split back into left and right after the channel count, sample rate
// and float format are checked.
lv2test::Stereo readWav(const std::string& path, int expectedRate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, expectedRate);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT) << "a float file keeps every bit";
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    lv2test::Stereo signal;
    // The i + 1 bound stops before a lone trailing value, so left and right always end up the same
    // length.
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        signal.left.push_back(frames[i]);
        signal.right.push_back(frames[i + 1]);
    }
    return signal;
}

TEST(Lv2Info, ListsThePluginAndItsPortsAsDesigned) {
    const CommandResult result = runTool("lv2info urn:orvane:flanger");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string& text = result.output;
    EXPECT_NE(text.find("Name:              Orvane\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Class:             Flanger Plugin\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Optional Features: http://lv2plug.in/ns/lv2core#hardRTCapable\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Has latency:       no\n"), std::string::npos) << text;

    // Each port block: its index, then its lines up to the next blank line.
    std::map<int, std::string> ports;
    // Group 1 is the number after "Port N:". Group 2 is every following line indented by two tabs,
    // and the block ends at the first line without that indent. Each map entry therefore holds
    // exactly one port's lines.
    const std::regex portHeader(R"(\n\tPort (\d+):\n((?:\t\t[^\n]*\n)+))");
    for (std::sregex_iterator match(text.begin(), text.end(), portHeader), end; match != end;
         ++match) {
        ports[std::stoi((*match)[1])] = (*match)[2];
    }
    const std::string core = "http://lv2plug.in/ns/lv2core#";
    // lv2info prints the port's second class, input or output, on a continuation line aligned
    // under Type.
    auto audio = [&](const char* direction, const char* symbol, const char* name) {
        return "\t\tType:        " + core + "AudioPort\n\t\t             " + core + direction +
               "\n\t\tSymbol:      " + symbol + "\n\t\tName:        " + name + "\n";
    };
    // lv2info prints minimum, maximum and default with printf's %f of the
    // float it read; 112.64 has no closer float than 112.639999.
    auto control = [&](const char* symbol, const char* name, const char* min, const char* max,
                       const char* defaultValue, const std::string& extra = "") {
        return "\t\tType:        " + core + "ControlPort\n\t\t             " + core +
               "InputPort\n\t\tSymbol:      " + symbol + "\n\t\tName:        " + name +
               "\n\t\tMinimum:     " + min + "\n\t\tMaximum:     " + max +
               "\n\t\tDefault:     " + defaultValue + "\n" + extra;
    };
    const std::map<int, std::string> expected = {
        {0, audio("InputPort", "in_l", "Left in")},
        {1, audio("InputPort", "in_r", "Right in")},
        {2, audio("OutputPort", "out_l", "Left out")},
        {3, audio("OutputPort", "out_r", "Right out")},
        {4, control("rate", "Rate", "0.000000", "4.000000", "0.160000")},
        {5, control("min", "Min", "0.000000", "512.000000", "15.360000")},
        {6, control("max", "Max", "0.000000", "512.000000", "112.639999")},
        {7, control("swap", "Swap chan", "0.000000", "1.000000", "0.000000",
                    "\t\tProperties:  " + core + "toggled\n")},
        {8, control("phase", "L/R Phase", "0.000000", "180.000000", "0.000000")},
        {9, control("feedback", "Feedback", "0.000000", "100.000000", "0.000000")},
    };
    // The size check catches extra ports. For a missing index, ports[index] inserts an empty
    // string, so that port's comparison fails instead of throwing.
    EXPECT_EQ(ports.size(), expected.size()) << text;
    for (const auto& [index, lines] : expected) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ports[index], lines);
    }
}

TEST(Lv2Apply, RendersBitIdenticalToTheVst2Library) {
    // Each setting as lv2apply's -c options and as the VST 2 values a host
    // would set for the same sound.
    struct Setting {
        const char* name;
        std::string controls;
        std::vector<std::pair<std::int32_t, float>> vst2;
    };
    // Each VST 2 value is the -c value divided by that port's scale. For example: rate 1.2 / 4 =
    // 0.3, min 10 / 512 = 0.01953125, max 400 / 512 = 0.78125, phase 90 / 180 = 0.5, feedback 70 /
    // 100 = 0.7. The "defaults" setting passes no options and sets no VST 2 values, so it compares
    // the two sides' starting values.
    const std::vector<Setting> settings = {
        {"defaults", "", {}},
        {"fast wide sweep with feedback and phase, swapped",
         "-c rate 1.2 -c min 10 -c max 256 -c swap 1 -c phase 90 -c feedback 70",
         {{kRate, 0.3f},
          {kMin, 0.01953125f},
          {kMax, 0.5f},
          {kSwap, 1.0f},
          {kPhase, 0.5f},
          {kFeedback, 0.7f}}},
        {"slow sweep in opposite directions, strong feedback",
         "-c rate 0.4 -c min 5.12 -c max 400 -c phase 180 -c feedback 95",
         {{kRate, 0.1f}, {kMin, 0.01f}, {kMax, 0.78125f}, {kPhase, 1.0f}, {kFeedback, 0.95f}}},
    };
    ScratchFolder folder;
    // Three seconds: long enough for the default sweep to turn at least once
    // at 48 kHz (137474 samples to its first turn).
    const lv2test::Stereo input = lv2test::stereoNoise(150000, 1);
    // A separate input file is written for each rate because the WAV header stores the rate, and
    // readWav checks that the output carries the same one.
    for (int sampleRate : {44100, 48000}) {
        const std::string inPath = folder.file("in-" + std::to_string(sampleRate) + ".wav");
        writeWav(inPath, input, sampleRate);
        for (const Setting& setting : settings) {
            SCOPED_TRACE(testing::Message() << setting.name << " at " << sampleRate << " Hz");
            // All settings share one output path; each lv2apply run writes it again before readWav
            // reads it.
            const std::string outPath = folder.file("out.wav");
            const CommandResult result = runTool("lv2apply -i '" + inPath + "' -o '" + outPath +
                                                 "' " + setting.controls + " urn:orvane:flanger");
            ASSERT_EQ(result.status, 0) << result.output;

            // The VST 2 instance is given the same sample rate, switched on with effMainsChanged,
            // and then given the setting's values in the listed order before it renders the same
            // input.
            testhost::Instance vst2;
            vst2.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
            vst2.dispatch(effMainsChanged, 0, 1);
            for (const auto& [index, value] : setting.vst2) vst2.set(index, value);
            const auto expected = vst2.render({input.left, input.right});
            // sameBits compares the two renders bit for bit, so even a one-ulp difference in any
            // sample of either channel fails the setting.
            EXPECT_TRUE(
                lv2test::sameBits({expected[0], expected[1]}, readWav(outPath, sampleRate)));
        }
    }
}

}  // namespace
