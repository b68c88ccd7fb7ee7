/*
 * Reads audio through libsndfile into an AudioSource and writes rendered audio through an
 * AudioWriter into a ReplacementFile. openAudioFile opens a path or standard input once, checks
 * it, and hands the descriptor and SNDFILE to SndfileSource, which owns both. SndfileSource turns
 * libsndfile failures into messages that name the file and, for a truncated file, give how many
 * frames its header announced. outputFormatFor maps an output path's extension and a bit depth to
 * an OutputFormat. AudioWriter tries those settings on a throwaway virtual file, opens the
 * replacement, takes frames through write and ends with commit; otherwise its destructor closes
 * the handle and discards the replacement.
 */
#include "host/io/audio_file.h"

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

// Checked only after libsndfile has read the header, because the channel count comes from there.
constexpr int kMaxChannels = 2;
// What a 32-bit chunk size can count, less room for the header around the audio.
constexpr int64_t kFourGiBData = (int64_t{1} << 32) - 65536;

// libsndfile's text when it says something, else nothing: some of its
// failures come with "No Error." or "Unspecified internal error.".
std::string libraryWords(const std::string& text) {
    if (text.empty() || text == "No Error." || text == "Unspecified internal error.") return "";
    return text;
}

// Turns the code sf_error gives after a failed open into the user's words. Three common cases get
// their own text; anything else falls back to libsndfile's text, which libraryWords may reduce to
// an empty string.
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

// The bytes one frame takes in the file. For 24-bit stereo that is 3 × 2 = 6. Encodings without a
// fixed sample size, such as compressed ones, give 0, which makes announcedByHeader give up.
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
    // Without a fixed frame size, the log's byte counts cannot become frames; an unknown length
    // also stays as it is.
    if (frameBytes == 0 || info.frames < 0) return info.frames;
    std::vector<char> log(16384);
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    // Forces a terminator in case the log filled the whole buffer.
    log.back() = '\0';
    int64_t fromContainer = info.frames;
    const char* line = log.data();
    while (*line != '\0') {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end != nullptr ? end : line + std::strlen(line));
        // The last line may lack a newline. Stepping by its length then lands on the final null,
        // which ends the loop.
        line = end != nullptr ? end + 1 : line + text.size();
        long long claimed = 0;
        long long held = 0;
        const size_t colon = text.find(':');
        // Only lines of the form "name : claimed (should be held)" where the claim exceeds what is
        // held count; every other log line is skipped.
        if (colon == std::string::npos || text.find("(should be") == std::string::npos ||
            std::sscanf(text.c_str() + colon + 1, " %lld (should be %lld)", &claimed, &held) != 2 ||
            claimed <= held) {
            continue;
        }
        const std::string chunk = trim(text.substr(0, colon));
        // For example, stereo 16-bit takes 4 bytes a frame, so "data : 8000 (should be 3912)"
        // gives 8000 / 4 = 2000 frames. A data chunk's claim ends the search at once.
        if (chunk == "data" || chunk == "Data Size") return claimed / frameBytes;
        if (chunk == "SSND") return (claimed - 8) / frameBytes;  // after its offset and block size
        // A container chunk (RIFF, FORM, riff): it claims as many bytes more as the audio lacks.
        fromContainer = info.frames + (claimed - held + frameBytes / 2) / frameBytes;
    }
    // Suppose only a container line appears, with RIFF claiming 8036 but holding 3948, while 978
    // frames are readable. The 4088 missing bytes, rounded to the nearest frame by adding half a
    // frame, add 1022 frames, for 2000 in all. A later container line replaces an earlier one.
    return fromContainer;
}

// An AudioSource over one libsndfile handle. It owns both the SNDFILE and the descriptor under it:
// the file was opened with SF_FALSE, so libsndfile's close leaves the descriptor open.
class SndfileSource : public AudioSource {
   public:
    SndfileSource(const std::string& label, int descriptor, SNDFILE* file, const SF_INFO& info,
                  FileIdentity identity)
        : label_(label), descriptor_(descriptor), file_(file), info_(info), identity_(identity) {
        // A pipe's length is not known in advance.
        frames_ = info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
        // A negative count or SF_COUNT_MAX is treated as unknown and becomes -1. The announced
        // length is never below the readable one, so a file whose log shows no shortfall announces
        // exactly frames().
        announced_ = frames_ < 0 ? -1 : std::max(frames_, announcedByHeader(file, info));
    }
    ~SndfileSource() override {
        // The handle is closed before the descriptor it reads through.
        sf_close(file_);
        close(descriptor_);
    }

