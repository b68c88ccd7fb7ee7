// The check report as JSON for CI systems: one object per check, one line
// each, written by the tool's JSON writer.
#pragma once

#include <cstdint>
#include <string>

#include "host/check/runner.h"

namespace orvane::check {

// {"name": ..., "verdict": "pass"|"fail"|"skip"|"error", "seconds": ...,
//  "detail": ..., "warnings": [...], "seed": ..., "steps": [...]} on one line,
// with the steps (the last ones before the end) only when the check failed.
std::string jsonCheck(const std::string& name, const Outcome& outcome, uint32_t seed);

}  // namespace orvane::check
