// Audio files read through libsndfile, and the source a render reads its
// frames from. libsndfile's own error texts are told in the user's terms,
// naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/io/output_target.h"

namespace orvane {

// Interleaved frames from somewhere: a file or a synthesised signal.
class AudioSource {
   public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;  // frames per second
    virtual int64_t frames() const = 0;     // in all, or -1 when unknown (a pipe)
    // The frames the file's header announces; more than frames() when the
    // file was cut short.
    virtual int64_t announcedFrames() const { return frames(); }
    // The file read, to tell it from the output; unknown for a signal.
    virtual FileIdentity identity() const { return {}; }
    // Reads up to `count` frames into `interleaved`; answers how many were
    // read (fewer only at the end). Throws a runtime HostError on a read error.
    virtual int64_t read(float* interleaved, int64_t count) = 0;
};

// Opens any file libsndfile reads, once, and reads it through that one
// descriptor (so a named pipe works); "-" is standard input. Throws a
// runtime HostError naming `path` when it is missing, unreadable, in a
// format libsndfile cannot read, or has more than 2 channels.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path);

}  // namespace orvane
