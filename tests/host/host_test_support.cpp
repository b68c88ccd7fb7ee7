/*
 * Runs the built orvane in a forked child and collects how it ended, and supplies the fixtures the
 * end-to-end tests compare against. Running forks in its constructor, points the child's stdout
 * and stderr at files in its own capture ScratchFolder, applies the optional conditions of a
 * Launch, then execs; the parent polls waitpid from wait or stillRunningAfter and, once the child
 * is reaped, reads the capture files into a RunResult. A Running must be waited on or destroyed;
 * its destructor kills and reaps a child that is still going. The audio helpers convert between
 * channel-major Channels and libsndfile's interleaved frames, and referenceRender drives the
 * plug-in through testhost::Instance block by block for comparison with orvane's output.
 */
#include "tests/host/host_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/plugin_host.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

namespace endtoend {

// The 24-hour limit leaves ending a run to orvane itself or to the test runner's timeout. The
// other Launch fields keep their defaults: stdin from /dev/null, and stdout and stderr captured.
RunResult runOrvane(const std::vector<std::string>& arguments, const std::string& workingFolder) {
    Launch launch;
    launch.arguments = arguments;
    launch.folder = workingFolder;
    // No limit of its own: a run ends when orvane does, or the test's timeout.
    return Running(launch).wait(24 * 3600.0);
}

// Each step runs only if the one before succeeded, and the first failure returns false. Marking /
// recursively private in the new namespace keeps the tmpfs mount from reaching the parent's
// namespace. For bytes = 4096, the options string is "size=4096", which fits the 64-byte buffer
// for any long.
bool mountSmallDisk(const std::string& path, long bytes) {
    char options[64];
    snprintf(options, sizeof options, "size=%ld", bytes);
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
}

// Reads in binary mode, so the bytes come back unchanged, line ends included.
std::string slurpFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// argv is built before fork because the child makes only async-signal-safe calls. Its pointers
// point into `words`, which lives until the constructor ends, across execv. capture_ is
// constructed before this body runs, so its folder already exists when the paths below are formed.
Running::Running(const Launch& launch) {
    std::vector<std::string> words = {ORVANE_EXECUTABLE};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // With Launch.output set, stdout goes to that path, and wait later reads the capture folder's
    // stdout file, which was never written.
    const std::string outPath = launch.output.empty() ? capture_ / "stdout" : launch.output;
    const std::string errPath = capture_ / "stderr";
    pid_ = fork();
    // The parent returns at once, keeping the child's pid in pid_.
    if (pid_ != 0) return;
    // The child: only async-signal-safe calls from here on.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = launch.errorDescriptor >= 0
                        ? launch.errorDescriptor
                        : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in =
        launch.inputDescriptor >= 0 ? launch.inputDescriptor : open(launch.input.c_str(), O_RDONLY);
    // Exit status 127 covers any failure to set up the descriptors or the working folder, and also
    // a failed execv.
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0 ||
        chdir(launch.folder.c_str()) != 0) {
        _exit(127);
    }
    // This mount comes after chdir, so a relative smallDisk path resolves under Launch.folder.
    // Exit status 126 marks a failed mount.
    if (!launch.smallDisk.empty() && !mountSmallDisk(launch.smallDisk, launch.smallDiskBytes)) {
        _exit(126);
    }
    // Dispositions set to SIG_IGN survive execv, so orvane starts with these signals already
    // ignored.
    for (int signalNumber : launch.ignoredSignals) signal(signalNumber, SIG_IGN);
    if (launch.fileSizeLimit >= 0) {
        // The soft and hard limits are equal, so orvane cannot raise its own limit. The limit is
        // kept across execv.
        const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                           static_cast<rlim_t>(launch.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // This takes effect only when the test runs as root. A non-root run goes on unchanged.
    // Supplementary groups and the gid are dropped before the uid, because after setuid the
    // process could no longer change them.
    if (launch.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(127);
    }
    // execv returns only when it fails.
    execv(argv[0], argv.data());
    _exit(127);
}

Running::~Running() {
    // The child is killed and reaped only if it was started and not yet reaped, so no zombie
    // outlives the test.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
}

bool Running::stillRunningAfter(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    if (ended_) return false;
    const pid_t done = waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) ended_ = true;
    return !ended_;
}

// Polls every 10 ms. Past the deadline it records a non-fatal failure, kills the child and reaps
// it. The status then reports SIGKILL in result.signal, and exitCode stays -1.
RunResult Running::wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended_) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "orvane still running after " << seconds << " s; killed";
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            ended_ = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    RunResult result;
    // Only one of these holds, so the other field keeps its default: exitCode -1 or signal 0.
    if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    // The capture files are read only after the child has been reaped, so they hold all it wrote.
    result.out = slurpFile(capture_ / "stdout");
    result.err = slurpFile(capture_ / "stderr");
    return result;
}

