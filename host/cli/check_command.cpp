// orvane check [--plugin PATH] [--strict]: the conformance battery.

#include <signal.h>

#include <algorithm>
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
    "                     installed with orvane)\n"
    "  --strict           add the hostile checks: every opcode from -1 to 80,\n"
    "                     absurd parameter values, NaN and infinite input,\n"
    "                     parameters written from a second thread\n"
    "  --only NAME,...    run only these checks (see --list)\n"
    "  --hung-after SECONDS\n"
    "                     a check that shows no progress for this long is hung\n"
    "                     (default 30); one that takes longer in all is slow (a\n"
    "                     warning), since its time grows with its work\n"
    "  --timeout SECONDS  a hard time limit of each check instead (a FAIL)\n"
    "  --seed N           the seed of everything random in the checks (default 1;\n"
    "                     the report names it, so a run can be repeated)\n"
    "  --repeat N         run the battery N times, with seeds N, N+1, ...\n"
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
    "Exit status: 0 every check passed or was skipped, 1 a check failed or the\n"
    "plug-in file is missing, 2 the command line is wrong.\n";

namespace {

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
    if (signalNumber == 0) return;
    std::fflush(stdout);
    reraise(signalNumber);
}

// Random sessions instead of the battery: one line (or JSON object) for
// them all, and the shortest failing sequence under a failure.
int runFuzz(const std::string& path, uint32_t seed, double seconds, const check::Limits& limits,
            bool json) {
    const check::FuzzResult result = check::fuzz(path, seed, seconds, limits);
    endIfInterrupted();
    check::Outcome outcome;
    std::vector<std::string> sequence;
    if (result.failures.empty()) {
        outcome.verdict = check::Verdict::kPass;
        outcome.detail = format("%d sessions (seeds %u to %u), no failure", result.sessions,
                                result.firstSeed, result.firstSeed + result.sessions - 1);
    } else {
        const check::FuzzFailure& failure = result.failures.front();
        outcome = failure.outcome;
        if (failure.seed != 0 || !failure.shortest.empty()) {
            outcome.detail =
                format("session %d, seed %u (--fuzz 1 --seed %u repeats it): ", result.sessions,
                       failure.seed, failure.seed) +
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
    check::Printer printer(json, 4);
    printer.begin("Fuzzing", path,
                  format("random host sessions for %g s from seed %u", seconds, seed),
                  check::runOptions().strict);
    printer.check("fuzz", outcome, seed);
    return printer.end() ? kExitFailure : kExitOk;
}

}  // namespace

int runCheck(const Words& words) {
    const Arguments arguments = scanArguments(
        words, {"--plugin", "--timeout", "--hung-after", "--only", "--seed", "--repeat", "--fuzz"},
        {"--strict", "--list", "--verbose", "--json"});
    if (arguments.has("--help")) {
        std::fputs(kCheckHelp, stdout);
        return kExitOk;
    }
    const auto& checks = check::allChecks();
    size_t nameWidth = 0;
    for (const auto& c : checks) nameWidth = std::max(nameWidth, std::strlen(c.name));
    if (arguments.has("--list")) {
        for (const auto& c : checks) {
            std::printf("%-*s  %s%s\n", static_cast<int>(nameWidth), c.name,
                        c.strict ? "(strict) " : "", c.summary);
        }
        return kExitOk;
    }
    if (!arguments.positionals.empty()) {
        throw usageError("unexpected argument '" + arguments.positionals[0] +
                         "' (the plug-in is given with --plugin PATH)");
    }
    check::Limits limits;
    limits.quiet = !arguments.has("--verbose");
    for (const char* option : {"--timeout", "--hung-after"}) {
        if (!arguments.given(option)) continue;
        const double seconds = parseNumber(arguments.last(option), option);
        if (seconds <= 0.0 || seconds > 3600.0) {
            throw usageError(std::string(option) + ": '" + arguments.last(option) +
                             "' must be more than 0 and at most 3600 seconds");
        }
        (std::string(option) == "--timeout" ? limits.totalSeconds : limits.stallSeconds) = seconds;
    }
    if (arguments.given("--hung-after")) limits.slowSeconds = limits.stallSeconds;
    const bool strict = arguments.has("--strict");
    check::runOptions().strict = strict;
    const auto firstSeed = static_cast<uint32_t>(
        arguments.given("--seed") ? parseInteger(arguments.last("--seed"), 0, 4294967295L, "--seed")
                                  : 1);
    const long rounds = arguments.given("--repeat")
                            ? parseInteger(arguments.last("--repeat"), 1, 100000, "--repeat")
                            : 1;
    const bool json = arguments.has("--json");
    std::vector<std::string> only = splitList(arguments.last("--only"));
    for (const std::string& name : only) {
        const bool known = std::any_of(checks.begin(), checks.end(),
                                       [&](const check::Check& c) { return name == c.name; });
        if (!known)
            throw usageError("--only: unknown check '" + name + "' (see orvane check --list)");
    }

    const std::string path = pluginPathFrom(arguments.last("--plugin"));
    // Missing files are told plainly; anything else about loading is the
    // first check's business, in a process of its own.
    requirePluginFile(path);

    if (arguments.given("--fuzz")) {
        const double seconds = parseNumber(arguments.last("--fuzz"), "--fuzz");
        if (seconds <= 0.0 || seconds > 86400.0)
            throw usageError("--fuzz: '" + arguments.last("--fuzz") +
                             "' is not between 0 and 86400 seconds");
        return runFuzz(path, firstSeed, seconds, limits, json);
    }
    check::Printer printer(json, static_cast<int>(nameWidth));
    printer.begin("Checking", path,
                  strict ? "well-behaved and hostile host checks"
                         : "well-behaved host checks; --strict adds hostile ones",
                  strict);
    for (long round = 0; round < rounds; ++round) {
        const auto seed = static_cast<uint32_t>(firstSeed + static_cast<uint32_t>(round));
        check::runOptions().seed = seed;
        printer.note(rounds > 1 ? format("Round %ld of %ld, seed %u (--seed %u repeats it)",
                                         round + 1, rounds, seed, seed)
                                : format("Seed %u (--seed %u repeats this run)", seed, seed));
        bool loaded = true;
        for (const check::Check& c : checks) {
            if (c.strict && !strict) continue;
            if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end())
                continue;
            check::Outcome outcome;
            if (!loaded) {
                outcome.verdict = check::Verdict::kSkip;
                outcome.detail = "the plug-in did not load";
            } else {
                outcome = check::runIsolated([&] { return c.run(path); }, limits);
                if (std::string(c.name) == "load" && outcome.verdict != check::Verdict::kPass)
                    loaded = false;
            }
            endIfInterrupted();  // an interrupted check has no verdict to print
            printer.check(c.name, outcome, seed);
        }
    }
    const bool failed = printer.end();
    endIfInterrupted();
    return failed ? kExitFailure : kExitOk;
}

}  // namespace orvane
