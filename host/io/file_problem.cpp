/*
 * Turns errno values and libsndfile messages into words for the user, tells system errors apart
 * from the rest, and asks statvfs whether a folder has any blocks left.
 */
#include "host/io/file_problem.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace orvane {

std::string systemProblem(int error) {
    switch (error) {
        case ENOSPC: return "the disk is full";
        case EDQUOT: return "the disk quota is used up";
        case EFBIG:
            return "the file reached the largest size allowed here (ulimit -f or the file system)";
        case EIO: return "the disk reported an input/output error";
        case EROFS: return "the file system is read-only";
        // Only five errors get wording of their own; any other errno falls back to strerror's
        // text.
        default: return std::strerror(error);
    }
}

bool isSystemError(int error) {
    // EPIPE, EBADF, EACCES and EPERM count as system errors as well, though systemProblem words
    // them only through strerror.
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS ||
           error == EPIPE || error == EBADF || error == EACCES || error == EPERM;
}

bool folderIsFull(const std::string& folder) {
    struct statvfs status {};
    // A statvfs that fails counts as not full; f_bavail counts only the blocks an unprivileged
    // user may take, so a folder with just reserved blocks left reads as full.
    return statvfs(folder.c_str(), &status) == 0 && status.f_bavail == 0;
}

// libsndfile's text when it says something, else nothing: some of its
// failures come with "No Error." or "Unspecified internal error.".
std::string libraryWords(const std::string& text) {
    if (text.empty() || text == "No Error." || text == "Unspecified internal error.") return "";
    return text;
}

}  // namespace orvane
