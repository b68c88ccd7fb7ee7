/*
 * Reads audio through libsndfile and writes it so that a failed render leaves no half-written
 * file. openAudioFile first tries the path with open and fstat, so a missing file or a folder gets
 * the system's own error text, and then gives libsndfile's handle to a SndfileSource that closes
 * it when destroyed. outputFormatFor turns an extension and a bit depth into a libsndfile format
 * word and a description. AudioWriter writes into a hidden temporary file in the output's folder,
 * and commit closes it and renames it over the path; a failure, or destruction before commit, goes
 * through discard, which closes the handle and unlinks the file.
 */
#include "host/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host_error.h"
#include "host/temporary_file.h"
#include "host/text.h"

namespace orvane {

namespace {

// Only mono and stereo: openAudioFile refuses a file with more channels before any source is made.
constexpr int kMaxChannels = 2;

// Owns the SNDFILE handle that openAudioFile opened; info_ is the SF_INFO that sf_open filled in,
// so channels, rate and frame count come from the file's header.
class SndfileSource : public AudioSource {
   public:
    SndfileSource(const std::string& path, SNDFILE* file, const SF_INFO& info)
        : path_(path), file_(file), info_(info) {}
    ~SndfileSource() override { sf_close(file_); }

    int channels() const override { return info_.channels; }
    double sampleRate() const override { return info_.samplerate; }
    int64_t frames() const override { return info_.frames; }

    // A short count alone means the end of the file; the read throws only when libsndfile also
    // reports an error. Example: with 1000 frames left and count 4096, got is 1000, there is no
    // error, and 1000 is returned.
    int64_t read(float* interleaved, int64_t count) override {
        const sf_count_t got = sf_readf_float(file_, interleaved, count);
        if (got < count && sf_error(file_) != SF_ERR_NO_ERROR) {
            throw runtimeError("cannot read '" + path_ + "': " + sf_strerror(file_));
        }
        return got;
    }

