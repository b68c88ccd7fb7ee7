// Audio files written through libsndfile: the format an output's name asks
// for, and a writer that writes into a temporary file beside the output and
// puts it in place only when everything went well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/io/output_target.h"

struct sf_private_tag;

namespace orvane {

class ReplacementFile;

// What an output file is written as.
struct OutputFormat {
    int sndfileFormat = 0;       // SF_FORMAT_* major | subtype
    std::string name;            // e.g. "WAV"
    std::string description;     // e.g. "32-bit float WAV"
    bool storesFloat = false;    // non-finite samples can be stored as they are
    int bytesPerSample = 0;      // 0 for compressed formats
    int64_t maxDataBytes = 0;    // the most audio the format's header can count, 0: no limit
    bool rf64WhenLarge = false;  // WAV: RF64 when the audio may pass maxDataBytes
};

// The format OUT's extension names (wav, aif/aiff, flac, ogg, caf, au, w64),
// 32-bit float unless `bits` is 16 or 24 (0: the format's default). Throws a usage
// HostError for an unknown extension or a depth the format lacks.
OutputFormat outputFormatFor(const std::string& path, int bits);

class AudioWriter {
   public:
    // Checks that the format takes `channels` at `sampleRate` and, when
    // `frames` is known (not -1), that it can hold them; then creates the
    // temporary file beside `target.path`, with the mode and owner of the
    // file it replaces. A WAV file whose audio may pass 4 GiB (a known length
    // above, or an unknown length) is written as RF64, which libsndfile
    // writes as plain WAV if it ends below 4 GiB after all. Throws a runtime
    // HostError naming the output.
    AudioWriter(const OutputTarget& target, const OutputFormat& format, int channels,
                double sampleRate, int64_t frames);
    // Removes the temporary file unless commit() succeeded.
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* interleaved, int64_t frames);
    // Finishes the file, makes sure it reached the disk, and puts it in place.
    void commit();

   private:
    [[noreturn]] void fail(const std::string& problem);
    void discard();
    OutputTarget target_;
    OutputFormat format_;
    int channels_;
    int64_t maxDataBytes_ = 0;
    std::unique_ptr<ReplacementFile> replacement_;
    sf_private_tag* file_ = nullptr;
    int64_t dataBytes_ = 0;
};

}  // namespace orvane
