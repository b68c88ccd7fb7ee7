#include "host/check/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/check/host_fault.h"
#include "host/check/support.h"
#include "host/common/child_process.h"
#include "host/common/host_error.h"
#include "host/common/signals.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t gChild = 0;         // the running check's process group, or 0
volatile sig_atomic_t gInterruption = 0;  // SIGINT or SIGTERM received, or 0

void forward(int signalNumber) {
    gInterruption = signalNumber;
    if (gChild > 0) kill(-static_cast<pid_t>(gChild), signalNumber);
}

constexpr int kInterruptions[] = {SIGINT, SIGTERM};

void catchInterruptions() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    installSignalHandler(kInterruptions, forward, HandlerRuns::kForwarder);
}

[[noreturn]] void runChild(const std::function<std::string()>& body, int fd, int errorFd,
                           bool quiet) {
    setpgid(0, 0);
    restoreDefaultSignals(kInterruptions, forward);
    if (quiet) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        // Standard error is kept for the parent, which quotes the C
        // library's last word on an abort ("free(): invalid pointer").
        if (errorFd >= 0) dup2(errorFd, STDERR_FILENO);
    }
    if (errorFd >= 0) close(errorFd);
    setReportChannel(fd);
    watchForHostFaults();
    // A fault drill for the tests: orvane's own code faults inside the check.
    const char* drill = std::getenv("ORVANE_CHECK_FAULT_DRILL");
    if (drill != nullptr && drill[0] != '\0') {
        sendLine(LineKind::kStep, "the fault drill");
        faultInHostCode();
    }
    try {
        sendVerdict(Verdict::kPass, body());
    } catch (const Skip& reason) {
        sendVerdict(Verdict::kSkip, reason.what());
    } catch (const Failure& reason) {
        sendVerdict(Verdict::kFail, reason.what());
    } catch (const HostError& error) {
        sendVerdict(Verdict::kFail, error.what());
    } catch (const std::exception& error) {
        sendVerdict(Verdict::kFail, std::string("unexpected exception: ") + error.what());
    } catch (...) {
        sendVerdict(Verdict::kFail, "unexpected exception");
    }
    // No atexit handlers, no destructors of the plug-in's statics: the
    // parent judges what happened so far.
    _exit(0);
}

