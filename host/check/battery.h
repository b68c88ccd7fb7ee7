// The conformance checks of `orvane check`. Each runs in a child process of
// its own (runner.h) with the plug-in loaded afresh, and answers its PASS
// detail or throws Failure or Skip (support.h). Each file of checks owns the
// table of its checks; allChecks() puts the tables together.
#pragma once

#include <string>
#include <vector>

#include "host/check/runner.h"

namespace orvane::check {

// What a check's verdict means for the rest of the battery.
enum class Role {
    kOrdinary,
    kGate,  // without its pass nothing else can run: the rest are skipped
};

struct Check {
    const char* name;     // short, for the report: "open-close"
    const char* summary;  // what it does, for --help and --list
    bool strict;          // only with --strict (or --only): what hostile hosts do
    std::string (*run)(const std::string& pluginPath);
    Role role = Role::kOrdinary;
    // When set, called in the parent after a failure: more runs in
    // processes of their own that narrow the cause down, as a note.
    std::string (*narrow)(const std::string& pluginPath, const Limits& limits) = nullptr;
};

// In the order they run: loading and the record first, then what
// well-behaved hosts do, then (strict) what hostile hosts do.
const std::vector<Check>& allChecks();

// The tables, one per file, each in its own order.
std::vector<Check> lifecycleChecks();   // lifecycle.cpp: loading, the record, instances
std::vector<Check> parameterChecks();   // parameters.cpp: texts, set and get
std::vector<Check> stateChecks();       // state.cpp: saving and restoring, programs
std::vector<Check> processingChecks();  // processing.cpp: what well-behaved hosts do
std::vector<Check> orderChecks();       // orders.cpp: calls in the orders real hosts make them
std::vector<Check> numberChecks();      // numbers.cpp: subnormal output, the cost of silence
std::vector<Check> realtimeChecks();    // realtime.cpp: allocations in processReplacing
std::vector<Check> hostileChecks();     // hostile.cpp: what hostile hosts do (strict)

}  // namespace orvane::check
