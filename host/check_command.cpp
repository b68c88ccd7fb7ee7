// orvane check [--plugin PATH] [--strict]: the conformance battery.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/arguments.h"
#include "host/check_battery.h"
#include "host/check_runner.h"
#include "host/commands.h"
#include "host/host_error.h"
#include "host/text.h"

namespace orvane {

const char kCheckHelp[] =
    "Usage: orvane check [--plugin PATH] [--strict] [options]\n"
    "\n"
    "Runs a conformance battery on a VST 2 plug-in (Orvane unless --plugin says\n"
    "otherwise) through its binary interface. Each check runs in a process of its\n"
    "own with a time limit, so a plug-in that crashes or hangs is reported as FAIL\n"
    "with the signal or the timeout, and the battery goes on. One line per check\n"
    "(PASS, FAIL or SKIP with the reason), warnings under it, and a summary line.\n"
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
    "  --timeout SECONDS  time limit of each check (default 30)\n"
    "  --list             list the checks and exit\n"
    "  --verbose          let the plug-in print to stdout and stderr\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 every check passed or was skipped, 1 a check failed or the\n"
    "plug-in file is missing, 2 the command line is wrong.\n";

namespace {

constexpr double kDefaultTimeout = 30.0;

const char* verdictWord(check::Verdict verdict) {
    switch (verdict) {
        case check::Verdict::kPass: return "PASS";
        case check::Verdict::kFail: return "FAIL";
        default: return "SKIP";
    }
}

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

int runCheck(const Words& words) {
    const Arguments arguments = scanArguments(words, {"--plugin", "--timeout", "--only"},
                                              {"--strict", "--list", "--verbose"});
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
    const double timeout = arguments.given("--timeout")
                               ? parseNumber(arguments.last("--timeout"), "--timeout")
                               : kDefaultTimeout;
    if (timeout <= 0.0 || timeout > 3600.0) {
        throw usageError("--timeout: '" + arguments.last("--timeout") +
                         "' must be more than 0 and at most 3600 seconds");
    }
    const bool strict = arguments.has("--strict");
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
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        throw runtimeError("plug-in '" + path + "': " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) throw runtimeError("plug-in '" + path + "': not a file");

    std::printf("Checking %s (%s)\n", path.c_str(),
                strict ? "well-behaved and hostile host checks"
                       : "well-behaved host checks; --strict adds hostile ones");
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    bool loaded = true;
    for (const check::Check& c : checks) {
        if (c.strict && !strict) continue;
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
        check::Outcome outcome;
        if (!loaded) {
            outcome.verdict = check::Verdict::kSkip;
            outcome.detail = "the plug-in did not load";
        } else {
            outcome = check::runIsolated([&] { return c.run(path); }, timeout,
                                         !arguments.has("--verbose"));
            if (std::string(c.name) == "load" && outcome.verdict != check::Verdict::kPass)
                loaded = false;
        }
        std::printf("%s  %-*s  %s\n", verdictWord(outcome.verdict), static_cast<int>(nameWidth),
                    c.name, outcome.detail.c_str());
        for (const std::string& warning : outcome.warnings) {
            std::printf("      warning: %s\n", warning.c_str());
        }
        std::fflush(stdout);
        switch (outcome.verdict) {
            case check::Verdict::kPass: ++passed; break;
            case check::Verdict::kFail: ++failed; break;
            case check::Verdict::kSkip: ++skipped; break;
        }
    }
    if (skipped > 0) {
        std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    } else {
        std::printf("%d passed, %d failed\n", passed, failed);
    }
    return failed > 0 ? kExitFailure : kExitOk;
}

}  // namespace orvane
