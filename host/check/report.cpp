#include "host/check/report.h"

#include <unistd.h>

#include <algorithm>

namespace orvane::check {

namespace {

int gReportFd = -1;

struct KindWord {
    LineKind kind;
    const char* word;
};
constexpr KindWord kKindWords[] = {
    {LineKind::kStep, "step"}, {LineKind::kWarning, "warning"}, {LineKind::kPass, "pass"},
    {LineKind::kFail, "fail"}, {LineKind::kSkip, "skip"},
};

const char* wordOf(LineKind kind) {
    for (const KindWord& entry : kKindWords) {
        if (entry.kind == kind) return entry.word;
    }
    return "warning";
}

}  // namespace

void setReportChannel(int fd) { gReportFd = fd; }

void sendLine(LineKind kind, const std::string& text) {
    if (gReportFd < 0) return;
    std::string line = std::string(wordOf(kind)) + " " + text;
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    line += '\n';
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(gReportFd, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void sendVerdict(Verdict verdict, const std::string& detail) {
    sendLine(verdict == Verdict::kPass   ? LineKind::kPass
             : verdict == Verdict::kSkip ? LineKind::kSkip
                                         : LineKind::kFail,
             detail);
}

Report readReport(const std::string& received) {
    Report report;
    size_t start = 0;
    while (start < received.size()) {
        const size_t end = std::min(received.find('\n', start), received.size());
        const std::string line = received.substr(start, end - start);
        start = end + 1;
        if (end == received.size()) break;  // a line cut short by the child's death
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string word = line.substr(0, space);
        const std::string text = line.substr(space + 1);
        for (const KindWord& entry : kKindWords) {
            if (word != entry.word) continue;
            switch (entry.kind) {
                case LineKind::kStep: report.lastStep = text; break;
                case LineKind::kWarning: report.warnings.push_back(text); break;
                case LineKind::kPass:
                case LineKind::kFail:
                case LineKind::kSkip:
                    report.haveVerdict = true;
                    report.verdict = entry.kind == LineKind::kPass   ? Verdict::kPass
                                     : entry.kind == LineKind::kSkip ? Verdict::kSkip
                                                                     : Verdict::kFail;
                    report.detail = text;
                    break;
            }
        }
    }
    return report;
}

}  // namespace orvane::check
