#include "host/io/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/common/host_error.h"

namespace orvane {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on symbolic links in a path
const std::string kTemporarySuffix = ".orvane-XXXXXX";

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// "." + the name + the suffix, the name cut (at a character boundary of
// UTF-8) so that the whole fits the folder's longest name.
std::string temporaryName(const std::string& name, const std::string& folder) {
    const long folderMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t nameMax = folderMax > 0 ? static_cast<size_t>(folderMax) : NAME_MAX;
    const size_t room = nameMax - 1 - kTemporarySuffix.size();
    size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + kTemporarySuffix;
}

}  // namespace

OutputTarget planOutput(const std::string& out, const FileIdentity& input) {
    const auto refuse = [&](const std::string& why) {
        return runtimeError("cannot write '" + out + "': " + why);
    };
    OutputTarget target;
    target.named = out;
    target.path = out;

    // Follow symbolic links to the file they name, which is the one to write.
    struct stat status {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (lstat(target.path.c_str(), &status) != 0) {
            if (errno != ENOENT) throw refuse(std::strerror(errno));
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            break;
        }
        if (hops == kMaxLinks) throw refuse(std::strerror(ELOOP));
        char link[PATH_MAX];
        const ssize_t length = readlink(target.path.c_str(), link, sizeof link - 1);
        if (length < 0) throw refuse(std::strerror(errno));
        link[length] = '\0';
        target.path = link[0] == '/' ? std::string(link) : folderOf(target.path) + "/" + link;
    }
    target.folder = folderOf(target.path);

    if (exists) {
        if (S_ISDIR(status.st_mode)) throw refuse("it is a folder");
        if (!S_ISREG(status.st_mode)) {
            throw refuse("it is " + kindOf(status.st_mode) +
                         "; orvane writes its output to regular files only");
        }
        if (input.known && status.st_dev == input.device && status.st_ino == input.inode) {
            throw refuse("it is the input file; write the output to another file");
        }
        // Renaming over a file needs only the folder's permission, so the
        // file's own protection is checked here. chmod a-w protects a file
        // even from a user (root) whom the system lets write anything.
        if (access(target.path.c_str(), W_OK) != 0 || (status.st_mode & 0222) == 0) {
            throw refuse("the file is write-protected");
        }
        target.exists = true;
        target.mode = status.st_mode & 07777;
        target.owner = status.st_uid;
        target.group = status.st_gid;
        target.inPlace = status.st_nlink > 1;
    }

    struct stat folder {};
    if (stat(target.folder.c_str(), &folder) != 0) throw refuse(std::strerror(errno));
    if (!S_ISDIR(folder.st_mode)) throw refuse(std::strerror(ENOTDIR));
    if (access(target.folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        throw refuse("cannot create a file in the folder '" + target.folder +
                     "': " + std::strerror(error));
    }
    const uid_t user = geteuid();
    if (target.exists && !target.inPlace && (folder.st_mode & S_ISVTX) != 0 && user != 0 &&
        status.st_uid != user && folder.st_uid != user) {
        throw refuse("it belongs to another user in the sticky folder '" + target.folder +
                     "', where only its owner may replace it");
    }
    target.temporaryPattern =
        target.folder + "/" + temporaryName(baseNameOf(target.path), target.folder);
    return target;
}

}  // namespace orvane