    int channels() const override { return info_.channels; }
    double sampleRate() const override { return info_.samplerate; }
    int64_t frames() const override { return frames_; }
    int64_t announcedFrames() const override { return announced_; }
    FileIdentity identity() const override { return identity_; }

    // Counts are in frames, so count frames fill count × channels floats. A short read with no
    // libsndfile error is the end of the file and is returned as it is.
    int64_t read(float* interleaved, int64_t count) override {
        // Cleared first, so that an errno left over from an earlier call is not taken as this
        // read's cause.
        errno = 0;
        const sf_count_t got = sf_readf_float(file_, interleaved, count);
        if (got < count && sf_error(file_) != SF_ERR_NO_ERROR) {
            const int error = errno;
            std::string problem;
            if (isSystemError(error)) {
                problem = systemProblem(error);
            } else {
                // The message reads, for example, "cut short after 978 frames of the 2000 its
                // header announces", with the position including this call's partial read.
                problem = "the file is damaged or cut short after " + std::to_string(read_ + got) +
                          " frames";
                if (announced_ > 0) {
                    problem += " of the " + std::to_string(announced_) + " its header announces";
                }
            }
            throw runtimeError("cannot read " + label_ + ": " + problem);
        }
        // read_ only counts successful reads, giving the position that a later error names.
        read_ += got;
        return got;
    }

   private:
    std::string label_;
    int descriptor_;
    SNDFILE* file_;
    SF_INFO info_;
    FileIdentity identity_;
    // -1 when the length is unknown, as from a pipe.
    int64_t frames_ = -1;
    // Stays -1 whenever frames_ is unknown, which keeps the "of the N" part out of the read error.
    int64_t announced_ = -1;
    int64_t read_ = 0;
};

// Returns the lowercased text after the last dot, or an empty string when there is no dot or the
// last dot sits in a folder name. For example, "Take.WAV" gives "wav" and "mix.v2/out" gives "".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowercase(path.substr(dot + 1));
}

// A place that takes any write and keeps nothing, to try a format's encoder.
struct DiscardingFile {
    // Where the next write lands; seeks move it freely.
    sf_count_t position = 0;
    // The furthest point any write has reached.
    sf_count_t length = 0;
};

// Virtual I/O over a DiscardingFile. Writes only move the position and grow the length, reads
// return nothing, and a seek from the end counts from the furthest point written, so an encoder
// can seek back to patch its header.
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
    // The sink lives on the stack for the whole trial; libsndfile gets its address as the user
    // data of every callback.
    DiscardingFile sink;
    SF_VIRTUAL_IO io = discardingIo();
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (file == nullptr) return false;
    // One frame of silence, one float per channel.
    const std::vector<float> silence(static_cast<size_t>(info.channels), 0.0f);
    const bool wrote = sf_writef_float(file, silence.data(), 1) == 1;
    // The handle is closed even when the write failed, so none is left open; a failed close also
    // counts as a refusal.
    return sf_close(file) == 0 && wrote;
}

}  // namespace

