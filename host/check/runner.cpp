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
#include "host/common/host_error.h"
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

void catchInterruptions() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

[[noreturn]] void runChild(const std::function<std::string()>& body, int fd, bool quiet) {
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (quiet) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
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
    const char* name = sigabbrev_np(signalNumber);
    return format("signal %d (SIG%s, %s)", signalNumber, name != nullptr ? name : "?",
                  strsignal(signalNumber));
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

}  // namespace

int interruption() { return gInterruption; }

Outcome runIsolated(const std::function<std::string()>& body, const Limits& limits) {
    catchInterruptions();
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw runtimeError("cannot make a pipe for a check");
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) throw runtimeError("cannot start a process for a check");
    if (child == 0) {
        close(fds[0]);
        runChild(body, fds[1], limits.quiet);
    }
    setpgid(child, child);  // also here, so the kill below reaches it either way
    gChild = child;
    close(fds[1]);

    enum class End { kVerdict, kExited, kHung, kTotal, kInterrupted } end;
    Report report;
    auto lastActivity = start;
    bool pipeOpen = true;
    size_t linesSeen = 0;
    for (;;) {
        if (gInterruption != 0) {
            end = End::kInterrupted;
            break;
        }
        if (pipeOpen) {
            pollfd poller{fds[0], POLLIN, 0};
            if (poll(&poller, 1, 50) > 0) pipeOpen = readAvailable(fds[0], report);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (report.lines != linesSeen) lastActivity = Clock::now();
        linesSeen = report.lines;
        if (report.haveVerdict) {
            end = End::kVerdict;
            break;
        }
        // Ended, though a helper it forked may still hold the pipe open.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child) {
            readAvailable(fds[0], report);
            end = report.haveVerdict ? End::kVerdict : End::kExited;
            break;
        }
        if (limits.totalSeconds > 0.0 && secondsSince(start) >= limits.totalSeconds) {
            end = End::kTotal;
            break;
        }
        if (limits.totalSeconds <= 0.0 &&
            std::chrono::duration<double>(Clock::now() - lastActivity).count() >=
                limits.stallSeconds) {
            end = End::kHung;
            break;
        }
    }
    const double seconds = secondsSince(start);

    // After a verdict the child exits at once; give it a moment, then end
    // it and whatever it left behind in its group.
    if (end == End::kVerdict) {
        const auto grace = Clock::now() + std::chrono::seconds(2);
        siginfo_t info{};
        while (Clock::now() < grace &&
               !(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                 info.si_pid == child)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (end == End::kInterrupted) {
        // The signal went to the group; a moment to end of it, then SIGKILL.
        const auto grace = Clock::now() + std::chrono::seconds(1);
        siginfo_t info{};
        while (Clock::now() < grace &&
               !(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                 info.si_pid == child)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The child is a zombie or alive here, so its group id is still its own.
    kill(-child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    gChild = 0;
    close(fds[0]);

    Outcome outcome;
    outcome.verdict = report.verdict;
    outcome.detail = report.detail;
    outcome.warnings = report.warnings;
    outcome.trail = report.trail;
    outcome.seconds = seconds;
    const std::string during = report.lastStep.empty() ? "" : " during: " + report.lastStep;
    switch (end) {
        case End::kVerdict:
            if (limits.totalSeconds <= 0.0 && seconds > limits.slowSeconds)
                outcome.warnings.push_back(format("slow: took %.0f s", seconds));
            break;
        case End::kTotal:
            outcome.verdict = Verdict::kFail;
            outcome.detail = format("timed out after %.0f s", limits.totalSeconds) + during;
            break;
        case End::kHung:
            outcome.verdict = Verdict::kFail;
            outcome.detail = format("hung: no progress for %.0f s", limits.stallSeconds) + during;
            break;
        case End::kInterrupted:
            outcome.verdict = Verdict::kFail;
            outcome.detail = "interrupted" + during;
            break;
        case End::kExited:
            outcome.verdict = Verdict::kFail;
            if (WIFSIGNALED(status) && report.hostFault) {
                outcome.hostFault = true;
                outcome.detail = "orvane's own code crashed (" + signalName(WTERMSIG(status)) +
                                 "), not the plug-in: no verdict" + during;
            } else if (WIFSIGNALED(status)) {
                outcome.detail = "crashed: " + signalName(WTERMSIG(status)) + during;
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

}  // namespace orvane::check
