/*
 * Chooses an output format from a file name and writes interleaved float frames to it through
 * libsndfile. outputFormatFor maps the extension and requested bit depth to an OutputFormat.
 * AudioWriter trials that format on a discarding virtual file, then opens a ReplacementFile and
 * writes into its descriptor. Callers write frames and then commit, which closes the libsndfile
 * handle and commits the replacement; a failure, or destruction without commit, goes through
 * discard. Formats that count their sizes in 32 bits are held under that limit, except WAV, which
 * becomes RF64 when the audio may not fit.
 */
#include "host/io/audio_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/host_error.h"
#include "host/common/text.h"
#include "host/io/file_problem.h"
#include "host/io/replacement_file.h"

namespace orvane {

namespace {

// What a 32-bit chunk size can count, less room for the header around the audio.
constexpr int64_t kFourGiBData = (int64_t{1} << 32) - 65536;

// A dot inside a folder name does not count. For example, "out.d/render" has no extension, and
// "Final.FLAC" gives "flac".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowercase(path.substr(dot + 1));
}

// A place that takes any write and keeps nothing, to try a format's encoder.
struct DiscardingFile {
    sf_count_t position = 0;
    sf_count_t length = 0;
};

// The callbacks keep only a position and a length, so an encoder can write, seek back to its
// header and close, while the data itself is dropped.
SF_VIRTUAL_IO discardingIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* data) { return static_cast<DiscardingFile*>(data)->length; };
    io.seek = [](sf_count_t offset, int whence, void* data) {
        auto* file = static_cast<DiscardingFile*>(data);
        file->position = whence == SEEK_SET   ? offset
                         : whence == SEEK_CUR ? file->position + offset
                                              : file->length + offset;
        return file->position;
    };
    io.read = [](void*, sf_count_t, void*) { return sf_count_t{0}; };
    io.write = [](const void*, sf_count_t count, void* data) {
        auto* file = static_cast<DiscardingFile*>(data);
        file->position += count;
        file->length = std::max(file->length, file->position);
        return count;
    };
    io.tell = [](void* data) { return static_cast<DiscardingFile*>(data)->position; };
    return io;
}

// Whether the format's encoder takes these settings: some refuse only at the
// first write (Ogg Vorbis above 200 kHz) and say nothing useful then.
bool encoderAccepts(SF_INFO info) {
    // The info is a copy, so the trial open cannot change the settings the real open uses.
    DiscardingFile sink;
    SF_VIRTUAL_IO io = discardingIo();
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (file == nullptr) return false;
    const std::vector<float> silence(static_cast<size_t>(info.channels), 0.0f);
    const bool wrote = sf_writef_float(file, silence.data(), 1) == 1;
    // Both a failed one-frame write and a failed close count as the encoder refusing.
    return sf_close(file) == 0 && wrote;
}

}  // namespace

// Returns an OutputFormat for the extension, or throws a usage error for an unknown extension or a
// depth the format cannot take.
OutputFormat outputFormatFor(const std::string& path, int bits) {
    const std::string extension = extensionOf(path);
    struct Major {
        const char* extension;
        int format;
        const char* name;
        bool takesFloat;       // else PCM only
        int64_t maxDataBytes;  // 0: no limit that matters
    };
    // WAV, AIFF and AU count their audio in 32 bits; WAV has RF64 beyond.
    static const Major kMajors[] = {
        {"wav", SF_FORMAT_WAV, "WAV", true, kFourGiBData},
        {"wave", SF_FORMAT_WAV, "WAV", true, kFourGiBData},
        {"aif", SF_FORMAT_AIFF, "AIFF", true, kFourGiBData},
        {"aiff", SF_FORMAT_AIFF, "AIFF", true, kFourGiBData},
        {"aifc", SF_FORMAT_AIFF, "AIFF", true, kFourGiBData},
        {"caf", SF_FORMAT_CAF, "CAF", true, 0},
        {"au", SF_FORMAT_AU, "AU", true, kFourGiBData},
        {"snd", SF_FORMAT_AU, "AU", true, kFourGiBData},
        {"w64", SF_FORMAT_W64, "Wave64", true, 0},
        {"flac", SF_FORMAT_FLAC, "FLAC", false, 0},
        {"ogg", SF_FORMAT_OGG, "Ogg Vorbis", false, 0},
        {"oga", SF_FORMAT_OGG, "Ogg Vorbis", false, 0},
    };
    for (const Major& major : kMajors) {
        if (extension != major.extension) continue;
        OutputFormat format;
        format.name = major.name;
        if (major.format == SF_FORMAT_OGG) {
            if (bits != 0) throw usageError("--bits: Ogg Vorbis has no bit depth to choose");
            format.sndfileFormat = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            format.description = major.name;
            return format;
        }
        // With no depth given, a container that takes float stores 32-bit float; FLAC stores
        // 24-bit.
        if (bits == 0) bits = major.takesFloat ? 32 : 24;
        if (bits == 32 && !major.takesFloat) {
            throw usageError(std::string("--bits: ") + major.name + " holds 16 or 24 bits, not 32");
        }
        // Depths 16 and 24 are integer PCM; every other value reaching here becomes float.
        const int subtype = bits == 16   ? SF_FORMAT_PCM_16
                            : bits == 24 ? SF_FORMAT_PCM_24
                                         : SF_FORMAT_FLOAT;
        format.sndfileFormat = major.format | subtype;
        format.description =
            (bits == 32 ? std::string("32-bit float ") : std::to_string(bits) + "-bit ") +
            major.name;
        format.storesFloat = bits == 32;
        // For example, 16-bit AIFF gives 2 bytes per sample. FLAC gives 0, because it has no fixed
        // size and no limit.
        format.bytesPerSample = major.format == SF_FORMAT_FLAC ? 0 : bits / 8;
        format.maxDataBytes = major.maxDataBytes;
        format.rf64WhenLarge = major.format == SF_FORMAT_WAV;
        return format;
    }
    throw usageError("cannot tell the output format from '" + path +
                     "': give it one of the extensions wav, aif, aiff, flac, ogg, caf, au, w64");
}

