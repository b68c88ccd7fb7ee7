/*
 * Runs one check body in a forked child and turns what it reports into an Outcome. The child makes
 * itself a process group leader and, when quiet, silences its output. It reports over a pipe, then
 * leaves with _exit. The parent reads the pipe until end of file or the deadline, reaps the child
 * under the same deadline, and kills its whole group on a timeout. It then parses the received
 * lines: W lines become warnings, S lines the last step, and the R line the verdict. A timeout, a
 * fatal signal or a missing R line overrides that verdict with a failure, named with the last
 * step.
 */
#include "host/check_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/check_support.h"
#include "host/host_error.h"
#include "host/text.h"

namespace orvane::check {

namespace {

using Clock = std::chrono::steady_clock;

// The check's verdict (P, S or F) and its detail, as the line "R <verdict> <detail>".
void sendResult(char verdict, const std::string& detail) {
    sendReport('R', std::string(1, verdict) + " " + detail);
}

[[noreturn]] void runChild(const std::function<std::string()>& body, int fd, bool quiet) {
    // As its own group leader, the child and anything the plug-in starts can be killed together by
    // the parent's kill of the negative pid.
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
    // Skip and Failure are caught before std::exception, which they derive from; otherwise they
    // would be reported as unexpected exceptions.
    try {
        sendResult('P', body());
    } catch (const Skip& reason) {
        sendResult('S', reason.what());
    } catch (const Failure& reason) {
        sendResult('F', reason.what());
    } catch (const HostError& error) {
        sendResult('F', error.what());
    } catch (const std::exception& error) {
        sendResult('F', std::string("unexpected exception: ") + error.what());
    } catch (...) {
        sendResult('F', "unexpected exception");
    }
    // No atexit handlers, no destructors of the plug-in's statics: the
    // parent judges what happened so far.
    _exit(0);
}

std::string signalName(int signalNumber) {
    // A number with no known abbreviation yields a null name, shown as "?".
    const char* name = sigabbrev_np(signalNumber);
    return format("signal %d (SIG%s, %s)", signalNumber, name != nullptr ? name : "?",
                  strsignal(signalNumber));
}

}  // namespace

Outcome runIsolated(const std::function<std::string()>& body, double seconds, bool quiet) {
    // Flushed before fork, so text still buffered in the parent is not copied into the child,
    // where a flush would print it a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    // Close-on-exec keeps the pipe ends out of any program the plug-in executes.
    if (pipe2(fds, O_CLOEXEC) != 0) throw runtimeError("cannot make a pipe for a check");
    const pid_t child = fork();
    if (child < 0) throw runtimeError("cannot start a process for a check");
    if (child == 0) {
        close(fds[0]);
        runChild(body, fds[1], quiet);
    }
    setpgid(child, child);  // also here, so the kill below reaches it either way
    // The parent's copy of the write end is closed, or the read below would never see end of file.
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
        // The wait is capped at one second, and nothing read or an error just loops to recompute
        // the time left against the deadline.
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
    // A child that closed the pipe but does not exit is polled every 2 ms until the same deadline,
    // then counted as timed out.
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
        // Also sent to the pid itself, in case the group was never formed; the blocking waitpid
        // then collects the killed child.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }

    Outcome outcome;
    std::string lastStep;
    bool haveResult = false;
    size_t start = 0;
    // Lines are split on newlines, and a final line without one is still read. Example: "R P 17
    // parameters" gives a pass with detail "17 parameters"; lines shorter than 2 characters are
    // ignored.
    while (start < received.size()) {
        const size_t end = std::min(received.find('\n', start), received.size());
        const std::string line = received.substr(start, end - start);
        start = end + 1;
        if (line.size() < 2) continue;
        const std::string text = line.substr(2);
        if (line[0] == 'W') outcome.warnings.push_back(text);
        if (line[0] == 'S') lastStep = text;
        if (line[0] == 'R' && text.size() >= 2) {
            haveResult = true;
            outcome.verdict = text[0] == 'P'   ? Verdict::kPass
                              : text[0] == 'S' ? Verdict::kSkip
                                               : Verdict::kFail;
            outcome.detail = text.substr(2);
        }
    }
    const std::string during = lastStep.empty() ? "" : " during: " + lastStep;
    // A timeout takes precedence over a signal (the kill itself is one), and a signal over a
    // missing result.
    if (timedOut) {
        outcome.verdict = Verdict::kFail;
        outcome.detail = format("timed out after %.0f s", seconds) + during;
    } else if (WIFSIGNALED(status)) {
        outcome.verdict = Verdict::kFail;
        outcome.detail = "crashed: " + signalName(WTERMSIG(status)) + during;
    } else if (!haveResult) {
        outcome.verdict = Verdict::kFail;
        outcome.detail = format("the process ended (exit status %d) before the check finished",
                                WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                         during;
    }
    return outcome;
}

}  // namespace orvane::check
