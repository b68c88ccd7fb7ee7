// What the end-to-end tests of orvane share: running the built executable,
// a scratch folder per test, audio fixtures written and read with
// libsndfile, and the reference render through the plug-in driven directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

// How a run of orvane ended and what it printed.
struct RunResult {
    int exitCode = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;     // the signal that ended it, else 0
    std::string out;    // everything on stdout
    std::string err;    // everything on stderr
};

// Runs the built orvane with `arguments` in the folder `workingFolder`.
RunResult runOrvane(const std::vector<std::string>& arguments, const std::string& workingFolder);

// A fresh folder under the system's temporary folder, removed with its
// contents when destroyed.
class ScratchFolder {
   public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

   private:
    std::string path_;
};

// Channels of samples, channel-major.
using Channels = std::vector<std::vector<float>>;

struct Audio {
    int sampleRate = 0;
    int format = 0;     // SF_FORMAT_*
    Channels channels;  // each the same length
};

// Writes `channels` to `path` as a 32-bit float WAV unless `format` says otherwise.
void writeAudio(const std::string& path, const Channels& channels, int sampleRate, int format = 0);
Audio readAudio(const std::string& path);

// A parameter value that changes at block boundaries: given the first frame
// of a block, answers (index, value) pairs to set before it.
using BlockAutomation = std::function<std::vector<std::pair<int32_t, float>>(int64_t frame)>;

// The plug-in at ORVANE_PLUGIN_PATH driven directly, as orvane drives it:
// effOpen, sample rate, block size, `settings` in order, mains on, then
// processReplacing block by block (the last block shorter), with `automation`
// applied before each block.
Channels referenceRender(const Channels& stereoInput, int sampleRate, int32_t blockSize,
                         const std::vector<std::pair<int32_t, float>>& settings,
                         const BlockAutomation& automation = nullptr);

// Deterministic noise in [-1, 1).
std::vector<float> noise(size_t length, uint32_t seed);

// Bitwise equality, reporting the first difference.
testing::AssertionResult sameSamples(const std::vector<float>& expected,
                                     const std::vector<float>& actual);

// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace hosttest