AudioWriter::AudioWriter(const OutputTarget& target, const OutputFormat& format, int channels,
                         double sampleRate, int64_t frames)
    : target_(target), format_(format), channels_(channels), maxDataBytes_(format.maxDataBytes) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = format.sndfileFormat;
    // A 24-bit stereo AIFF fits (4294967296 − 65536) / 6 = 715816960 frames. An unknown length
    // (negative frames) is always large where a limit exists.
    const bool large =
        maxDataBytes_ > 0 &&
        (frames < 0 || frames > maxDataBytes_ / (int64_t{channels} * format.bytesPerSample));
    // Switching to RF64 keeps the sample type and removes the limit, so write stops checking.
    if (large && format.rf64WhenLarge) {
        info.format = SF_FORMAT_RF64 | (format.sndfileFormat & SF_FORMAT_SUBMASK);
        maxDataBytes_ = 0;
    }
    const std::string settings = std::to_string(channels) +
                                 (channels == 1 ? " channel" : " channels") + " at " +
                                 std::to_string(info.samplerate) + " Hz";
    // Some settings pass sf_format_check yet fail on the first write, so both tests must pass.
    if (!sf_format_check(&info) || !encoderAccepts(info)) {
        throw runtimeError("cannot write '" + target.named + "': " + format.description +
                           " cannot take " + settings);
    }
    // Only a known length over the limit can be refused this early; an unknown one is checked as
    // frames arrive.
    if (large && frames >= 0 && maxDataBytes_ > 0) {
        throw runtimeError("cannot write '" + target.named + "': " +
                           orvane::format("%.1f GB", static_cast<double>(frames) * channels *
                                                         format.bytesPerSample / 1e9) +
                           " of " + format.description + " is more than the 4 GiB a " +
                           format.name + " file can hold; write .wav, .w64 or .caf instead");
    }

    replacement_ = std::make_unique<ReplacementFile>(target);
    errno = 0;
    // Opening with SF_FALSE leaves the descriptor with the ReplacementFile.
    file_ = sf_open_fd(replacement_->descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        const int error = errno;
        const std::string words = libraryWords(sf_strerror(nullptr));
        fail(isSystemError(error) ? systemProblem(error)
                                  : format.description + " cannot take " + settings +
                                        (words.empty() ? "" : " (" + words + ")"));
    }
    // Auto-downgrade is asked for only when the length is unknown; a known large length stays
    // RF64.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && frames < 0) {
        // Of unknown length, it may stay small after all: then plain WAV.
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    // Integer formats clip rather than wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() { discard(); }

// Always throws, after closing the handle and discarding the replacement.
void AudioWriter::fail(const std::string& problem) {
    discard();
    throw runtimeError("cannot write '" + target_.named + "': " + problem);
}

void AudioWriter::write(const float* interleaved, int64_t frames) {
    // For example, 4096 stereo 16-bit frames count 4096 × 2 × 2 = 16384 bytes toward the limit.
    const int64_t bytes = frames * channels_ * format_.bytesPerSample;
    // Refused before anything is written, so the file never holds more than the format can count.
    if (maxDataBytes_ > 0 && dataBytes_ + bytes > maxDataBytes_) {
        fail("the output grew past the 4 GiB a " + format_.name +
             " file can hold; write .wav, .w64 or .caf instead");
    }
    dataBytes_ += bytes;
    errno = 0;
    // Because fail throws, the explanations below are tried in order and only the first one that
    // applies is given.
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        const int error = errno;
        const std::string words = libraryWords(sf_strerror(file_));
        if (isSystemError(error)) fail(systemProblem(error));
        if (folderIsFull(target_.folder)) fail(systemProblem(ENOSPC));
        fail("the " + format_.name + " encoder failed" + (words.empty() ? "" : " (" + words + ")"));
    }
}

void AudioWriter::commit() {
    // The header is written last; then the data must reach the disk before
    // the file takes the output's name.
    errno = 0;
    const int status = sf_close(file_);
    // Cleared at once, so that discard, whether from fail or the destructor, does not close the
    // handle again.
    file_ = nullptr;
    if (status != 0) {
        const int error = errno;
        fail(isSystemError(error)           ? systemProblem(error)
             : folderIsFull(target_.folder) ? systemProblem(ENOSPC)
                                            : "finishing the " + format_.name + " file failed");
    }
    // Runs only after a successful close, so the replacement never takes the output's name with an
    // unfinished header.
    replacement_->commit();
}

void AudioWriter::discard() {
    // A null handle means commit or an earlier discard already closed it.
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (replacement_) replacement_->discard();
}

}  // namespace orvane
