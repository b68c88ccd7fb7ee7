// What `orvane check` prints: one line per check with its warnings under it
// and a summary line, or with --json one object per check.
#pragma once

#include <cstdint>
#include <string>

#include "host/check/runner.h"
#include "host/io/json_writer.h"

namespace orvane::check {

class Printer {
   public:
    // `nameWidth`: the width of the check-name column of the text report.
    Printer(bool json, int nameWidth) : json_(json), nameWidth_(nameWidth) {}

    // The heading: "Checking" (or `doing`) the plug-in (what runs).
    void begin(const std::string& doing, const std::string& path, const std::string& what,
               bool strict);
    // A line before a round's checks, text only.
    void note(const std::string& line);
    void check(const std::string& name, const Outcome& outcome, uint32_t seed);
    // The summary; answers whether the run failed: a FAIL or an ERROR, no
    // check at all, or, with `wholeBattery`, more checks skipped than passed
    // (a battery most of which did not run is no pass).
    bool end(bool wholeBattery = false);

   private:
    bool json_;
    // The report's envelope, written as far as printed so far.
    JsonWriter envelope_{JsonWriter::Layout::kOneLine};
    size_t printed_ = 0;
    int nameWidth_;
    bool first_ = true;
    int passed_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    int errors_ = 0;  // orvane's own faults: no verdict on the plug-in
};

}  // namespace orvane::check
