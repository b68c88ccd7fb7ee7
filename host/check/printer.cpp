/*
 * Writes the check report to standard output, either as text lines or as one JSON document
 * streamed in pieces. begin opens the report, check prints each check as it finishes and counts it
 * by verdict, and end closes the report and decides whether the run failed, so calls go begin,
 * then check, then end. In JSON mode, envelope_ holds the document's outer part, and printed_
 * records how much of its text has already been printed.
 */
#include "host/check/printer.h"

#include <cstdio>

#include "host/check/json.h"
#include "host/common/text.h"
#include "host/io/json_writer.h"

namespace orvane::check {

namespace {

const char* verdictWord(const Outcome& outcome) {
    if (outcome.hostFault) return "ERROR";
    switch (outcome.verdict) {
        case Verdict::kPass: return "PASS";
        case Verdict::kFail: return "FAIL";
        default: return "SKIP";
    }
}

// `text` with control characters written as \xNN: a plug-in's texts reach
// the report, and an escape sequence in them would retitle the terminal or
// clear its screen.
std::string printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            shown += format("\\x%02x", byte);
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

void Printer::begin(const std::string& doing, const std::string& path, const std::string& what,
                    bool strict) {
    if (json_) {
        envelope_.beginObject()
            .string("plugin", path)
            .boolean("strict", strict)
            .beginArray("checks");
        // The opening part is printed at once, before any check runs, and printed_ marks its
        // length so that end prints only the closing part.
        std::fputs(envelope_.text().c_str(), stdout);
        printed_ = envelope_.text().size();
    } else {
        std::printf("%s %s (%s)\n", doing.c_str(), printable(path).c_str(), what.c_str());
    }
    std::fflush(stdout);
}

void Printer::note(const std::string& line) {
    if (!json_) std::printf("%s\n", line.c_str());
}

void Printer::check(const std::string& name, const Outcome& outcome, uint32_t seed) {
    if (json_) {
        // Check objects are printed directly rather than through envelope_, separated by a comma
        // and a newline, with no comma before the first.
        std::printf("%s\n  %s", first_ ? "" : ",", jsonCheck(name, outcome, seed).c_str());
        first_ = false;
    } else {
        std::printf("%s  %-*s  %s\n", verdictWord(outcome), nameWidth_, name.c_str(),
                    printable(outcome.detail).c_str());
        for (const std::string& warning : outcome.warnings)
            std::printf("      warning: %s\n", printable(warning).c_str());
        for (const std::string& note : outcome.notes)
            std::printf("      %s\n", printable(note).c_str());
    }
    std::fflush(stdout);
    // A host fault counts as an error whatever the verdict says, matching the ERROR word shown for
    // it.
    if (outcome.hostFault) {
        ++errors_;
        return;
    }
    switch (outcome.verdict) {
        case Verdict::kPass: ++passed_; break;
        case Verdict::kFail: ++failed_; break;
        case Verdict::kSkip: ++skipped_; break;
    }
}

bool Printer::end(bool wholeBattery) {
    const bool none = passed_ + failed_ + skipped_ + errors_ == 0;
    // Example: a whole battery with 3 passed, 5 skipped and nothing failed counts as mostSkipped,
    // so end returns true and says this is no pass.
    const bool mostSkipped = wholeBattery && failed_ == 0 && errors_ == 0 && skipped_ > passed_;
    if (json_) {
        envelope_.endArray()
            .integer("passed", passed_)
            .integer("failed", failed_)
            .integer("skipped", skipped_)
            .integer("errors", errors_)
            .endObject();
        std::printf("\n%s", envelope_.text().substr(printed_).c_str());
    } else {
        std::string summary = format("%d passed, %d failed", passed_, failed_);
        if (skipped_ > 0) summary += format(", %d skipped", skipped_);
        if (errors_ > 0) summary += format(", %d not judged (orvane itself crashed)", errors_);
        if (none) summary = "no check ran: no verdict";
        if (mostSkipped) summary += ": most checks did not run, so this is no pass";
        std::printf("%s\n", summary.c_str());
    }
    std::fflush(stdout);
    // A true result means the run is to be treated as failed: a failure, an error, no checks at
    // all, or mostly skipped.
    return failed_ > 0 || errors_ > 0 || none || mostSkipped;
}

}  // namespace orvane::check
