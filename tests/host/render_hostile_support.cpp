#include "tests/host/render_hostile_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace hosttest {

namespace {

// In the child: a tmpfs of `bytes` on `path`, seen only by this process.
bool mountSmallDisk(const std::string& path, long bytes) {
    char options[64];
    snprintf(options, sizeof options, "size=%ld", bytes);
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
}

}  // namespace

std::string slurpFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

Running::Running(const Launch& launch) {
    std::vector<std::string> words = {ORVANE_EXECUTABLE};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string outPath = launch.output.empty() ? capture_ / "stdout" : launch.output;
    const std::string errPath = capture_ / "stderr";
    pid_ = fork();
    if (pid_ != 0) return;
    // The child: only async-signal-safe calls from here on.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = launch.errorDescriptor >= 0
                        ? launch.errorDescriptor
                        : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in =
        launch.inputDescriptor >= 0 ? launch.inputDescriptor : open(launch.input.c_str(), O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0 ||
        chdir(launch.folder.c_str()) != 0) {
        _exit(127);
    }
    if (!launch.smallDisk.empty() && !mountSmallDisk(launch.smallDisk, launch.smallDiskBytes)) {
        _exit(126);
    }
    for (int signalNumber : launch.ignoredSignals) signal(signalNumber, SIG_IGN);
    if (launch.fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                           static_cast<rlim_t>(launch.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (launch.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

Running::~Running() {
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
    if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    result.out = slurpFile(capture_ / "stdout");
    result.err = slurpFile(capture_ / "stderr");
    return result;
}

RunResult run(const Launch& launch) { return Running(launch).wait(); }

bool canRunUnprivileged() {
    if (geteuid() != 0) return false;
    // The user nobody must also reach orvane and the plug-in beside it: a
    // build inside a private folder (root's home, say) is out of its reach.
    const pid_t child = fork();
    if (child == 0) {
        const bool reaches = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                             setuid(kNobody) == 0 && access(ORVANE_EXECUTABLE, X_OK) == 0 &&
                             access(ORVANE_PLUGIN_PATH, R_OK) == 0;
        _exit(reaches ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool canMountSmallDisk() {
    const ScratchFolder folder;
    const pid_t child = fork();
    if (child == 0) _exit(mountSmallDisk(folder.path(), 65536) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool waitForEntry(const ScratchFolder& folder, const std::string& part, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : folder.entries()) {
            if (name.find(part) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace hosttest
