// The report pipe between a check's child process and the battery: the child
// writes one line per event as it happens (so they survive a crash), the
// parent reads them all once the child is done. Both ends live here.
//
// A line is a kind word, a space and a text without newlines:
//   step <what the check is doing now>
//   warning <something noteworthy that is not a failure>
//   pass|fail|skip <the verdict's detail>   (the last line a check writes)
#pragma once

#include <string>
#include <vector>

namespace orvane::check {

enum class Verdict { kPass, kFail, kSkip };

enum class LineKind { kStep, kWarning, kPass, kFail, kSkip };

// Child side. Where lines go; without a channel nothing is written.
void setReportChannel(int fd);
// One line of `kind` with `text` (its newlines turned into spaces).
void sendLine(LineKind kind, const std::string& text);
// The verdict line.
void sendVerdict(Verdict verdict, const std::string& detail);

// Parent side: what the lines received so far say.
struct Report {
    std::string lastStep;               // "" when the check announced none
    std::vector<std::string> warnings;  // in the order sent
    bool haveVerdict = false;
    Verdict verdict = Verdict::kFail;
    std::string detail;
};
Report readReport(const std::string& received);

}  // namespace orvane::check
