// Rendering several files with the same settings: each in a process of its
// own (a fresh plug-in instance, and a plug-in that crashes on one file
// takes only that file with it), up to N at once, going on after a file
// that fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvane {

struct BatchJob {
    std::string input;
    std::string output;
};

// The output of each input under `-o TARGET`: TARGET is a folder, which gets
// each input's file name, or a pattern in which {name} stands for the input's
// name without its extension and {ext} for the extension. Throws a usage
// HostError when the folder does not exist, the pattern names no {name}, or
// two inputs would be written to one output.
std::vector<BatchJob> planBatch(const std::vector<std::string>& inputs, const std::string& target);

// Runs `renderOne` for every job in a child process, at most `parallel` at a
// time. Each child's stdout and stderr are kept and printed whole, in the
// order of the jobs, as the jobs finish. With `json`, the children's
// reports (one JSON object each) are printed as one array. Ends with a
// summary line (stdout when every file was rendered, else stderr naming the
// failed ones) and answers the highest exit status of the children.
int runBatch(const std::vector<BatchJob>& jobs, int parallel, bool json, bool quiet,
             const std::function<int(const BatchJob&)>& renderOne);

}  // namespace orvane
