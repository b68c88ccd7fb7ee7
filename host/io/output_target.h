// Where a render's output goes, decided and checked before any audio is
// processed: OUT's symbolic links are followed to the file they name, a file
// that exists keeps its mode and owner, and whatever would make the final
// step fail (a write-protected file, a folder that cannot be written, a
// sticky folder, the input itself) is refused up front.
#pragma once

#include <sys/types.h>

#include <string>

namespace orvane {

// Which file a path names, to tell whether two paths name the same file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

struct OutputTarget {
    std::string named;    // OUT as the user gave it, for messages
    std::string path;     // the file to end up at: OUT, or where its symbolic links lead
    std::string folder;   // the folder of `path`
    bool exists = false;  // `path` is an existing regular file
    mode_t mode = 0;      // its permissions, when it exists
    uid_t owner = 0;
    gid_t group = 0;
    // The file has more than one name (hard links): the finished output is
    // copied into it, so every name keeps seeing the same file, rather than
    // renamed over one of its names.
    bool inPlace = false;
    // mkstemp's pattern for the temporary file beside `path`, its name no
    // longer than the folder allows.
    std::string temporaryPattern;
};

// Throws a runtime HostError naming OUT and the reason when it cannot be
// written: a folder or other file that is not a regular file, the input
// file itself (`input`), a write-protected file, a folder that is missing or
// not writable, or a file of another user in a sticky folder.
OutputTarget planOutput(const std::string& out, const FileIdentity& input);

}  // namespace orvane
