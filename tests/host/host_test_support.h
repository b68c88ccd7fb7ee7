// What the end-to-end tests of orvane share: running the built executable,
// a scratch folder per test, audio fixtures written and read with
// libsndfile, and the reference render through the plug-in driven directly.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace endtoend {

// How a run of orvane ended and what it printed.
struct RunResult {
    int exitCode = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;     // the signal that ended it, else 0
    std::string out;    // everything on stdout
    std::string err;    // everything on stderr
};

// Runs the built orvane with `arguments` in the folder `workingFolder`,
// stdin from /dev/null, to its end.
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

// The one launcher of orvane, also as a hostile world runs it: with signals
// ignored by its parent, a file-size limit, stdin from a pipe, stdout on a
// full device, stderr on a terminal, as an unprivileged user, and with
// signals arriving while it renders.
// The user an unprivileged Launch runs as.
constexpr uid_t kNobody = 65534;

struct Launch {
    std::vector<std::string> arguments;
    std::string folder;               // the working folder
    std::string input = "/dev/null";  // opened as stdin, unless inputDescriptor >= 0
    int inputDescriptor = -1;         // a descriptor of the test to use as stdin
    std::string output;               // opened as stdout; empty: captured
    int errorDescriptor = -1;         // used as stderr; -1: captured
    std::vector<int> ignoredSignals;  // set to SIG_IGN before orvane starts
    long long fileSizeLimit = -1;     // RLIMIT_FSIZE in bytes, -1: none
    bool unprivileged = false;        // run as the user nobody (when the test runs as root)
    // A folder (under `folder`) on which orvane sees a small, nearly full
    // disk: a tmpfs of `smallDiskBytes` mounted in a mount namespace of its own.
    std::string smallDisk;
    long smallDiskBytes = 0;
};

// orvane started in the background.
class Running {
   public:
    explicit Running(const Launch& launch);
    ~Running();  // kills it if still running
    pid_t pid() const { return pid_; }
    // Whether it is still running after `seconds`.
    bool stillRunningAfter(double seconds);
    // Waits up to `seconds` for it to end (then kills it: signal SIGKILL).
    RunResult wait(double seconds = 60.0);

   private:
    ScratchFolder capture_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// Runs orvane to its end.
RunResult run(const Launch& launch);

// In the calling process (a child about to run orvane): a tmpfs of `bytes`
// on `path`, seen only by this process. Needs root and mount namespaces.
bool mountSmallDisk(const std::string& path, long bytes);

std::string slurpFile(const std::string& path);

// Whether `text` holds `part`.
bool contains(const std::string& text, const std::string& part);

// The sample rate of the tests' audio, in frames per second.
constexpr int kSampleRate = 44100;

// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace endtoend