std::string signalName(int signalNumber) {
    return describeSignal(signalNumber, SignalWords::kNameAndDescription);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads what is there now, without waiting; false at the end of the pipe.
bool readAvailable(int fd, Report& report) {
    for (;;) {
        pollfd poller{fd, POLLIN, 0};
        if (poll(&poller, 1, 0) <= 0) return true;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        takeLines(report, std::string(chunk, static_cast<size_t>(n)));
    }
}

bool hasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// A check's child as the parent sees it.
struct Running {
    pid_t child = -1;
    int reportFd = -1;  // the read end of the report pipe
    int errorFd = -1;   // the child's standard error, a temporary file, or -1
    Clock::time_point start;
};

Running spawn(const std::function<std::string()>& body, const Limits& limits) {
    catchInterruptions();
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw runtimeError("cannot make a pipe for a check");
    Running running;
    FILE* errors = limits.quiet ? std::tmpfile() : nullptr;
    running.errorFd = errors != nullptr ? dup(fileno(errors)) : -1;
    if (errors != nullptr) std::fclose(errors);
    running.start = Clock::now();
    running.child = fork();
    if (running.child < 0) throw runtimeError("cannot start a process for a check");
    if (running.child == 0) {
        close(fds[0]);
        runChild(body, fds[1], running.errorFd, limits.quiet);
    }
    setpgid(running.child, running.child);  // also here, so a kill reaches it either way
    gChild = running.child;
    close(fds[1]);
    running.reportFd = fds[0];
    return running;
}

// Reads the report until the verdict, the child's end, a hang, the hard
// limit or an interruption, whichever comes first.
Ending watch(const Running& running, const Limits& limits, Report& report) {
    auto lastActivity = running.start;
    bool pipeOpen = true;
    size_t linesSeen = 0;
    for (;;) {
        if (gInterruption != 0) return Ending::kInterrupted;
        if (pipeOpen) {
            pollfd poller{running.reportFd, POLLIN, 0};
            if (poll(&poller, 1, 50) > 0) pipeOpen = readAvailable(running.reportFd, report);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (report.lines != linesSeen) lastActivity = Clock::now();
        linesSeen = report.lines;
        if (report.haveVerdict) return Ending::kVerdict;
        // Ended, though a helper it forked may still hold the pipe open.
        if (hasEnded(running.child)) {
            readAvailable(running.reportFd, report);
            return report.haveVerdict ? Ending::kVerdict : Ending::kExited;
        }
        if (limits.totalSeconds > 0.0 && secondsSince(running.start) >= limits.totalSeconds)
            return Ending::kTimedOut;
        if (limits.totalSeconds <= 0.0 &&
            std::chrono::duration<double>(Clock::now() - lastActivity).count() >=
                limits.stallSeconds) {
            return Ending::kHung;
        }
    }
}

// Ends the child and what it left behind in its group; answers its wait status.
int reap(Running& running, Ending ending) {
    // After a verdict the child exits at once, after an interruption the
    // signal went to the group: a moment to end, then SIGKILL.
    if (ending == Ending::kVerdict || ending == Ending::kInterrupted) {
        const auto grace =
            Clock::now() + std::chrono::milliseconds(ending == Ending::kVerdict ? 2000 : 1000);
        while (Clock::now() < grace && !hasEnded(running.child))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The child is a zombie or alive here, so its group id is still its own.
    kill(-running.child, SIGKILL);
    int status = 0;
    waitForChild(running.child, status);
    gChild = 0;
    close(running.reportFd);
    return status;
}

// The last line the child wrote to standard error, or "".
std::string lastErrorLine(int errorFd) {
    if (errorFd < 0) return "";
    const off_t size = lseek(errorFd, 0, SEEK_END);
    const off_t from = size > 4096 ? size - 4096 : 0;
    std::string text(static_cast<size_t>(size - from), '\0');
    const ssize_t n = pread(errorFd, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// What a crash says beyond its signal: the C library's own words on an
// abort, and where the plug-in last processed, since the call that corrupts
// memory is often not the one that dies of it.
std::string crashContext(int signalNumber, const Report& report, const std::string& errorLine) {
    std::string context;
    if (signalNumber == SIGABRT && !errorLine.empty()) {
        const bool heap = errorLine.find("free(") != std::string::npos ||
                          errorLine.find("malloc(") != std::string::npos ||
                          errorLine.find("realloc(") != std::string::npos ||
                          errorLine.find("corrupted") != std::string::npos ||
                          errorLine.find("double free") != std::string::npos;
        context += heap ? "; the C library found its heap corrupted (\"" + errorLine +
                              "\"), probably by an earlier call"
                        : "; it said: \"" + errorLine + "\"";
    }
    if (report.largestBlock > 0 && report.lastProcessingStep != report.lastStep) {
        context += format("; the last processing step: %s; the largest block: %d frames",
                          report.lastProcessingStep.c_str(), report.largestBlock);
    }
    return context;
}

Outcome judge(const Report& report, Ending ending, int status, double seconds,
              const std::string& errorLine, const Limits& limits) {
    Outcome outcome;
    outcome.verdict = report.verdict;
    outcome.ending = ending;
    outcome.detail = report.detail;
    outcome.warnings = report.warnings;
    outcome.trail = report.trail;
    outcome.seconds = seconds;
    outcome.values = report.values;
    outcome.position = report.position;
    const std::string during = report.lastStep.empty() ? "" : " during: " + report.lastStep;
    switch (ending) {
        case Ending::kVerdict:
            if (limits.totalSeconds <= 0.0 && seconds > limits.slowSeconds)
                outcome.warnings.push_back(format("slow: took %.0f s", seconds));
            break;
        case Ending::kTimedOut:
            outcome.verdict = Verdict::kFail;
            outcome.detail = format("timed out after %.0f s", limits.totalSeconds) + during;
            break;
        case Ending::kHung:
            outcome.verdict = Verdict::kFail;
            outcome.detail = format("hung: no progress for %.0f s", limits.stallSeconds) + during;
            break;
        case Ending::kInterrupted:
            outcome.verdict = Verdict::kFail;
            outcome.detail = "interrupted" + during;
            break;
        case Ending::kCrashed:
        case Ending::kExited:
            outcome.verdict = Verdict::kFail;
            outcome.ending = WIFSIGNALED(status) ? Ending::kCrashed : Ending::kExited;
            if (WIFSIGNALED(status) && report.hostFault) {
                outcome.hostFault = true;
                outcome.detail = "orvane's own code crashed (" + signalName(WTERMSIG(status)) +
                                 "), not the plug-in: no verdict" + during;
            } else if (WIFSIGNALED(status)) {
                outcome.detail = "crashed: " + signalName(WTERMSIG(status)) + during +
                                 crashContext(WTERMSIG(status), report, errorLine);
            } else {
                outcome.detail =
                    format("the process ended (exit status %d) before the check finished",
                           WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                    during;
            }
            break;
    }
    return outcome;
}

}  // namespace

int interruption() { return gInterruption; }

Outcome runIsolated(const std::function<std::string()>& body, const Limits& limits) {
    Running running = spawn(body, limits);
    Report report;
    const Ending ending = watch(running, limits, report);
    const double seconds = secondsSince(running.start);
    const int status = reap(running, ending);
    const std::string errorLine = lastErrorLine(running.errorFd);
    if (running.errorFd >= 0) close(running.errorFd);
    return judge(report, ending, status, seconds, errorLine, limits);
}

}  // namespace orvane::check
