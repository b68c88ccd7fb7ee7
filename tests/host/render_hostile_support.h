// Running orvane the way a hostile world does: with signals ignored by its
// parent, a file-size limit, stdin from a pipe, stdout on a full device,
// stderr on a terminal, as an unprivileged user, and with signals arriving
// while it renders.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/host/host_test_support.h"

namespace hosttest {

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

// Whether the test can run orvane as another user (it runs as root).
bool canRunUnprivileged();
constexpr uid_t kNobody = 65534;

// Whether a Launch can have a small disk (it needs root and mount namespaces).
bool canMountSmallDisk();

// Waits up to `seconds` until `folder` holds an entry whose name contains
// `part` (e.g. orvane's temporary file); answers whether it appeared.
bool waitForEntry(const ScratchFolder& folder, const std::string& part, double seconds = 20.0);

std::string slurpFile(const std::string& path);

}  // namespace hosttest
