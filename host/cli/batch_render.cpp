/*
 * Maps several inputs to their outputs, then renders them in forked child processes, a bounded
 * number at a time. planBatch derives each output and refuses collisions. runBatch starts children
 * through start, reaps them with waitForChild, and prints each child's captured stdout and stderr
 * in job order once that job and every earlier one have finished. The pids of running children sit
 * in gChildren, which the signal handler reads so that SIGTERM, SIGHUP, SIGINT or SIGQUIT sent to
 * the batch is passed on to them. The answer is the highest exit status among the children.
 */
#include "host/cli/batch_render.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>

#include "host/common/child_process.h"
#include "host/common/error_report.h"
#include "host/common/host_error.h"
#include "host/common/signals.h"
#include "host/io/json_writer.h"

namespace orvane {

namespace {

// "a/b/c.wav" gives "c.wav". A path with no slash is its own base name.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not expanded again.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The renders running, for the signal handler: a termination of the whole
// batch ends them too (each removes its own temporary file), rather than
// leaving them to finish behind the user's back.
constexpr int kMaxChildren = 64;
// A slot holds the pid of a running render, or 0 when free. Being volatile sig_atomic_t lets the
// handler read what the main flow wrote.
volatile sig_atomic_t gChildren[kMaxChildren];
constexpr int kForwarded[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Sends the same signal to each recorded child, then passes it to reraise for the batch itself.
extern "C" void forwardAndReraise(int signalNumber) {
    for (int i = 0; i < kMaxChildren; ++i) {
        if (gChildren[i] > 0) kill(static_cast<pid_t>(gChildren[i]), signalNumber);
    }
    reraise(signalNumber);
}

// With running set, claims the first free slot for pid. Otherwise it clears the slot that holds
// pid.
void rememberChild(pid_t pid, bool running) {
    for (int i = 0; i < kMaxChildren; ++i) {
        if (running ? gChildren[i] == 0 : gChildren[i] == pid) {
            gChildren[i] = running ? pid : 0;
            return;
        }
    }
}

// A job's process and what it printed.
struct Child {
    // Stays -1 until the job starts, so no unstarted job matches a pid returned by the wait.
    pid_t pid = -1;
    FILE* out = nullptr;
    FILE* err = nullptr;
    // Set once reaped. The reaping loop skips finished children, so a pid reused by a later job is
    // matched only to the job still running.
    bool finished = false;
    int code = 0;
    std::string problem;  // how it ended when it did not exit by itself
};

// Reads the file from its start and closes it, so the FILE must not be used afterwards. A null
// file gives an empty string.
std::string contents(FILE* file) {
    std::string text;
    if (file == nullptr) return text;
    std::rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

void start(Child& child, const BatchJob& job,
           const std::function<int(const BatchJob&)>& renderOne) {
    // Temporary files stay open across fork and collect the child's output, so it can be printed
    // whole and in order later.
    child.out = std::tmpfile();
    child.err = std::tmpfile();
    if (child.out == nullptr || child.err == nullptr) {
        throw runtimeError(std::string("cannot make a temporary file for a render's report: ") +
                           std::strerror(errno));
    }
    // Flushing before fork keeps the parent's buffered output from being copied into the child and
    // written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    child.pid = fork();
    if (child.pid < 0)
        throw runtimeError(std::string("cannot start a render: ") + std::strerror(errno));
    if (child.pid == 0) {
        restoreDefaultSignals(kForwarded, forwardAndReraise);
        // Points descriptors 1 and 2 at the temporary files, so everything the render prints, the
        // plug-in included, lands there.
        if (dup2(fileno(child.out), STDOUT_FILENO) < 0 ||
            dup2(fileno(child.err), STDERR_FILENO) < 0) {
            _exit(kExitFailure);
        }
        const int code = reportingErrors("orvane render", [&] { return renderOne(job); });
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the parent's atexit handlers and static destructors in the child. That is
        // why stdio is flushed by hand just above.
        _exit(code);
    }
}

}  // namespace

std::vector<BatchJob> planBatch(const std::vector<std::string>& inputs, const std::string& target) {
    // Any '{' makes the target a pattern. Without {name}, different inputs would share one output.
    const bool pattern = target.find('{') != std::string::npos;
    if (pattern && target.find("{name}") == std::string::npos) {
        throw usageError("-o '" + target + "': a pattern for the output names needs {name}");
    }
    if (!pattern) {
        struct stat status {};
        // An empty target fails stat here, so target.back() below always has a character to read.
        if (stat(target.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            throw usageError(
                "-o '" + target +
                "' is not a folder (give an existing folder, or a pattern with {name})");
        }
    }
    std::vector<BatchJob> jobs;
    std::set<std::string> outputs;
    for (const std::string& input : inputs) {
        if (input == "-") throw usageError("standard input cannot be one of several inputs");
        const std::string name = baseName(input);
        // rfind takes the last dot: "take.01.wav" gives the name "take.01" and the extension
        // "wav".
        const size_t dot = name.rfind('.');
        std::string output;
        if (pattern) {
            output = target;
            // A dot at 0 (".wav") counts as no extension: the whole file name becomes {name} and
            // {ext} is empty.
            replaceAll(output, "{name}", name.substr(0, dot == 0 ? std::string::npos : dot));
            replaceAll(output, "{ext}",
                       dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1));
        } else {
            // "out" with "a.wav" gives "out/a.wav"; "out/" gets no second slash.
            output = target + (target.back() == '/' ? "" : "/") + name;
        }
        // insert reports a repeat, for example a/x.wav and b/x.wav sent to one folder.
        if (!outputs.insert(output).second) {
            throw usageError("two inputs would be written to '" + output + "' (" + input +
                             " is one); give -o a pattern that tells them apart");
        }
        jobs.push_back({input, output});
    }
    return jobs;
}

int runBatch(const std::vector<BatchJob>& jobs, int parallel, bool json, bool quiet,
             const std::function<int(const BatchJob&)>& renderOne) {
    // The handler is installed before any fork, so a signal during a later start still reaches the
    // children already recorded.
    installSignalHandler(kForwarded, forwardAndReraise);
    std::vector<Child> children(jobs.size());
    size_t next = 0, running = 0, printed = 0;
    std::vector<std::string> reports;
    std::vector<std::string> failed;
    int worst = kExitOk;
    while (printed < jobs.size()) {
        while (running < static_cast<size_t>(parallel) && next < jobs.size()) {
            start(children[next], jobs[next], renderOne);
            rememberChild(children[next].pid, true);
            ++next;
            ++running;
        }
        int status = 0;
        // -1 waits for whichever child ends first.
        const pid_t pid = waitForChild(-1, status);
        if (pid < 0) {
            throw runtimeError(std::string("lost track of the renders: ") + std::strerror(errno));
        }
        for (Child& child : children) {
            if (child.pid != pid || child.finished) continue;
            child.finished = true;
            rememberChild(pid, false);
            --running;
            // A normal exit keeps its status. A death by signal counts as kExitFailure and records
            // the signal for the stderr line below.
            if (WIFEXITED(status)) {
                child.code = WEXITSTATUS(status);
            } else {
                child.code = kExitFailure;
                child.problem = WIFSIGNALED(status)
                                    ? "the render died of " + describeSignal(WTERMSIG(status))
                                    : "the render ended abnormally";
            }
        }
        // Reports in the order of the inputs, each once it and those before it are done.
        while (printed < jobs.size() && children[printed].finished) {
            Child& child = children[printed];
            const BatchJob& job = jobs[printed];
            // contents closes both files. This happens once per job, since printed only moves
            // forward.
            const std::string out = contents(child.out);
            const std::string err = contents(child.err);
            if (json) {
                // In JSON mode only successful children's stdout becomes a report. A failure shows
                // only through its stderr and the summary.
                if (child.code == kExitOk) reports.push_back(out);
            } else if (!quiet) {
                // Prints "input: output", then the child's stdout, with a blank line between jobs
                // but none after the last.
                std::printf("%s: %s\n%s%s", job.input.c_str(), job.output.c_str(), out.c_str(),
                            printed + 1 < jobs.size() ? "\n" : "");
            }
            // Flushing stdout before writing the child's stderr keeps each report ahead of its
            // messages on a shared terminal.
            std::fflush(stdout);
            std::fputs(err.c_str(), stderr);
            if (!child.problem.empty()) {
                std::fprintf(stderr, "orvane render: '%s': %s\n", job.input.c_str(),
                             child.problem.c_str());
            }
            if (child.code != kExitOk) failed.push_back(job.input);
            worst = std::max(worst, child.code);
            ++printed;
        }
    }
    if (json) {
        JsonWriter array;
        array.beginArray();
        for (const std::string& report : reports) array.document(nullptr, report);
        std::fputs(array.endArray().text().c_str(), stdout);
    }
    std::fflush(stdout);
    if (failed.empty()) {
        // Reached only when nothing failed, so both counts are jobs.size().
        if (!quiet && !json) std::printf("\nRendered %zu of %zu files\n", jobs.size(), jobs.size());
        return kExitOk;
    }
    std::string names;
    for (const std::string& name : failed) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "orvane render: %zu of %zu files failed (%s); the others were rendered\n",
                 failed.size(), jobs.size(), names.c_str());
    // The highest status wins: children exiting 0, 1 and 2 make the batch answer 2.
    return worst;
}

}  // namespace orvane
