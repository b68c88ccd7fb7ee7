// The conformance checks of `orvane check`. Each runs in a child process of
// its own (check_runner.h) with the plug-in loaded afresh, and answers its
// PASS detail or throws Failure or Skip (check_support.h).
#pragma once

#include <string>
#include <vector>

namespace orvane::check {

struct Check {
    const char* name;     // short, for the report: "open-close"
    const char* summary;  // what it does, for --help and --list
    bool strict;          // only with --strict: what hostile hosts do
    std::string (*run)(const std::string& pluginPath);
};

// In the order they run: loading and the record first, then what
// well-behaved hosts do, then (strict) what hostile hosts do.
const std::vector<Check>& allChecks();

// The individual checks, by file.
// check_lifecycle.cpp
std::string checkLoad(const std::string& path);
std::string checkRecord(const std::string& path);
std::string checkOpenClose(const std::string& path);
std::string checkReload(const std::string& path);
std::string checkHostSequence(const std::string& path);
std::string checkInstances(const std::string& path);
// check_parameters.cpp
std::string checkTexts(const std::string& path);
std::string checkRoundTrip(const std::string& path);
// check_processing.cpp
std::string checkBlockSizes(const std::string& path);
std::string checkInPlace(const std::string& path);
std::string checkProcessAgreesWithReplacing(const std::string& path);
std::string checkSilence(const std::string& path);
std::string checkFiniteOutput(const std::string& path);
// check_hostile.cpp
std::string checkOpcodes(const std::string& path);
std::string checkExtremeParameters(const std::string& path);
std::string checkNonFiniteInput(const std::string& path);
std::string checkParameterThread(const std::string& path);

}  // namespace orvane::check
