// The system's reasons for a failed read or write, told in the user's terms.
#pragma once

#include <string>

namespace orvane {

// errno as the user reads it: "the disk is full" rather than ENOSPC's text.
std::string systemProblem(int error);

// The errors that come from the system rather than from a file's contents.
bool isSystemError(int error);

// True when `folder` has no space left for the user.
bool folderIsFull(const std::string& folder);

}  // namespace orvane