std::unique_ptr<AudioSource> openAudioFile(const std::string& path) {
    const bool standardInput = path == "-";
    // This label appears in every message about the input: quoted for a path, spelled out for
    // standard input.
    const std::string label = standardInput ? "standard input" : "'" + path + "'";
    // Opened once and read through this descriptor only: a named pipe
    // opened twice would lose its writer.
    const int fd = standardInput ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY);
    if (fd < 0) throw runtimeError("cannot read " + label + ": " + std::strerror(errno));
    struct stat status {};
    // fstat runs on the open descriptor rather than the path, so the checks and the identity below
    // concern the very file that will be read.
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        throw runtimeError("cannot read " + label + ": " + std::strerror(error));
    }
    // A folder is refused before libsndfile sees it, with a plain message instead of the library's
    // error.
    if (S_ISDIR(status.st_mode)) {
        close(fd);
        throw runtimeError("cannot read " + label + ": it is a folder");
    }
    SF_INFO info{};
    // Cleared so that only an errno set by this open can make the message a system problem.
    errno = 0;
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file == nullptr) {
        const int error = errno;
        // With a null handle, sf_error gives the error of the last failed open.
        const int code = sf_error(nullptr);
        close(fd);
        std::string problem =
            code == SF_ERR_SYSTEM && error != 0 ? systemProblem(error) : openProblem(code);
        if (problem.empty()) problem = "libsndfile cannot open it";
        throw runtimeError("cannot read " + label + " as audio: " + problem);
    }
    // Both the libsndfile handle and the descriptor must be closed here, because no SndfileSource
    // owns them yet.
    if (info.channels > kMaxChannels) {
        sf_close(file);
        close(fd);
        throw runtimeError(label + " has " + std::to_string(info.channels) +
                           " channels; orvane renders mono and stereo files only");
    }
    // The device and inode of the input, so that a caller can tell it apart from the output.
    const FileIdentity identity{status.st_dev, status.st_ino, true};
    return std::make_unique<SndfileSource>(label, fd, file, info, identity);
}

// Looks up the lowercased extension in the table below. A bits value of 0 means the default:
// 32-bit float where the container takes float, 24-bit for FLAC. Ogg Vorbis refuses any explicit
// depth and sets no sample size or limit here.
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
    // The first entry whose extension matches decides, so each extension should appear only once.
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
        if (bits == 0) bits = major.takesFloat ? 32 : 24;
        if (bits == 32 && !major.takesFloat) {
            throw usageError(std::string("--bits: ") + major.name + " holds 16 or 24 bits, not 32");
        }
        // 16 and 24 give integer PCM; any other depth that reaches this line is stored as float.
        const int subtype = bits == 16   ? SF_FORMAT_PCM_16
                            : bits == 24 ? SF_FORMAT_PCM_24
                                         : SF_FORMAT_FLOAT;
        format.sndfileFormat = major.format | subtype;
        format.description =
            (bits == 32 ? std::string("32-bit float ") : std::to_string(bits) + "-bit ") +
            major.name;
        format.storesFloat = bits == 32;
        // FLAC compresses, so it has no fixed bytes per sample; its 0 goes together with a
        // maxDataBytes of 0. For 24-bit WAV this is 3.
        format.bytesPerSample = major.format == SF_FORMAT_FLAC ? 0 : bits / 8;
        format.maxDataBytes = major.maxDataBytes;
        // Only WAV may turn into RF64 when the audio could pass its limit.
        format.rf64WhenLarge = major.format == SF_FORMAT_WAV;
        return format;
    }
    // Reached for an unknown extension and for a path with none.
    throw usageError("cannot tell the output format from '" + path +
                     "': give it one of the extensions wav, aif, aiff, flac, ogg, caf, au, w64");
}