// Uses wait's default limit of 60 seconds.
RunResult run(const Launch& launch) { return Running(launch).wait(); }

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// mkdtemp replaces the XXXXXX in place. If it fails, only a non-fatal failure is recorded, and
// path_ keeps the unfilled pattern.
ScratchFolder::ScratchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/orvane-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps removal errors from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Lists the top level only and compares names, not contents. Sorting keeps before-and-after
// comparisons independent of directory order.
std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// channels[0] sets the frame count for every channel, so there must be at least one channel and
// all must be that long. With 2 channels of 3 frames, the buffer is L0 R0 L1 R1 L2 R2. A failed
// ASSERT_NE returns from this function before anything is written.
void writeAudio(const std::string& path, const Channels& channels, int sampleRate, int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels.size());
    info.format = format != 0 ? format : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    const size_t frames = channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (size_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    }
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    sf_close(file);
}

Audio readAudio(const std::string& path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // If the file cannot be opened, an empty Audio is returned, with sampleRate 0 and no channels.
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return audio;
    }
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    // Frames times channels: 1000 stereo frames need 2000 floats.
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(got, info.frames);
    audio.channels.assign(info.channels, std::vector<float>(static_cast<size_t>(info.frames)));
    for (sf_count_t i = 0; i < info.frames; ++i) {
        for (int c = 0; c < info.channels; ++c)
            audio.channels[c][i] = interleaved[i * info.channels + c];
    }
    return audio;
}

// automation(0) is applied twice: once before mains on, and again at the top of the first block.
// Input must have two channels of equal length, and output always has two. With length 1000 and
// blockSize 256, the blocks hold 256, 256, 256 and then 232 frames.
Channels referenceRender(const Channels& stereoInput, int sampleRate, int32_t blockSize,
                         const std::vector<std::pair<int32_t, float>>& settings,
                         const BlockAutomation& automation) {
    testhost::Instance plugin;
    plugin.dispatch(effOpen);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    plugin.dispatch(effSetBlockSize, 0, blockSize);
    for (const auto& [index, value] : settings) plugin.set(index, value);
    if (automation) {
        for (const auto& [index, value] : automation(0)) plugin.set(index, value);
    }
    plugin.dispatch(effMainsChanged, 0, 1);
    const size_t length = stereoInput[0].size();
    Channels output(2, std::vector<float>(length));
    for (size_t done = 0; done < length;) {
        if (automation) {
            for (const auto& [index, value] : automation(static_cast<int64_t>(done)))
                plugin.set(index, value);
        }
        const auto count = static_cast<int32_t>(std::min<size_t>(blockSize, length - done));
        // Both channel pointers advance by `done`, so each block sees the next frames. The
        // const_cast fits processReplacing's non-const float** parameter.
        float* in[2] = {const_cast<float*>(stereoInput[0].data()) + done,
                        const_cast<float*>(stereoInput[1].data()) + done};
        float* out[2] = {output[0].data() + done, output[1].data() + done};
        plugin.record()->processReplacing(plugin.record(), in, out, count);
        done += static_cast<size_t>(count);
    }
    plugin.dispatch(effMainsChanged, 0, 0);
    return output;
}

std::vector<float> noise(size_t length, uint32_t seed) { return signals::noise(length, seed); }

testing::AssertionResult sameSamples(const std::vector<float>& expected,
                                     const std::vector<float>& actual) {
    return testsupport::sameBits(expected, actual);
}

// getline drops each '\n', and a final newline adds no empty line. "a\n\nb" gives {"a", "", "b"},
// and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace endtoend
