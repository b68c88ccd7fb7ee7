// Audio files through libsndfile: a source to read blocks from, and a writer
// that writes into a temporary file next to the output and renames it into
// place only when everything went well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag;

namespace orvane {

// Interleaved frames from somewhere: a file or a synthesised signal.
class AudioSource {
   public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;  // frames per second
    virtual int64_t frames() const = 0;     // in all
    // Reads up to `count` frames into `interleaved`; answers how many were
    // read (fewer only at the end). Throws a runtime HostError on a read error.
    virtual int64_t read(float* interleaved, int64_t count) = 0;
};

// Opens any file libsndfile reads. Throws a runtime HostError naming `path`
// when it is missing, unreadable, in a format libsndfile cannot read, or has
// more than 2 channels.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path);

// What an output file is written as.
struct OutputFormat {
    int sndfileFormat = 0;    // SF_FORMAT_* major | subtype
    std::string description;  // e.g. "32-bit float WAV"
};

// The format OUT's extension names (wav, aif/aiff, flac, ogg, caf, au, w64),
// 32-bit float unless `bits` is 16 or 24 (0: the format's default). Throws a
// usage HostError for an unknown extension or a depth the format lacks.
OutputFormat outputFormatFor(const std::string& path, int bits);

class AudioWriter {
   public:
    // Creates the temporary file next to `path`; throws a runtime HostError
    // when that folder cannot be written or `path` is a folder.
    AudioWriter(const std::string& path, const OutputFormat& format, int channels,
                double sampleRate);
    // Removes the temporary file unless commit() succeeded.
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* interleaved, int64_t frames);
    // Finishes the file and renames it to `path`.
    void commit();

   private:
    void discard();
    std::string path_;
    std::string temporary_;
    sf_private_tag* file_ = nullptr;
};

}  // namespace orvane
