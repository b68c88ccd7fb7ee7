// The one safe way the tool replaces an output file (audio and presets): the
// new contents go into a temporary file beside it, which has the mode and
// owner of the file it replaces and is removed on every way out of the
// process that can be caught; once complete and on the disk, it takes the
// output's name in one rename. An output with several names (hard links)
// gets the finished contents copied into it instead, so every name sees them.
#pragma once

#include <string>

#include "host/io/output_target.h"

namespace orvane {

class ReplacementFile {
   public:
    // Creates the temporary file. Throws a runtime HostError naming the
    // output when the folder takes no new file.
    explicit ReplacementFile(const OutputTarget& target);
    // Removes the temporary file unless commit() succeeded.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The temporary file, open for writing; -1 after commit() or discard().
    int descriptor() const { return descriptor_; }

    // Makes sure the contents reached the disk and puts them in place.
    // Throws a runtime HostError naming the output (the temporary file is
    // removed then).
    void commit();
    // Closes and removes the temporary file; safe to call twice.
    void discard();

    // Throws "cannot write 'OUT': PROBLEM" after discard().
    [[noreturn]] void fail(const std::string& problem);

   private:
    void copyIntoTarget();

    OutputTarget target_;
    std::string temporary_;
    int descriptor_ = -1;
};

}  // namespace orvane
