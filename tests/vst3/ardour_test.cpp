// Ardour 7 as a real VST 3 host, headless: its scanner lists Orvane.vst3,
// its Lua session (dummy backend) renders the tests' signal through it
// bit-identical to the VST 2 library, and a saved session reopened renders
// the same. Skipped, with the reason, where Ardour is not installed.
//
// Each run gets a fresh folder: HOME (Ardour's plug-in cache and settings),
// VST3_PATH holding a link to the built bundle, and Ardour's data path with
// the test signal script and the float WAV export preset from ardour/.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/plugin_host.h"
#include "tests/support/same_bits.h"
#include "tests/support/unpadded.h"

namespace {

namespace fs = std::filesystem;
using Channels = std::vector<std::vector<float>>;

const fs::path kArdourLibraries = "/usr/lib/ardour7";
const fs::path kLuaSession = kArdourLibraries / "luasession";
const fs::path kScanner = kArdourLibraries / "ardour-vst3-scanner";
const fs::path kScripts = ORVANE_ARDOUR_SCRIPTS;

constexpr std::int64_t kFrames = 88200;  // two seconds at the session's 44100 Hz
// Rate 0: Ardour runs the plug-in before the first exported sample (its
// pre-roll, and the blocks between saving and exporting), and a sweep that
// stands still makes those blocks leave nothing behind: the signal is silent
// until the export rolls, so the lines are still empty when it starts.
const std::vector<double> kSettings = {0.0, 0.05, 0.6, 1.0, 0.5, 0.7};
// Ardour 7.3's headless session sometimes crashes in its own heap code
// around an export or at exit; such a run is tried again, a wrong result never.
constexpr int kAttempts = 3;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until every file of the bundle is older than two seconds. Ardour
// takes a cache entry for stale, and the session then finds no plug-in,
// when the module changed in the same second as the scanner wrote the
// entry: as it does when the plug-in is rebuilt right before this test.
void letTheBundleAge() {
    using Clock = fs::file_time_type::clock;
    fs::file_time_type newest = fs::file_time_type::min();
    for (const auto& file : fs::recursive_directory_iterator(ORVANE_VST3_BUNDLE)) {
        newest = std::max(newest, file.last_write_time());
    }
    const auto ripe = newest + std::chrono::seconds(2);
    if (Clock::now() < ripe) std::this_thread::sleep_for(ripe - Clock::now());
}

// The test signal of ardour/orvane_test_signal.lua at session position k:
// the same integer hash and scaling, exact in a float.
float noise(std::uint64_t k) {
    std::uint64_t h = (k * 0x9E3779B1u + 0x7F4A7C15u) & 0xFFFFFFFFu;
    h ^= h >> 15;
    h = (h * 0x2C1B3C6Du) & 0xFFFFFFFFu;
    h ^= h >> 12;
    h = (h * 0x297A2D39u) & 0xFFFFFFFFu;
    h ^= h >> 15;
    return static_cast<float>((static_cast<double>(h >> 8) - 8388608.0) / 16777216.0);
}

Channels testSignal() {
    constexpr std::uint64_t kRightOffset = 0x40000000;
    Channels signal(2, std::vector<float>(kFrames));
    for (std::int64_t k = 0; k < kFrames; ++k) {
        signal[0][k] = noise(static_cast<std::uint64_t>(k));
        signal[1][k] = noise(static_cast<std::uint64_t>(k) + kRightOffset);
    }
    return signal;
}

Channels vst2Render() {
    testhost::Instance vst2;
    // Max before Min, as a host sets them one by one.
    for (std::int32_t index : {flanger::kRate, flanger::kMax, flanger::kMin, flanger::kSwap,
                               flanger::kPhase, flanger::kFeedback}) {
        vst2.set(index, static_cast<float>(kSettings[index]));
    }
    return vst2.render(testSignal(), {1024});
}

// The one WAV file in `folder`, de-interleaved; empty when there is none.
Channels readExport(const fs::path& folder) {
    if (!fs::is_directory(folder)) return {};
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".wav") continue;
        SF_INFO info{};
        SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
        if (file == nullptr || info.channels != 2) {
            if (file != nullptr) sf_close(file);
            return {};
        }
        std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
        const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
        sf_close(file);
        Channels channels(2);
        for (sf_count_t i = 0; i < read; ++i) {
            channels[0].push_back(frames[2 * i]);
            channels[1].push_back(frames[2 * i + 1]);
        }
        return channels;
    }
    return {};
}

