/*
 * Both ends of the report line protocol: the child side formats each event as a kind word, a space
 * and one line of text and writes it straight to the report descriptor, and the parent side,
 * takeLines, parses whatever chunk arrived into a Report. The child keeps three pieces of shared
 * state: the descriptor, the time of the last line (which throttles progress lines), and per-step
 * block bookkeeping (which limits block lines). The host-fault line is preformatted so that a
 * signal handler can send it with a single write.
 */
#include "host/check/report.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace orvane::check {

namespace {

// -1 until setReportChannel is called; every sender writes nothing then.
int gReportFd = -1;
std::chrono::steady_clock::time_point gLastLine;
// Ends in a space and a newline so that takeLines, which skips lines without a space, accepts it;
// the write below leaves out the terminating zero.
constexpr char kHostFaultLine[] = "host-fault \n";

struct KindWord {
    LineKind kind;
    const char* word;
};
constexpr KindWord kKindWords[] = {
    {LineKind::kStep, "step"},         {LineKind::kProgress, "progress"},
    {LineKind::kWarning, "warning"},   {LineKind::kHostFault, "host-fault"},
    {LineKind::kBlock, "block"},       {LineKind::kValue, "value"},
    {LineKind::kPosition, "position"}, {LineKind::kPass, "pass"},
    {LineKind::kFail, "fail"},         {LineKind::kSkip, "skip"},
};

// Every LineKind has an entry in kKindWords, so the fallback word is not reached for any of the
// ten kinds.
const char* wordOf(LineKind kind) {
    for (const KindWord& entry : kKindWords) {
        if (entry.kind == kind) return entry.word;
    }
    return "warning";
}

}  // namespace

void setReportChannel(int fd) { gReportFd = fd; }

namespace {
// Cleared by each step line; gLargestBlockSent is never cleared, so it is the largest block of the
// whole run.
bool gBlockSentForStep = false;
int32_t gLargestBlockSent = 0;
}  // namespace

void sendLine(LineKind kind, const std::string& text) {
    if (gReportFd < 0) return;
    std::string line = std::string(wordOf(kind)) + " " + text;
    // One event must stay one line, or the parent would split it into lines of the wrong kinds.
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    line += '\n';
    if (kind == LineKind::kStep) gBlockSentForStep = false;
    // Set before writing, so sendProgress is throttled even if the write then fails.
    gLastLine = std::chrono::steady_clock::now();
    // Loops over partial writes and gives up on the first error or zero-length write, dropping the
    // rest of the line.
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

void sendProgress() {
    if (std::chrono::steady_clock::now() - gLastLine >= std::chrono::milliseconds(200))
        sendLine(LineKind::kProgress, "");
}

void sendHostFault() {
    if (gReportFd >= 0) (void)!write(gReportFd, kHostFaultLine, sizeof kHostFaultLine - 1);
}

void sendBlock(int32_t frames) {
    // Example: a step, then blocks of 512, 512 and 1024 frames: the first 512 is sent, the second
    // is not, and 1024 is sent as the largest yet.
    if (gBlockSentForStep && frames <= gLargestBlockSent) return;
    gBlockSentForStep = true;
    gLargestBlockSent = std::max(gLargestBlockSent, frames);
    sendLine(LineKind::kBlock, std::to_string(frames));
}

void sendValue(long value) { sendLine(LineKind::kValue, std::to_string(value)); }
void sendPosition(long position) { sendLine(LineKind::kPosition, std::to_string(position)); }

// Complete lines are consumed and any incomplete tail is kept in `partial` for the next chunk; a
// line without a space is dropped uncounted, and one with an unknown word is counted but changes
// nothing else.
void takeLines(Report& report, const std::string& data) {
    report.partial += data;
    size_t start = 0;
    for (;;) {
        const size_t end = report.partial.find('\n', start);
        if (end == std::string::npos) break;
        const std::string line = report.partial.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string word = line.substr(0, space);
        const std::string text = line.substr(space + 1);
        ++report.lines;
        for (const KindWord& entry : kKindWords) {
            if (word != entry.word) continue;
            switch (entry.kind) {
                case LineKind::kStep:
                    report.lastStep = text;
                    // Drops the oldest step once kTrail are held.
                    if (report.trail.size() == kTrail) report.trail.erase(report.trail.begin());
                    report.trail.push_back(text);
                    break;
                case LineKind::kProgress: break;
                case LineKind::kWarning: report.warnings.push_back(text); break;
                case LineKind::kHostFault: report.hostFault = true; break;
                case LineKind::kBlock:
                    report.largestBlock = std::max(report.largestBlock,
                                                   static_cast<int32_t>(std::atol(text.c_str())));
                    // Remembers the step under which processing last happened, for the crash
                    // message.
                    report.lastProcessingStep = report.lastStep;
                    break;
                case LineKind::kValue: report.values.push_back(std::atol(text.c_str())); break;
                case LineKind::kPosition: report.position = std::atol(text.c_str()); break;
                case LineKind::kPass:
                case LineKind::kFail:
                case LineKind::kSkip:
                    // A later verdict line overwrites an earlier one.
                    report.haveVerdict = true;
                    report.verdict = entry.kind == LineKind::kPass   ? Verdict::kPass
                                     : entry.kind == LineKind::kSkip ? Verdict::kSkip
                                                                     : Verdict::kFail;
                    report.detail = text;
                    break;
            }
        }
    }
    // Only the consumed lines are erased; an incomplete line waits for the rest.
    report.partial.erase(0, start);
}

}  // namespace orvane::check
