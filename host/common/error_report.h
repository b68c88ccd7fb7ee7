// The tool's last word on a failure: an exception that reaches a command's
// top is told on one line of stderr and becomes its exit status.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

#include "host/common/host_error.h"

namespace orvane {

// Answers what `body` answers; when it throws, prints "PREFIX: MESSAGE" on
// stderr (after what stdout holds) and answers the HostError's exit status,
// or kExitFailure for any other exception.
template <typename Body>
int reportingErrors(const std::string& prefix, Body&& body) {
    try {
        return body();
    } catch (const HostError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", prefix.c_str(), error.what());
        return error.code();
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", prefix.c_str(), error.what());
        return kExitFailure;
    }
}

}  // namespace orvane
