// The reasons for a failed read or write (the system's and libsndfile's),
// told in the user's terms.
#pragma once

#include <string>

namespace orvane {

// errno as the user reads it: "the disk is full" rather than ENOSPC's text.
std::string systemProblem(int error);

// The errors that come from the system rather than from a file's contents.
bool isSystemError(int error);

// True when `folder` has no space left for the user.
bool folderIsFull(const std::string& folder);

// libsndfile's text when it says something, else nothing: some of its
// failures come with "No Error." or "Unspecified internal error.".
std::string libraryWords(const std::string& text);

}  // namespace orvane
