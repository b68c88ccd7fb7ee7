/*
 * Writes an output through a temporary file and then puts the result in place. The constructor
 * creates the temporary file from the target's pattern and gives it the replaced file's owner and
 * mode, or a new file's mode. The caller writes through descriptor(). commit then either syncs,
 * closes and renames the temporary file over target_.path, or for an in-place target copies its
 * contents into the existing file. fail and the destructor both go through discard, which closes
 * the descriptor, unlinks the file while temporary_ is set, and tells the temporary-file registry
 * to forget it.
 */
#include "host/io/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "host/common/host_error.h"
#include "host/io/file_problem.h"
#include "host/io/temporary_file.h"

namespace orvane {

ReplacementFile::ReplacementFile(const OutputTarget& target) : target_(target) {
    // Absolute, so that the file is still found (and removed) if the
    // working folder changes.
    std::string pattern = target.temporaryPattern;
    // A relative pattern gets the working folder prefixed; if getcwd fails it stays relative.
    if (pattern[0] != '/') {
        char folder[PATH_MAX];
        if (getcwd(folder, sizeof folder) != nullptr) pattern = std::string(folder) + "/" + pattern;
    }
    descriptor_ = createTemporaryFile(pattern);
    if (descriptor_ < 0) {
        throw runtimeError("cannot write '" + target.named +
                           "': cannot create a file in the folder '" + target.folder +
                           "': " + systemProblem(errno));
    }
    temporary_ = pattern;
    if (target.exists) {
        // The file it replaces keeps its owner where the user may give it,
        // and its permissions.
        if (fchown(descriptor_, target.owner, target.group) != 0 &&
            fchown(descriptor_, static_cast<uid_t>(-1), target.group) != 0) {
            // Neither is the user's to give: the file becomes theirs, as a new one would.
        }
        fchmod(descriptor_, target.mode);
    } else {
        // mkstemp makes the file private; give it the mode a new file gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor_, 0666 & ~mask);
    }
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::fail(const std::string& problem) {
    discard();
    throw runtimeError("cannot write '" + target_.named + "': " + problem);
}

void ReplacementFile::commit() {
    if (target_.inPlace) {
        copyIntoTarget();
        discard();
        return;
    }
    if (fsync(descriptor_) != 0) fail(systemProblem(errno));
    const int closed = close(descriptor_);
    // Cleared before close's result is checked, so discard never closes the descriptor a second
    // time.
    descriptor_ = -1;
    if (closed != 0) fail(systemProblem(errno));
    if (std::rename(temporary_.c_str(), target_.path.c_str()) != 0) fail(systemProblem(errno));
    // Cleared only after the rename, so discard and the destructor do not unlink the file that now
    // carries the output's name.
    temporary_.clear();
    forgetTemporaryFile();
}

void ReplacementFile::copyIntoTarget() {
    // Truncating and rewriting the existing file keeps its identity, so every hard link sees the
    // new contents. The source is read by offset with pread.
    const int into = open(target_.path.c_str(), O_WRONLY | O_TRUNC);
    if (into < 0) fail(systemProblem(errno));
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(descriptor_, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is saved before close, which may change it.
            const int error = errno;
            close(into);
            fail(systemProblem(error));
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(into, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                const int error = errno;
                close(into);
                fail(systemProblem(error));
            }
            done += put;
        }
        offset += got;
    }
    if (fsync(into) != 0) {
        const int error = errno;
        close(into);
        fail(systemProblem(error));
    }
    if (close(into) != 0) fail(systemProblem(errno));
}

void ReplacementFile::discard() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
        forgetTemporaryFile();
    }
}

}  // namespace orvane
