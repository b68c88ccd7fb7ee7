/*
 * Opens an audio file or standard input through libsndfile and presents it as an AudioSource.
 * openAudioFile opens the path once and rejects folders, unreadable formats and more than two
 * channels, each with a message naming the input. It then passes the descriptor and SNDFILE to
 * SndfileSource, which owns both. SndfileSource reports the readable length, -1 when unknown, and,
 * from libsndfile's log, the length a truncated file's header claimed; a failing read names that
 * length in its error.
 */
#include "host/io/audio_reader.h"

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

namespace orvane {

namespace {

// More channels are refused once the header has been read.
constexpr int kMaxChannels = 2;

std::string openProblem(int code) {
    switch (code) {
        case SF_ERR_UNRECOGNISED_FORMAT:
            return "it is not in a sound file format orvane reads (WAV, AIFF, FLAC, Ogg Vorbis, "
                   "CAF, "
                   "AU, W64, ...)";
        case SF_ERR_MALFORMED_FILE: return "its header is damaged";
        case SF_ERR_UNSUPPORTED_ENCODING: return "its kind of samples is not one orvane can decode";
        default: return libraryWords(sf_error_number(code));
    }
}

// One frame's size in the file. For example, mono 16-bit gives 2 and stereo float gives 8; any
// encoding without fixed-size samples gives 0.
int bytesPerFrame(const SF_INFO& info) {
    int bytes = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: bytes = 1; break;
        case SF_FORMAT_PCM_16: bytes = 2; break;
        case SF_FORMAT_PCM_24: bytes = 3; break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: bytes = 4; break;
        case SF_FORMAT_DOUBLE: bytes = 8; break;
        default: return 0;
    }
    return bytes * info.channels;
}

// A file cut short still opens: libsndfile reads what is there and notes in
// its log that a chunk claims more than the file holds ("data : 8000 (should
// be 3912)"). The header's claim gives the frames announced.
int64_t announcedByHeader(SNDFILE* file, const SF_INFO& info) {
    const int frameBytes = bytesPerFrame(info);
    // A zero frame size would divide by zero below, so such files announce only what they hold.
    if (frameBytes == 0 || info.frames < 0) return info.frames;
    std::vector<char> log(16384);
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.back() = '\0';
    int64_t fromContainer = info.frames;
    const char* line = log.data();
    while (*line != '\0') {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end != nullptr ? end : line + std::strlen(line));
        // Moves past the newline, or onto the final null when the last line has none.
        line = end != nullptr ? end + 1 : line + text.size();
        long long claimed = 0;
        long long held = 0;
        const size_t colon = text.find(':');
        if (colon == std::string::npos || text.find("(should be") == std::string::npos ||
            std::sscanf(text.c_str() + colon + 1, " %lld (should be %lld)", &claimed, &held) != 2 ||
            claimed <= held) {
            continue;
        }
        const std::string chunk = trim(text.substr(0, colon));
        // For example, mono 24-bit has 3 bytes a frame, so "data : 6000 (should be 3000)"
        // announces 2000 frames.
        if (chunk == "data" || chunk == "Data Size") return claimed / frameBytes;
        if (chunk == "SSND") return (claimed - 8) / frameBytes;  // after its offset and block size
        // A container chunk (RIFF, FORM, riff): it claims as many bytes more as the audio lacks.
        fromContainer = info.frames + (claimed - held + frameBytes / 2) / frameBytes;
    }
    // When only container lines were found, the last one decides; with none, the result is the
    // readable length.
    return fromContainer;
}

// Reads float frames through libsndfile. The destructor closes the handle and then the descriptor,
// since opening with SF_FALSE leaves the descriptor to this class.
class SndfileSource : public AudioSource {
   public:
    SndfileSource(const std::string& label, int descriptor, SNDFILE* file, const SF_INFO& info,
                  FileIdentity identity)
        : label_(label), descriptor_(descriptor), file_(file), info_(info), identity_(identity) {
        // A pipe's length is not known in advance.
        frames_ = info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
        // For a pipe both lengths stay -1, and announcedByHeader is not even consulted.
        announced_ = frames_ < 0 ? -1 : std::max(frames_, announcedByHeader(file, info));
    }
    ~SndfileSource() override {
        sf_close(file_);
        close(descriptor_);
    }

    int channels() const override { return info_.channels; }
    double sampleRate() const override { return info_.samplerate; }
    int64_t frames() const override { return frames_; }
    int64_t announcedFrames() const override { return announced_; }
    FileIdentity identity() const override { return identity_; }

    // Returns fewer than count frames only at the end or by throwing; libsndfile converts every
    // stored encoding to floats.
    int64_t read(float* interleaved, int64_t count) override {
        errno = 0;
        const sf_count_t got = sf_readf_float(file_, interleaved, count);
        // A short count alone marks the end of the data. Only a libsndfile error makes it a
        // failure.
        if (got < count && sf_error(file_) != SF_ERR_NO_ERROR) {
            const int error = errno;
            std::string problem;
            if (isSystemError(error)) {
                problem = systemProblem(error);
            } else {
                problem = "the file is damaged or cut short after " + std::to_string(read_ + got) +
                          " frames";
                if (announced_ > 0) {
                    problem += " of the " + std::to_string(announced_) + " its header announces";
                }
            }
            throw runtimeError("cannot read " + label_ + ": " + problem);
        }
        // This running total lets the error above say how far reading got.
        read_ += got;
        return got;
    }

   private:
    std::string label_;
    int descriptor_;
    SNDFILE* file_;
    SF_INFO info_;
    FileIdentity identity_;
    int64_t frames_ = -1;
    int64_t announced_ = -1;
    int64_t read_ = 0;
};

}  // namespace

std::unique_ptr<AudioSource> openAudioFile(const std::string& path) {
    const bool standardInput = path == "-";
    const std::string label = standardInput ? "standard input" : "'" + path + "'";
    // Opened once and read through this descriptor only: a named pipe
    // opened twice would lose its writer.
    const int fd = standardInput ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY);
    // A missing or unreadable path fails here, before any other check.
    if (fd < 0) throw runtimeError("cannot read " + label + ": " + std::strerror(errno));
    struct stat status {};
    // The descriptor is examined, not the path, so the checks concern the file actually opened.
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        throw runtimeError("cannot read " + label + ": " + std::strerror(error));
    }
    if (S_ISDIR(status.st_mode)) {
        close(fd);
        throw runtimeError("cannot read " + label + ": it is a folder");
    }
    SF_INFO info{};
    errno = 0;
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file == nullptr) {
        const int error = errno;
        // Passing a null handle asks for the error left by the failed open.
        const int code = sf_error(nullptr);
        close(fd);
        std::string problem =
            code == SF_ERR_SYSTEM && error != 0 ? systemProblem(error) : openProblem(code);
        if (problem.empty()) problem = "libsndfile cannot open it";
        throw runtimeError("cannot read " + label + " as audio: " + problem);
    }
    // The handle and the descriptor are both closed, because nothing owns them yet.
    if (info.channels > kMaxChannels) {
        sf_close(file);
        close(fd);
        throw runtimeError(label + " has " + std::to_string(info.channels) +
                           " channels; orvane renders mono and stereo files only");
    }
    // Device and inode let a caller recognise the same file given as the output.
    const FileIdentity identity{status.st_dev, status.st_ino, true};
    return std::make_unique<SndfileSource>(label, fd, file, info, identity);
}

}  // namespace orvane
