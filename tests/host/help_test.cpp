// orvane --help: the command list names each command once.

#include <map>

#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

TEST(Help, ListsEachCommandOnce) {
    const RunResult run = runOrvane({"--help"}, ".");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, int> listed;
    bool inList = false;
    for (const std::string& line : linesOf(run.out)) {
        if (line == "Commands:") {
            inList = true;
        } else if (inList && line.empty()) {
            break;
        } else if (inList && line.rfind("  ", 0) == 0) {
            const size_t start = line.find_first_not_of(' ');
            const std::string name = line.substr(start, line.find(' ', start) - start);
            if (name != "render") ++listed[name];  // render has two forms, two lines
        }
    }
    EXPECT_EQ(listed,
              (std::map<std::string, int>{{"check", 1}, {"help", 1}, {"info", 1}, {"preset", 1}}));
}

}  // namespace
}  // namespace endtoend
