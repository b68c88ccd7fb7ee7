// orvane check [--plugin PATH] [--strict]: the conformance battery.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/check/battery.h"
#include "host/check/fuzz.h"
#include "host/check/printer.h"
#include "host/check/runner.h"
#include "host/check/support.h"
#include "host/cli/arguments.h"
#include "host/cli/commands.h"
#include "host/common/host_error.h"
#include "host/common/signals.h"
#include "host/common/text.h"
#include "host/plugin/plugin.h"
#include "host/plugin/plugin_path.h"

namespace orvane {

// Printed by --help. Its options are the value and flag options that parseCheckOptions passes to
// scanArguments, and the two lists need to agree.
const char kCheckHelp[] =
    "Usage: orvane check [--plugin PATH] [--strict] [options]\n"
    "\n"
    "Runs a conformance battery on a VST 2 plug-in (Orvane unless --plugin says\n"
    "otherwise) through its binary interface. Each check runs in a process of its\n"
    "own, so a plug-in that crashes or hangs is reported as FAIL with the signal\n"
    "or the hang, and the battery goes on. One line per check (PASS, FAIL or SKIP\n"
    "with the reason; ERROR when orvane itself crashed), warnings under it, and a\n"
    "summary line.\n"
    "By default only what well-behaved hosts do; --strict adds what hostile hosts\n"
    "do.\n"
    "\n"
    "Options:\n"
    "  --plugin PATH      the VST 2 plug-in (default: the Orvane.so built or\n"
    "                     installed with orvane); up to 256 inputs and 256\n"
    "                     outputs are processed, more is refused (a FAIL)\n"
    "  --strict           add the hostile checks: every opcode from -1 to 80,\n"
    "                     absurd parameter values, NaN and infinite input,\n"
    "                     parameters written from a second thread\n"
    "  --only NAME,...    run only these checks (see --list), strict ones too\n"
    "  --hung-after SECONDS\n"
    "                     a check that shows no progress for this long is hung\n"
    "                     (default 30); one that takes longer in all is slow (a\n"
    "                     warning), since its time grows with its work\n"
    "  --timeout SECONDS  a hard time limit of each check instead (a FAIL)\n"
    "  --seed N           the seed of everything random in the checks (default 1;\n"
    "                     the report names it, so a run can be repeated)\n"
    "  --repeat N         run the battery N times, with the seeds --seed, --seed + 1,\n"
    "                     ...\n"
    "  --fuzz SECONDS     instead of the battery, random host sessions for this\n"
    "                     long (instances in any order, parameter values, block\n"
    "                     sizes, in place or not), each in a process of its own,\n"
    "                     from --seed on; a failure is reported with its seed and\n"
    "                     the shortest sequence of calls found that still fails\n"
    "  --json             the report as JSON: one object per check (name, verdict,\n"
    "                     seconds, detail, warnings, seed, the last steps of a\n"
    "                     failure); the exit status is the same\n"
    "  --list             list the checks and exit\n"
    "  --verbose          let the plug-in print to stdout and stderr\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 every check passed or was skipped, 1 a check failed, no check\n"
    "ran, most of the battery was skipped, or the plug-in file is missing or\n"
    "unreadable, 2 the command line is wrong.\n";

namespace {

// Empty pieces are dropped: "a,,b," gives {"a", "b"}, and "" gives no names, since the single pass
// finds its comma at 0.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// After SIGINT or SIGTERM (which the running check's child has had too, and
// is gone): orvane ends as the signal would have ended it.
void endIfInterrupted() {
    const int signalNumber = check::interruption();
    // 0 means no interruption was recorded.
    if (signalNumber == 0) return;
    // Flushing first keeps verdicts already printed from being lost when the signal ends the
    // process.
    std::fflush(stdout);
    reraise(signalNumber);
}

// The command line of `orvane check`, parsed and checked once.
struct CheckOptions {
    std::string plugin;             // the path of the plug-in under test
    bool strict = false;            // add the hostile checks, warnings fail
    bool json = false;              // the report as JSON
    bool list = false;              // list the checks and stop
    bool help = false;              // print the help and stop
    std::vector<std::string> only;  // run only these checks, when not empty
    uint32_t firstSeed = 1;         // the seed of the first round
    long rounds = 1;                // --repeat
    double fuzzSeconds = 0.0;       // above 0: fuzz for this long instead of the battery
    check::Limits limits;           // the time limits and --verbose
};

CheckOptions parseCheckOptions(const Words& words) {
    const Arguments arguments = scanArguments(
        words, {"--plugin", "--timeout", "--hung-after", "--only", "--seed", "--repeat", "--fuzz"},
        {"--strict", "--list", "--verbose", "--json"});
    CheckOptions options;
    options.help = arguments.has("--help");
    options.list = arguments.has("--list");
    // --help and --list return before any other option is checked, so "--list --seed x" still
    // lists.
    if (options.help || options.list) return options;
    if (!arguments.positionals.empty()) {
        throw usageError("unexpected argument '" + arguments.positionals[0] +
                         "' (the plug-in is given with --plugin PATH)");
    }
    // An empty path (an unset variable in a script) must not check the
    // default plug-in instead.
    if (arguments.given("--plugin") && arguments.last("--plugin").empty())
        throw usageError("--plugin: the path is empty");
    options.limits.quiet = !arguments.has("--verbose");
    // Both limits share the range (0, 3600] seconds. The conditional expression picks which field
    // receives the value.
    for (const char* option : {"--timeout", "--hung-after"}) {
        if (!arguments.given(option)) continue;
        const double seconds = parseNumber(arguments.last(option), option);
        if (seconds <= 0.0 || seconds > 3600.0) {
            throw usageError(std::string(option) + ": '" + arguments.last(option) +
                             "' must be more than 0 and at most 3600 seconds");
        }
        (std::string(option) == "--timeout" ? options.limits.totalSeconds
                                            : options.limits.stallSeconds) = seconds;
    }
    // --hung-after also moves the slow-check warning threshold to the same number of seconds.
    if (arguments.given("--hung-after")) options.limits.slowSeconds = options.limits.stallSeconds;
    options.strict = arguments.has("--strict");
    options.json = arguments.has("--json");
    if (arguments.given("--seed")) {
        options.firstSeed =
            static_cast<uint32_t>(parseInteger(arguments.last("--seed"), 0, 4294967295L, "--seed"));
    }
    if (arguments.given("--repeat"))
        options.rounds = parseInteger(arguments.last("--repeat"), 1, 100000, "--repeat");
    const auto& checks = check::allChecks();
    // Without --only, last answers "", which splits into no names, and that means every check.
    options.only = splitList(arguments.last("--only"));
    // "--only ," splits into nothing and is refused, rather than silently running the whole
    // battery.
    if (arguments.given("--only") && options.only.empty())
        throw usageError("--only: no check named (see orvane check --list)");
    // A misspelled name fails here as a usage error, before anything runs.
    for (const std::string& name : options.only) {
        const bool known = std::any_of(checks.begin(), checks.end(),
                                       [&](const check::Check& c) { return name == c.name; });
        if (!known)
            throw usageError("--only: unknown check '" + name + "' (see orvane check --list)");
    }
    if (arguments.given("--fuzz")) {
        options.fuzzSeconds = parseNumber(arguments.last("--fuzz"), "--fuzz");
        if (options.fuzzSeconds <= 0.0 || options.fuzzSeconds > 86400.0)
            throw usageError("--fuzz: '" + arguments.last("--fuzz") +
                             "' is not between 0 and 86400 seconds");
    }
    // pluginPathFrom receives "" when --plugin was not given. An empty value that was given was
    // already refused above.
    options.plugin = pluginPathFrom(arguments.last("--plugin"));
    return options;
}

// Missing and unreadable files are told plainly, before the battery;
// anything else about loading is the first check's business, in a process
// of its own.
void requireReadablePlugin(const std::string& path) {
    // Reading one byte catches a path that exists but cannot be read, such as a file without read
    // permission or a directory (read fails with EISDIR).
    requirePluginFile(path);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    if (fd < 0 || read(fd, &byte, 1) < 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        if (fd >= 0) close(fd);
        throw runtimeError("plug-in '" + path + "': cannot be read (" + std::strerror(error) + ")");
    }
    close(fd);
}

// Random sessions instead of the battery: one line (or JSON object) for
// them all, and the shortest failing sequence under a failure.
int runFuzz(const CheckOptions& options) {
    check::RunOptions run;  // the sessions draw from their own seeds
    run.strict = options.strict;
    check::setRunOptions(run);
    const check::FuzzResult result = check::fuzz(
        options.plugin, options.firstSeed, options.fuzzSeconds, options.strict, options.limits);
    endIfInterrupted();
    check::Outcome outcome;
    if (result.failures.empty()) {
        outcome.verdict = check::Verdict::kPass;
        outcome.detail = format("%d sessions (seeds %u to %u), no failure", result.sessions,
                                result.firstSeed, result.firstSeed + result.sessions - 1);
    } else {
        const check::FuzzFailure& failure = result.failures.front();
        outcome = failure.outcome;
        // A failure with seed 0 and no sequence belongs to no session, so its detail is left as it
        // was.
        if (failure.seed != 0 || !failure.shortest.empty()) {
            outcome.detail =
                format("session %d, seed %u (--fuzz 1 --seed %u%s repeats it): ", result.sessions,
                       failure.seed, failure.seed, options.strict ? " --strict" : "") +
                outcome.detail;
            std::string calls;
            for (const std::string& call : failure.shortest)
                calls += (calls.empty() ? "" : "; ") + call;
            outcome.notes.push_back(
                format("the shortest sequence found (%zu calls): ", failure.shortest.size()) +
                calls);
            outcome.trail = failure.shortest;
        }
    }
    // Width 4 fits the one name printed, "fuzz".
    check::Printer printer(options.json, 4);
    printer.begin("Fuzzing", options.plugin,
                  format("random host sessions for %g s from seed %u", options.fuzzSeconds,
                         options.firstSeed),
                  options.strict);
    printer.check("fuzz", outcome, options.firstSeed);
    // end answers true when anything failed.
    return printer.end() ? kExitFailure : kExitOk;
}

// Whether `c` runs: named by --only, or, without it, in the battery (the
// strict ones with --strict).
bool selected(const check::Check& c, const CheckOptions& options) {
    // --only overrides --strict: a strict check named there runs without it.
    if (!options.only.empty())
        return std::find(options.only.begin(), options.only.end(), c.name) != options.only.end();
    return !c.strict || options.strict;
}

// One check in a process of its own, narrowed down after a failure where it can be.
check::Outcome runOne(const check::Check& c, const CheckOptions& options) {
    check::Outcome outcome =
        check::runIsolated([&] { return c.run(options.plugin); }, options.limits);
    // Narrowing only follows a plug-in failure (not a host fault), and only when the check has a
    // narrow function and no interruption has arrived. Narrowing runs the plug-in again.
    if (outcome.verdict == check::Verdict::kFail && !outcome.hostFault && c.narrow != nullptr &&
        check::interruption() == 0) {
        const std::string note = c.narrow(options.plugin, options.limits);
        if (!note.empty()) outcome.notes.push_back(note);
    }
    return outcome;
}

int runBattery(const CheckOptions& options) {
    const auto& checks = check::allChecks();
    size_t nameWidth = 0;
    // The longest name sets the column width, so the verdicts line up.
    for (const auto& c : checks) nameWidth = std::max(nameWidth, std::strlen(c.name));
    check::Printer printer(options.json, static_cast<int>(nameWidth));
    printer.begin("Checking", options.plugin,
                  options.strict ? "well-behaved and hostile host checks"
                                 : "well-behaved host checks; --strict adds hostile ones",
                  options.strict);
    for (long round = 0; round < options.rounds; ++round) {
        // The addition is done in uint32_t and wraps: "--seed 4294967295 --repeat 2" runs seeds
        // 4294967295 and 0.
        const auto seed = static_cast<uint32_t>(options.firstSeed + static_cast<uint32_t>(round));
        check::RunOptions run;
        run.strict = options.strict;
        run.seed = seed;
        check::setRunOptions(run);
        printer.note(options.rounds > 1
                         ? format("Round %ld of %ld, seed %u (--seed %u repeats it)", round + 1,
                                  options.rounds, seed, seed)
                         : format("Seed %u (--seed %u repeats this run)", seed, seed));
        // Reset each round, so every round loads the plug-in anew through its gate checks.
        bool gatePassed = true;
        for (const check::Check& c : checks) {
            if (!selected(c, options)) continue;
            check::Outcome outcome;
            // Once a gate check has not passed, later selected checks in the round are reported as
            // SKIP without running.
            if (!gatePassed) {
                outcome.verdict = check::Verdict::kSkip;
                outcome.detail = "the plug-in did not load";
            } else {
                outcome = runOne(c, options);
                if (c.role == check::Role::kGate && outcome.verdict != check::Verdict::kPass)
                    gatePassed = false;
            }
            endIfInterrupted();  // an interrupted check has no verdict to print
            printer.check(c.name, outcome, seed);
        }
    }
    // The argument is true only when the full battery ran rather than an --only selection.
    const bool failed = printer.end(options.only.empty());
    // An interruption can arrive after the last verdict, which is why this is checked once more.
    endIfInterrupted();
    return failed ? kExitFailure : kExitOk;
}

void listChecks() {
    const auto& checks = check::allChecks();
    size_t nameWidth = 0;
    for (const auto& c : checks) nameWidth = std::max(nameWidth, std::strlen(c.name));
    for (const auto& c : checks) {
        // "%-*s" pads each name to nameWidth. Strict checks get "(strict) " before their summary.
        std::printf("%-*s  %s%s\n", static_cast<int>(nameWidth), c.name,
                    c.strict ? "(strict) " : "", c.summary);
    }
}

}  // namespace

int runCheck(const Words& words) {
    const CheckOptions options = parseCheckOptions(words);
    // Help and list come before the plug-in test, so both work without any plug-in present.
    if (options.help) {
        std::fputs(kCheckHelp, stdout);
        return kExitOk;
    }
    if (options.list) {
        listChecks();
        return kExitOk;
    }
    requireReadablePlugin(options.plugin);
    // A --fuzz time replaces the battery entirely.
    return options.fuzzSeconds > 0.0 ? runFuzz(options) : runBattery(options);
}

}  // namespace orvane
