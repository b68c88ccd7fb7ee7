// What the tool tells its user when something goes wrong, and the exit
// statuses that go with it.
#pragma once

#include <stdexcept>
#include <string>

namespace orvane {

// Exit statuses: 0 success, 1 a runtime failure (a file, the plug-in, or a
// failed check), 2 a usage error (the command line itself is wrong).
enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// One line for the user, naming the file or argument and the problem; main
// prints it after the command's name and exits with `code`.
class HostError : public std::runtime_error {
   public:
    HostError(ExitCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

   private:
    ExitCode code_;
};

inline HostError usageError(const std::string& message) { return HostError(kExitUsage, message); }
inline HostError runtimeError(const std::string& message) {
    return HostError(kExitFailure, message);
}

}  // namespace orvane
