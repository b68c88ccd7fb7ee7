// The report pipe between a check's child process and the battery: the child
// writes one line per event as it happens (so they survive a crash), the
// parent reads them all once the child is done. Both ends live here.
//
// A line is a kind word, a space and a text without newlines:
//   step <what the check is doing now>
//   progress            (still working on the step; sent a few times a second at most)
//   warning <something noteworthy that is not a failure>
//   host-fault          (orvane's own code, not the plug-in's, took a fatal signal)
//   block <frames>      (a processing call of that many frames under the current step)
//   value <integer>     (a number for the parent: the plug-in's shape, for one)
//   position <integer>  (where in a sequence of calls the check is: the call's number)
//   pass|fail|skip <the verdict's detail>   (the last line a check writes)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::check {

enum class Verdict { kPass, kFail, kSkip };

enum class LineKind {
    kStep,
    kProgress,
    kWarning,
    kHostFault,
    kBlock,
    kValue,
    kPosition,
    kPass,
    kFail,
    kSkip
};

// Child side. Where lines go; without a channel nothing is written.
void setReportChannel(int fd);
// One line of `kind` with `text` (its newlines turned into spaces).
void sendLine(LineKind kind, const std::string& text);
// The verdict line.
void sendVerdict(Verdict verdict, const std::string& detail);
// A progress line, unless a line went out less than a fifth of a second ago.
void sendProgress();
// The host-fault line, from a signal handler: one write, nothing else.
void sendHostFault();
// A processing call of `frames` frames is about to be made: sent when it is
// the first under the current step or the largest yet, so that a crash can be
// told where the plug-in last processed and its largest block.
void sendBlock(int32_t frames);
// A number for the parent (Report::values), and the position in a sequence.
void sendValue(long value);
void sendPosition(long position);

// Parent side: what the lines received so far say.
constexpr size_t kTrail = 16;

struct Report {
    size_t lines = 0;                // complete lines of any kind
    std::string lastStep;            // "" when the check announced none
    std::vector<std::string> trail;  // the last kTrail steps, oldest first
    bool hostFault = false;
    std::vector<std::string> warnings;  // in the order sent
    int32_t largestBlock = 0;           // frames of the largest processing call, 0 for none
    std::string lastProcessingStep;     // the step of the last processing call, or ""
    std::vector<long> values;           // sent with sendValue, in order
    long position = 0;                  // the last position sent, 0 for none
    bool haveVerdict = false;
    Verdict verdict = Verdict::kFail;
    std::string detail;
    std::string partial;  // a line not yet complete
};
// Adds what arrived next on the pipe to `report`.
void takeLines(Report& report, const std::string& data);

}  // namespace orvane::check