class ArdourHost : public testing::Test {
   protected:
    void SetUp() override {
        if (!fs::exists(kLuaSession) || !fs::exists(kScanner)) {
            GTEST_SKIP() << "Ardour 7 is not installed (apt-get install ardour): " << kLuaSession
                         << " not found";
        }
        root = fs::path(ORVANE_ARDOUR_WORK_DIR) /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "data" / "scripts");
        fs::create_directories(root / "data" / "export");
        fs::create_directories(root / "vst3");
        fs::copy_file(kScripts / "orvane_test_signal.lua",
                      root / "data" / "scripts" / "orvane_test_signal.lua");
        fs::copy_file(kScripts / "orvane_float_wav.preset",
                      root / "data" / "export" / "orvane_float_wav.preset");
        fs::create_directory_symlink(ORVANE_VST3_BUNDLE, root / "vst3" / "Orvane.vst3");
    }

    // The environment Ardour's own start scripts set, with this run's
    // folders; `extra` adds more.
    std::string environment(const std::string& extra = "") const {
        return "env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH=" + kArdourLibraries.string() +
               " ARDOUR_DATA_PATH=" + (root / "data").string() +
               ":/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=" +
               kArdourLibraries.string() + " HOME=" + (root / "home").string() +
               " VST3_PATH=" + (root / "vst3").string() + " " + extra;
    }

    // Runs `command` with its output into `log`; answers the exit status,
    // or 128 + the signal that ended it.
    static int run(const std::string& command, const fs::path& log) {
        const int status = std::system((command + " >" + log.string() + " 2>&1").c_str());
        if (status == -1) return -1;
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        return code;
    }

    bool scan() {
        letTheBundleAge();
        const fs::path log = root / "scan.log";
        const int status = run(
            environment() + kScanner.string() + " -f " + (root / "vst3" / "Orvane.vst3").string(),
            log);
        EXPECT_EQ(status, 0) << readFile(log);
        return status == 0;
    }

    // Runs one of the session scripts until it has exported (retrying runs
    // that crash before); answers its output and the rendered channels.
    Channels session(const std::string& script, const std::string& exportFolder,
                     std::string* output) {
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            const fs::path folder = root / exportFolder;
            fs::remove_all(folder);
            fs::create_directories(folder);
            std::string settings;
            for (double value : kSettings) {
                settings += (settings.empty() ? "" : ",") + std::to_string(value);
            }
            const fs::path log = root / (exportFolder + ".log");
            const int status = run(environment("ORVANE_SESSION_DIR=" + (root / "session").string() +
                                               " ORVANE_EXPORT_DIR=" + folder.string() +
                                               " ORVANE_FRAMES=" + std::to_string(kFrames) +
                                               " ORVANE_SETTINGS=" + settings + " ") +
                                       kLuaSession.string() + " " + (kScripts / script).string(),
                                   log);
            *output = readFile(log);
            // A run that got through its export counts, even when Ardour
            // crashed on its way out; its result is checked bit for bit.
            if (output->find("\nexported\n") != std::string::npos) return readExport(folder);
            if (status < 128) {
                ADD_FAILURE() << script << " failed (status " << status << "):\n" << *output;
                return {};
            }
            std::cerr << script << ": Ardour crashed (signal " << status - 128 << "), attempt "
                      << attempt << " of " << kAttempts << "\n";
            if (script == "make_session.lua") fs::remove_all(root / "session");
        }
        ADD_FAILURE() << script << " crashed " << kAttempts << " times:\n" << *output;
        return {};
    }

    fs::path root;
};

// The scanner's cache entry: the class ID, the name, the category and the
// stereo buses.
TEST_F(ArdourHost, ScannerListsOrvaneWithStereoBuses) {
    ASSERT_TRUE(scan());
    std::string entry;
    for (const auto& file : fs::recursive_directory_iterator(root / "home")) {
        if (file.path().extension() == ".v3i") entry = readFile(file.path());
    }
    ASSERT_FALSE(entry.empty()) << "the scanner wrote no cache entry";
    for (const char* expected :
         {"uid=\"4F72566E27B24B939D0C9636A612ABC0\"", "name=\"Orvane\"", "vendor=\"Orvane\"",
          "category=\"Fx|Modulation\"", "n_inputs=\"2\"", "n_outputs=\"2\"", "n_aux_inputs=\"0\"",
          "n_midi_inputs=\"0\""}) {
        EXPECT_NE(entry.find(expected), std::string::npos) << expected << " missing in:\n" << entry;
    }
}

// Renders through Ardour, saves, reopens and renders again: both equal the
// VST 2 library bit for bit; Ardour lists the seven parameters and
// restores the six values.
TEST_F(ArdourHost, RendersLikeTheVst2LibraryAndReopensWithTheSameSound) {
    ASSERT_TRUE(scan());
    const Channels expected = vst2Render();
    std::string output;
    const Channels first = session("make_session.lua", "first", &output);
    ASSERT_EQ(first.size(), 2u) << output;
    testhost::Instance names;
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        const std::string name = testsupport::withoutPadding(names.text(effGetParamName, index));
        const std::string line = "parameter " + std::to_string(index) + " " + name;
        EXPECT_NE(output.find(line), std::string::npos) << line << " missing in:\n" << output;
    }
    EXPECT_NE(output.find("parameter 6 Bypass"), std::string::npos) << output;
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("first render, channel " + std::to_string(c));
        EXPECT_TRUE(testsupport::sameBits(expected[c], first[c]));
    }

    const Channels reloaded = session("reload_session.lua", "reloaded", &output);
    ASSERT_EQ(reloaded.size(), 2u) << output;
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        char line[64];
        std::snprintf(line, sizeof line, "value %d %.9g", index,
                      static_cast<double>(static_cast<float>(kSettings[index])));
        EXPECT_NE(output.find(line), std::string::npos) << line << " missing in:\n" << output;
    }
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("reopened session, channel " + std::to_string(c));
        EXPECT_TRUE(testsupport::sameBits(expected[c], reloaded[c]));
    }
}

}  // namespace
