// orvane check [--plugin PATH] [--strict]: the conformance battery.

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/arguments.h"
#include "host/check/battery.h"
#include "host/check/runner.h"
#include "host/check/support.h"
#include "host/commands.h"
#include "host/host_error.h"
#include "host/plugin.h"
#include "host/text.h"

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
    "  --list             list the checks and exit\n"
    "  --verbose          let the plug-in print to stdout and stderr\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 every check passed or was skipped, 1 a check failed or the\n"
    "plug-in file is missing, 2 the command line is wrong.\n";

namespace {

// The default stall limit in seconds, used when --hung-after is not given.
constexpr double kDefaultStall = 30.0;

// Any verdict other than pass or fail prints as SKIP.
const char* verdictWord(check::Verdict verdict) {
    switch (verdict) {
        case check::Verdict::kPass: return "PASS";
        case check::Verdict::kFail: return "FAIL";
        default: return "SKIP";
    }
}

// Splits on commas and drops empty pieces: "a,,b," gives {"a", "b"} and "" gives an empty list.
// The end is clamped to the text's size, so the last piece is taken without a trailing comma.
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

}  // namespace

// Returns early for --help and --list, before any plug-in path is checked. Otherwise it runs each
// selected check in its own process and prints one line per check plus the summary.
int runCheck(const Words& words) {
    const Arguments arguments = scanArguments(words, {"--plugin", "--timeout", "--hung-after", "--only"},
                                              {"--strict", "--list", "--verbose"});
    if (arguments.has("--help")) {
        std::fputs(kCheckHelp, stdout);
        return kExitOk;
    }
    const auto& checks = check::allChecks();
    size_t nameWidth = 0;
    // The widest check name, so that --list and the result lines align their columns.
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
    // Both options take 0 < seconds <= 3600. The conditional picks which field is assigned, e.g.
    // "--timeout 90" sets totalSeconds to 90.
    for (const char* option : {"--timeout", "--hung-after"}) {
        if (!arguments.given(option)) continue;
        const double seconds = parseNumber(arguments.last(option), option);
        if (seconds <= 0.0 || seconds > 3600.0) {
            throw usageError(std::string(option) + ": '" + arguments.last(option) +
                             "' must be more than 0 and at most 3600 seconds");
        }
        (std::string(option) == "--timeout" ? limits.totalSeconds : limits.stallSeconds) = seconds;
    }
    // The span counted as slow follows the chosen stall span, not the default.
    if (arguments.given("--hung-after")) limits.slowSeconds = limits.stallSeconds;
    const bool strict = arguments.has("--strict");
    check::runOptions().strict = strict;
    // An empty list means no restriction; every name must match a table entry, or the whole
    // command is rejected before anything runs.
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

    std::printf("Checking %s (%s)\n", path.c_str(),
                strict ? "well-behaved and hostile host checks"
                       : "well-behaved host checks; --strict adds hostile ones");
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    int errors = 0;  // orvane's own faults: no verdict on the plug-in
    // Cleared when "load" does not pass. From then on every remaining selected check is reported
    // as a skip without starting a process. If "load" is not selected, this stays true.
    bool loaded = true;
    for (const check::Check& c : checks) {
        if (c.strict && !strict) continue;
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
        check::Outcome outcome;
        if (!loaded) {
            outcome.verdict = check::Verdict::kSkip;
            outcome.detail = "the plug-in did not load";
        } else {
            outcome = check::runIsolated([&] { return c.run(path); }, limits);
            if (std::string(c.name) == "load" && outcome.verdict != check::Verdict::kPass)
                loaded = false;
        }
        // A host fault prints ERROR whatever verdict the outcome carries, and it is counted apart
        // from pass, fail and skip.
        std::printf("%s  %-*s  %s\n", outcome.hostFault ? "ERROR" : verdictWord(outcome.verdict),
                    static_cast<int>(nameWidth), c.name, outcome.detail.c_str());
        for (const std::string& warning : outcome.warnings) {
            std::printf("      warning: %s\n", warning.c_str());
        }
        std::fflush(stdout);
        // Checked after the line is printed and flushed, so the interrupted check's result still
        // appears before orvane ends.
        if (const int signalNumber = check::interruption(); signalNumber != 0) {
            // The check's child has had the signal too and is gone: end as
            // the signal would have ended orvane.
            signal(signalNumber, SIG_DFL);
            raise(signalNumber);
        }
        if (outcome.hostFault) {
            ++errors;
            continue;
        }
        switch (outcome.verdict) {
            case check::Verdict::kPass: ++passed; break;
            case check::Verdict::kFail: ++failed; break;
            case check::Verdict::kSkip: ++skipped; break;
        }
    }
    // Skips and errors are named only when there are any. Example: 12 passed, 1 failed, 3 skipped
    // prints "12 passed, 1 failed, 3 skipped".
    std::string summary = format("%d passed, %d failed", passed, failed);
    if (skipped > 0) summary += format(", %d skipped", skipped);
    if (errors > 0) summary += format(", %d not judged (orvane itself crashed)", errors);
    std::printf("%s\n", summary.c_str());
    // Skips alone never make the exit status a failure; a failed check or an orvane crash does.
    return failed > 0 || errors > 0 ? kExitFailure : kExitOk;
}

}  // namespace orvane
