#include "host/check/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/check/support.h"
#include "host/host_error.h"
#include "host/text.h"

namespace orvane::check {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void runChild(const std::function<std::string()>& body, int fd, bool quiet) {
    setpgid(0, 0);
    if (quiet) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    setReportChannel(fd);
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

}  // namespace

Outcome runIsolated(const std::function<std::string()>& body, double seconds, bool quiet) {
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw runtimeError("cannot make a pipe for a check");
    const pid_t child = fork();
    if (child < 0) throw runtimeError("cannot start a process for a check");
    if (child == 0) {
        close(fds[0]);
        runChild(body, fds[1], quiet);
    }
    setpgid(child, child);  // also here, so the kill below reaches it either way
    close(fds[1]);

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    std::string received;
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd poller{fds[0], POLLIN, 0};
        const int ready = poll(&poller, 1, static_cast<int>(std::min<long>(left.count(), 1000)));
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;  // the child closed its end: it is exiting
        received.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);

    int status = 0;
    bool reaped = false;
    while (!timedOut && !reaped) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            reaped = true;
        } else if (Clock::now() >= deadline) {
            timedOut = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (timedOut) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }

    const Report report = readReport(received);
    Outcome outcome;
    outcome.verdict = report.verdict;
    outcome.detail = report.detail;
    outcome.warnings = report.warnings;
    const std::string during = report.lastStep.empty() ? "" : " during: " + report.lastStep;
    if (timedOut) {
        outcome.verdict = Verdict::kFail;
        outcome.detail = format("timed out after %.0f s", seconds) + during;
    } else if (WIFSIGNALED(status)) {
        outcome.verdict = Verdict::kFail;
        outcome.detail = "crashed: " + signalName(WTERMSIG(status)) + during;
    } else if (!report.haveVerdict) {
        outcome.verdict = Verdict::kFail;
        outcome.detail = format("the process ended (exit status %d) before the check finished",
                                WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                         during;
    }
    return outcome;
}

}  // namespace orvane::check