// Works out whether the audio may pass the container's limit and tries the settings on a throwaway
// encoder before creating the replacement file, so a refused setting leaves nothing on disk.
AudioWriter::AudioWriter(const OutputTarget& target, const OutputFormat& format, int channels,
                         double sampleRate, int64_t frames)
    : target_(target), format_(format), channels_(channels), maxDataBytes_(format.maxDataBytes) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = format.sndfileFormat;
    // For example, 16-bit stereo WAV holds (4294967296 − 65536) / 4 = 1073725440 frames, about 6.2
    // hours at 48 kHz. More frames, or an unknown count, counts as large. Formats with no limit
    // skip the division, so FLAC's zero bytes per sample never divides.
    const bool large =
        maxDataBytes_ > 0 &&
        (frames < 0 || frames > maxDataBytes_ / (int64_t{channels} * format.bytesPerSample));
    // WAV becomes RF64 with the same sample type and drops the limit; other limited formats keep
    // theirs.
    if (large && format.rf64WhenLarge) {
        info.format = SF_FORMAT_RF64 | (format.sndfileFormat & SF_FORMAT_SUBMASK);
        maxDataBytes_ = 0;
    }
    const std::string settings = std::to_string(channels) +
                                 (channels == 1 ? " channel" : " channels") + " at " +
                                 std::to_string(info.samplerate) + " Hz";
    // sf_format_check rejects impossible combinations, and encoderAccepts catches encoders that
    // refuse only when written to.
    if (!sf_format_check(&info) || !encoderAccepts(info)) {
        throw runtimeError("cannot write '" + target.named + "': " + format.description +
                           " cannot take " + settings);
    }
    // A known length over the limit, in a format with no way beyond it, is refused before any file
    // is made. An unknown length is instead watched in write. For example, 2,000,000,000 stereo
    // 16-bit frames report as 8.0 GB.
    if (large && frames >= 0 && maxDataBytes_ > 0) {
        throw runtimeError("cannot write '" + target.named + "': " +
                           orvane::format("%.1f GB", static_cast<double>(frames) * channels *
                                                         format.bytesPerSample / 1e9) +
                           " of " + format.description + " is more than the 4 GiB a " +
                           format.name + " file can hold; write .wav, .w64 or .caf instead");
    }

    replacement_ = std::make_unique<ReplacementFile>(target);
    errno = 0;
    // SF_FALSE: libsndfile's close leaves the replacement's descriptor open.
    file_ = sf_open_fd(replacement_->descriptor(), SFM_WRITE, &info, SF_FALSE);
    // fail discards the replacement just created before throwing.
    if (file_ == nullptr) {
        const int error = errno;
        const std::string words = libraryWords(sf_strerror(nullptr));
        fail(isSystemError(error) ? systemProblem(error)
                                  : format.description + " cannot take " + settings +
                                        (words.empty() ? "" : " (" + words + ")"));
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && frames < 0) {
        // Of unknown length, it may stay small after all: then plain WAV.
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    // Integer formats clip rather than wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() { discard(); }

// fail always throws after discarding, so nothing after a call to it runs. write relies on this to
// try its explanations in order.
void AudioWriter::fail(const std::string& problem) {
    discard();
    throw runtimeError("cannot write '" + target_.named + "': " + problem);
}

void AudioWriter::write(const float* interleaved, int64_t frames) {
    // Bytes are counted from the format's fixed sample size, not from what the encoder emits. For
    // example, 1024 stereo 24-bit frames count 1024 × 2 × 3 = 6144.
    const int64_t bytes = frames * channels_ * format_.bytesPerSample;
    // Checked before writing, so no frame past the limit reaches the file and the whole output is
    // discarded.
    if (maxDataBytes_ > 0 && dataBytes_ + bytes > maxDataBytes_) {
        fail("the output grew past the 4 GiB a " + format_.name +
             " file can hold; write .wav, .w64 or .caf instead");
    }
    dataBytes_ += bytes;
    errno = 0;
    // A short write is explained first by errno, then by a full folder, and last by libsndfile's
    // own words if it has any.
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        const int error = errno;
        const std::string words = libraryWords(sf_strerror(file_));
        if (isSystemError(error)) fail(systemProblem(error));
        if (folderIsFull(target_.folder)) fail(systemProblem(ENOSPC));
        fail("the " + format_.name + " encoder failed" + (words.empty() ? "" : " (" + words + ")"));
    }
}

// Must come after the last write. Closing the handle is what makes libsndfile write the final
// header.
void AudioWriter::commit() {
    // The header is written last; then the data must reach the disk before
    // the file takes the output's name.
    errno = 0;
    const int status = sf_close(file_);
    // Cleared before the status is checked, so the discard inside fail does not close the handle a
    // second time.
    file_ = nullptr;
    if (status != 0) {
        const int error = errno;
        fail(isSystemError(error)           ? systemProblem(error)
             : folderIsFull(target_.folder) ? systemProblem(ENOSPC)
                                            : "finishing the " + format_.name + " file failed");
    }
    // Reached only when the close succeeded.
    replacement_->commit();
}

// May run more than once: the handle is closed only while it is still open, which after commit it
// no longer is.
void AudioWriter::discard() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (replacement_) replacement_->discard();
}

}  // namespace orvane