   private:
    std::string path_;
    SNDFILE* file_;
    SF_INFO info_;
};

// Takes the text after the last dot, lowercased, but only when that dot lies in the last path
// component: "mix.WAV" gives "wav", while "dir.v2/out" gives "" because the dot comes before the
// slash.
std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowercase(path.substr(dot + 1));
}

// Gives "." for a bare name and "/" for a file at the root, so the temporary file's pattern always
// has a folder before its slash: "out.wav" gives "./.out.wav.orvane-XXXXXX".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Everything after the last slash, or the whole path when there is no slash.
std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<AudioSource> openAudioFile(const std::string& path) {
    // The system's own words for a missing or unreadable file.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw runtimeError("cannot read '" + path + "': " + std::strerror(errno));
    // A folder opens read-only, so open alone does not catch it; fstat on the same descriptor
    // tells a folder apart before libsndfile sees the path.
    struct stat status {};
    const bool isFolder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    close(fd);
    if (isFolder) throw runtimeError("cannot read '" + path + "': it is a folder");

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // There is no handle here, so sf_strerror is given null to get the error of the failed
    // sf_open.
    if (file == nullptr) {
        throw runtimeError("cannot read '" + path + "' as audio: " + sf_strerror(nullptr));
    }
    // The handle is closed here because no SndfileSource owns it yet.
    if (info.channels > kMaxChannels) {
        sf_close(file);
        throw runtimeError("'" + path + "' has " + std::to_string(info.channels) +
                           " channels; orvane renders mono and stereo files only");
    }
    return std::make_unique<SndfileSource>(path, file, info);
}

OutputFormat outputFormatFor(const std::string& path, int bits) {
    const std::string extension = extensionOf(path);
    struct Major {
        const char* extension;
        int format;
        const char* name;
        bool takesFloat;  // else PCM only
    };
    static const Major kMajors[] = {
        {"wav", SF_FORMAT_WAV, "WAV", true},
        {"wave", SF_FORMAT_WAV, "WAV", true},
        {"aif", SF_FORMAT_AIFF, "AIFF", true},
        {"aiff", SF_FORMAT_AIFF, "AIFF", true},
        {"aifc", SF_FORMAT_AIFF, "AIFF", true},
        {"caf", SF_FORMAT_CAF, "CAF", true},
        {"au", SF_FORMAT_AU, "AU", true},
        {"snd", SF_FORMAT_AU, "AU", true},
        {"w64", SF_FORMAT_W64, "Wave64", true},
        {"flac", SF_FORMAT_FLAC, "FLAC", false},
        {"ogg", SF_FORMAT_OGG, "Ogg Vorbis", false},
        {"oga", SF_FORMAT_OGG, "Ogg Vorbis", false},
    };
    // The first entry whose extension matches decides, and the match is against the lowercased
    // extension, so "OUT.FLAC" matches "flac".
    for (const Major& major : kMajors) {
        if (extension != major.extension) continue;
        OutputFormat format;
        // Vorbis has no sample depth, so any bits other than 0 is a usage error, and the subtype
        // is always Vorbis.
        if (major.format == SF_FORMAT_OGG) {
            if (bits != 0) throw usageError("--bits: Ogg Vorbis has no bit depth to choose");
            format.sndfileFormat = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            format.description = major.name;
            return format;
        }
        // With bits 0, the formats that take float default to 32-bit float and the others to
        // 24-bit PCM. Example: "x.flac" with bits 0 becomes FLAC|PCM_24, described as "24-bit
        // FLAC".
        if (bits == 0) bits = major.takesFloat ? 32 : 24;
        if (bits == 32 && !major.takesFloat) {
            throw usageError(std::string("--bits: ") + major.name + " holds 16 or 24 bits, not 32");
        }
        // 16 and 24 pick PCM and 32 picks float. Example: "x.wav" with bits 32 gives WAV|FLOAT,
        // "32-bit float WAV".
        const int subtype = bits == 16   ? SF_FORMAT_PCM_16
                            : bits == 24 ? SF_FORMAT_PCM_24
                                         : SF_FORMAT_FLOAT;
        format.sndfileFormat = major.format | subtype;
        format.description =
            (bits == 32 ? std::string("32-bit float ") : std::to_string(bits) + "-bit ") +
            major.name;
        return format;
    }
    // Reached when no entry matches, including a path with no extension at all.
    throw usageError("cannot tell the output format from '" + path +
                     "': give it one of the extensions wav, aif, aiff, flac, ogg, caf, au, w64");
}

AudioWriter::AudioWriter(const std::string& path, const OutputFormat& format, int channels,
                         double sampleRate)
    : path_(path) {
    // stat rather than open, because the output need not exist yet.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw runtimeError("cannot write '" + path + "': it is a folder");
    }
    SF_INFO info{};
    // The rate is truncated to an int to fit SF_INFO; sf_format_check then tests whether the
    // format takes this channel count and rate before any file is made.
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = format.sndfileFormat;
    if (!sf_format_check(&info)) {
        throw runtimeError("cannot write '" + path + "': " + format.description + " cannot hold " +
                           std::to_string(channels) + " channels at " +
                           std::to_string(info.samplerate) + " Hz");
    }
    // The temporary file sits in the output's own folder so that the rename in commit stays on one
    // file system. Example: "/a/mix.wav" gives "/a/.mix.wav.orvane-XXXXXX", and mkstemp replaces
    // the Xs.
    std::string pattern = folderOf(path) + "/." + baseNameOf(path) + ".orvane-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw runtimeError("cannot write '" + path + "': " + std::strerror(errno));
    // Set before sf_open_fd, so that discard can unlink the file on any later failure.
    temporary_ = pattern;
    registerTemporaryFile(temporary_);
    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // SF_TRUE hands fd to libsndfile to close along with the handle; on failure the code closes fd
    // itself before discard unlinks the file.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        const std::string problem = sf_strerror(nullptr);
        close(fd);
        discard();
        throw runtimeError("cannot write '" + path + "': " + problem);
    }
    // Integer formats clip rather than wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() { discard(); }

// A short write throws; the partial temporary file stays until commit fails or the destructor
// discards it.
void AudioWriter::write(const float* interleaved, int64_t frames) {
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        throw runtimeError("cannot write '" + path_ + "': " + sf_strerror(file_));
    }
}

void AudioWriter::commit() {
    const int status = sf_close(file_);
    // Nulled before the status is checked, so discard does not close the handle a second time.
    file_ = nullptr;
    if (status != 0) {
        const std::string problem = sf_error_number(status);
        discard();
        throw runtimeError("cannot write '" + path_ + "': " + problem);
    }
    // rename replaces any file at path_ in one step, so path_ holds either its old content or the
    // complete new file.
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string problem = std::strerror(errno);
        discard();
        throw runtimeError("cannot write '" + path_ + "': " + problem);
    }
    // Cleared so that the destructor's discard leaves the renamed file alone.
    temporary_.clear();
    forgetTemporaryFile();
}

// Each step checks its own field and then clears it, so a second call, such as the destructor's
// after a failed commit, does nothing.
void AudioWriter::discard() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
        forgetTemporaryFile();
    }
}

}  // namespace orvane
