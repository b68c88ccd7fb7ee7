/*
 * Reads and writes VST 2 preset files, either a single program or a bank, as images of big-endian
 * fields, and moves whole files between disk and memory. parsePreset checks the leading 'CcnK' and
 * the kind word, then hands off to parseBank or parseProgram. A bank of whole programs calls
 * parseProgram once per embedded program, passing each program's end offset on as the start of the
 * next. Reader walks a byte range and throws a HostError naming the file on any read past its end,
 * so every field read is bounds-checked. Writer appends fields in the same order and byte layout,
 * and patchSize fills in the size at offset 4 once the image is complete. writeFileBytes leaves
 * replacing the file to ReplacementFile.
 */
#include "host/io/preset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/vst2_abi.h"
#include "host/common/host_error.h"
#include "host/common/text.h"
#include "host/io/file_problem.h"
#include "host/io/output_target.h"
#include "host/io/replacement_file.h"

namespace orvane {

namespace {

// The magic word at the start of a file and at the start of each program inside a bank, compared
// with values read by Reader::int32.
constexpr int32_t kChunkMagic = VST2_FOURCC('C', 'c', 'n', 'K');
constexpr int32_t kProgramValues = VST2_FOURCC('F', 'x', 'C', 'k');
constexpr int32_t kProgramChunk = VST2_FOURCC('F', 'P', 'C', 'h');
constexpr int32_t kBankPrograms = VST2_FOURCC('F', 'x', 'B', 'k');
constexpr int32_t kBankChunk = VST2_FOURCC('F', 'B', 'C', 'h');

// Fixed width of the name field. A written name keeps at most 27 bytes so at least one zero
// follows it. A read name stops at the first zero or after 28 bytes.
constexpr size_t kNameBytes = 28;
// No plug-in has anywhere near this many; a larger count is a damaged file.
constexpr int32_t kMaxCount = 1 << 20;
// Files of presets stay far below this; larger ones are refused before reading.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

// A cursor over bytes_ from at_ up to end_. Each read first asks need whether enough bytes remain,
// so a damaged size or count throws instead of reading past end_. It holds references to the byte
// vector and the path, so both must outlive it.
class Reader {
   public:
    Reader(const std::vector<uint8_t>& bytes, size_t begin, size_t end, const std::string& path)
        : bytes_(bytes), at_(begin), end_(end), path_(path) {}

    int32_t int32(const char* what) {
        need(4, what);
        uint32_t value = 0;
        // Most significant byte first: the bytes 00 00 01 02 give 258.
        for (int i = 0; i < 4; ++i) value = (value << 8) | bytes_[at_++];
        return static_cast<int32_t>(value);
    }
    float float32(const char* what) {
        // A float is stored as its 32-bit pattern in the same byte order, and memcpy reinterprets
        // those bits without converting the value.
        const uint32_t bits = static_cast<uint32_t>(int32(what));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::vector<uint8_t> bytes(size_t count, const char* what) {
        need(count, what);
        std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return out;
    }
    void skip(size_t count, const char* what) {
        need(count, what);
        at_ += count;
    }
    size_t at() const { return at_; }
    // Cannot underflow, because need refuses any count larger than this, which keeps at_ at or
    // below end_.
    size_t left() const { return end_ - at_; }
    [[noreturn]] void fail(const std::string& problem) const {
        throw runtimeError("preset '" + path_ + "': " + problem);
    }

   private:
    void need(size_t count, const char* what) const {
        // Comparing against end_ - at_ rather than at_ + count means a huge count from a damaged
        // field cannot overflow.
        if (count > end_ - at_) {
            fail(std::string("the file ends inside ") + what + " (it is cut short or damaged)");
        }
    }
    const std::vector<uint8_t>& bytes_;
    size_t at_;
    size_t end_;
    const std::string& path_;
};

// Builds a file image in `bytes` with the layout Reader expects; serializers write a placeholder 0
// as the size and call patchSize last.
class Writer {
   public:
    void int32(int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
        }
    }
    void float32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        int32(static_cast<int32_t>(bits));
    }
    void append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    // Fills in the size field at offset 4: the bytes after it.
    void patchSize() {
        // The size goes through a second Writer to get the same byte order. For example, a 60-byte
        // image gets 52 written into bytes 4 to 7. The image must already be at least 8 bytes
        // long.
        Writer size;
        size.int32(static_cast<int32_t>(bytes.size() - 8));
        std::memcpy(&bytes[4], size.bytes.data(), 4);
    }
    std::vector<uint8_t> bytes;
};

// The chunk's size and bytes, the size checked against what follows.
std::vector<uint8_t> sizedChunk(Reader& reader) {
    // The declared size must be non-negative and no larger than what remains. For example, 10
    // bytes declared with 6 left fails here with both numbers, not later inside bytes().
    const int32_t size = reader.int32("the chunk size");
    if (size < 0 || static_cast<size_t>(size) > reader.left()) {
        reader.fail("its chunk size is " + std::to_string(size) + " bytes, " +
                    std::to_string(reader.left()) + " follow");
    }
    return reader.bytes(static_cast<size_t>(size), "the chunk");
}

std::string kindName(int32_t kind) { return "'" + fourCharacters(kind) + "'"; }

// Rejects any count above kMaxCount. This keeps later loops and the numParams * 4 length check
// small, at most 4 MiB of values.
int32_t count(Reader& reader, const char* what) {
    const int32_t value = reader.int32(what);
    if (value < 0 || value > kMaxCount) {
        reader.fail(std::string(what) + " is " + std::to_string(value) +
                    ", which no plug-in has (a damaged file)");
    }
    return value;
}

// Reads one program from its 'CcnK' on; `end` is where its size says it ends.
ProgramPreset parseProgram(const std::vector<uint8_t>& bytes, size_t begin, const std::string& path,
                           size_t* next) {
    // This reader spans the rest of the file only long enough to read the magic and the size.
    Reader reader(bytes, begin, bytes.size(), path);
    if (reader.int32("the header") != kChunkMagic) {
        reader.fail("not a preset file (it does not begin with 'CcnK')");
    }
    const int32_t size = reader.int32("the header");
    if (size < 0 || static_cast<size_t>(size) > reader.left()) {
        reader.fail("its header says " + std::to_string(size) + " bytes follow, the file has " +
                    std::to_string(reader.left()));
    }
    // The absolute offset just past this program. For example, a program at offset 156 reads its
    // magic and size up to 164, and a size of 100 makes end 264.
    const size_t end = reader.at() + static_cast<size_t>(size);
    // Confining the body to that range keeps one program's fields from running into the next
    // program of a bank.
    Reader body(bytes, reader.at(), end, path);
    ProgramPreset program;
    const int32_t kind = body.int32("the header");
    if (kind != kProgramValues && kind != kProgramChunk) {
        body.fail("kind " + kindName(kind) + " is not a program ('FxCk' or 'FPCh')");
    }
    program.isChunk = kind == kProgramChunk;
    body.int32("the header");  // the format's version: 1, read by nobody
    program.pluginId = body.int32("the header");
    program.pluginVersion = body.int32("the header");
    // For a chunk program the count is only recorded; it does not limit the chunk's length.
    program.numParams = count(body, "the parameter count");
    const std::vector<uint8_t> name = body.bytes(kNameBytes, "the program name");
    // strnlen stops at the first zero or at 28 bytes, so a name with no terminator still yields at
    // most 28 characters.
    program.name.assign(reinterpret_cast<const char*>(name.data()),
                        strnlen(reinterpret_cast<const char*>(name.data()), kNameBytes));
    if (program.isChunk) {
        // Any bytes of the body after the chunk are left unread.
        program.chunk = sizedChunk(body);
    } else {
        // A values program must fill its body exactly. With 3 parameters, a 12-byte body is
        // accepted and a 16-byte body fails here.
        if (static_cast<size_t>(program.numParams) * 4 != body.left()) {
            body.fail("it says " + std::to_string(program.numParams) + " parameters but holds " +
                      std::to_string(body.left()) + " bytes of values");
        }
        for (int32_t i = 0; i < program.numParams; ++i) {
            program.values.push_back(body.float32("the values"));
        }
    }
    *next = end;
    return program;
}

// Unlike an embedded program, whose size only has to fit, the bank's size must match the file's
// remaining length exactly.
BankPreset parseBank(const std::vector<uint8_t>& bytes, const std::string& path) {
    Reader reader(bytes, 0, bytes.size(), path);
    reader.skip(4, "the header");  // 'CcnK', checked by the caller
    const int32_t size = reader.int32("the header");
    if (size < 0 || static_cast<size_t>(size) != reader.left()) {
        reader.fail("its header says " + std::to_string(size) + " bytes follow, the file has " +
                    std::to_string(reader.left()));
    }
    BankPreset bank;
    // Any kind other than 'FBCh' is treated as a list of programs; parsePreset only calls this for
    // 'FxBk' or 'FBCh'.
    bank.isChunk = reader.int32("the header") == kBankChunk;
    const int32_t version = reader.int32("the header");
    bank.pluginId = reader.int32("the header");
    bank.pluginVersion = reader.int32("the header");
    bank.numPrograms = count(reader, "the program count");
    const int32_t current = reader.int32("the header");
    // A version-1 bank's current-program field is read and ignored. A version-2 value outside the
    // program range becomes 0: current 5 in a 4-program bank gives 0. A bank with 0 programs keeps
    // any non-negative value.
    bank.currentProgram = version >= 2 ? current : 0;
    if (bank.currentProgram < 0 ||
        (bank.numPrograms > 0 && bank.currentProgram >= bank.numPrograms)) {
        bank.currentProgram = 0;
    }
    // Reserved bytes, skipped unread; the programs or the chunk start at offset 156.
    reader.skip(124, "the header");
    if (bank.isChunk) {
        bank.chunk = sizedChunk(reader);
        return bank;
    }
    // Absolute offset of the next program, moved past each one through parseProgram's `next`.
    // Bytes after the last counted program are not read.
    size_t at = reader.at();
    for (int32_t i = 0; i < bank.numPrograms; ++i) {
        // This catches a count larger than the programs present when the file ends on a program
        // boundary. Otherwise parseProgram's own bounds checks throw.
        if (at >= bytes.size()) {
            reader.fail("it says " + std::to_string(bank.numPrograms) + " programs but holds " +
                        std::to_string(i));
        }
        ProgramPreset program = parseProgram(bytes, at, path, &at);
        if (program.isChunk)
            reader.fail("program " + std::to_string(i) + " of the bank is a chunk");
        // Each embedded program must be a values program whose plug-in ID is the bank's.
        if (program.pluginId != bank.pluginId) {
            reader.fail("program " + std::to_string(i) + " belongs to plug-in '" +
                        fourCharacters(program.pluginId) + "', the bank to '" +
                        fourCharacters(bank.pluginId) + "'");
        }
        bank.programs.push_back(std::move(program));
    }
    return bank;
}

// Writes the 56-byte fixed part of a program: magic, placeholder size, kind, format version 1,
// IDs, parameter count and name.
void writeProgramHeader(Writer& writer, int32_t kind, const ProgramPreset& program) {
    writer.int32(kChunkMagic);
    writer.int32(0);  // the size, patched at the end
    writer.int32(kind);
    writer.int32(1);
    writer.int32(program.pluginId);
    writer.int32(program.pluginVersion);
    writer.int32(program.numParams);
    // A 30-character name keeps its first 27 bytes and gets one zero of padding, so the 28-byte
    // field always ends in a zero.
    const size_t length = std::min(program.name.size(), kNameBytes - 1);
    writer.append(std::vector<uint8_t>(program.name.begin(),
                                       program.name.begin() + static_cast<std::ptrdiff_t>(length)));
    writer.zeros(kNameBytes - length);
}

}  // namespace

PresetFile parsePreset(const std::vector<uint8_t>& bytes, const std::string& path) {
    Reader reader(bytes, 0, bytes.size(), path);
    // Input shorter than 12 bytes gets this message, not the reader's "ends inside the header".
    if (bytes.size() < 12 || reader.int32("the header") != kChunkMagic) {
        reader.fail("not a preset file (it does not begin with 'CcnK')");
    }
    // The size is skipped here; parseBank and parseProgram each read it again from offset 0 and
    // check it.
    reader.int32("the header");
    const int32_t kind = reader.int32("the header");
    PresetFile file;
    if (kind == kBankPrograms || kind == kBankChunk) {
        file.isBank = true;
        file.bank = parseBank(bytes, path);
        return file;
    }
    if (kind != kProgramValues && kind != kProgramChunk) {
        reader.fail("kind " + kindName(kind) +
                    " is neither a program ('FxCk', 'FPCh') nor a bank ('FxBk', 'FBCh')");
    }
    size_t end = 0;
    file.program = parseProgram(bytes, 0, path, &end);
    // A program file must end exactly where its header says. For example, in a 300-byte file whose
    // program ends at 296, the 4 extra bytes fail here.
    if (end != bytes.size()) {
        reader.fail(std::to_string(bytes.size() - end) + " bytes follow the end its header gives");
    }
    return file;
}

// Values are written as values.size() floats after numParams, so parsePreset accepts the result
// only when the two agree.
std::vector<uint8_t> serializeProgram(const ProgramPreset& program) {
    Writer writer;
    writeProgramHeader(writer, program.isChunk ? kProgramChunk : kProgramValues, program);
    if (program.isChunk) {
        writer.int32(static_cast<int32_t>(program.chunk.size()));
        writer.append(program.chunk);
    } else {
        for (float value : program.values) writer.float32(value);
    }
    // Done last, once the whole image exists.
    writer.patchSize();
    return writer.bytes;
}

// Always writes format version 2, so currentProgram is stored. numPrograms is written as given,
// separately from programs.size(), and each program is a complete image with its own magic and
// size.
std::vector<uint8_t> serializeBank(const BankPreset& bank) {
    Writer writer;
    writer.int32(kChunkMagic);
    writer.int32(0);
    writer.int32(bank.isChunk ? kBankChunk : kBankPrograms);
    writer.int32(2);
    writer.int32(bank.pluginId);
    writer.int32(bank.pluginVersion);
    writer.int32(bank.numPrograms);
    writer.int32(bank.currentProgram);
    // Reserved bytes, zeroed; they make the header 156 bytes, matching what parseBank skips.
    writer.zeros(124);
    if (bank.isChunk) {
        writer.int32(static_cast<int32_t>(bank.chunk.size()));
        writer.append(bank.chunk);
    } else {
        for (const ProgramPreset& program : bank.programs) writer.append(serializeProgram(program));
    }
    writer.patchSize();
    return writer.bytes;
}

// Sizes the buffer from fstat and reads until it is full. It refuses anything that is not a
// regular file, or is larger than kMaxFileBytes, before allocating.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw runtimeError("cannot read '" + path + "': " + std::strerror(errno));
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileBytes) {
        close(fd);
        throw runtimeError("cannot read '" + path + "': " +
                           (S_ISDIR(status.st_mode) ? "it is a folder" : "not a preset file"));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 bytes before the buffer is full means the file got shorter after fstat
        // measured it.
        if (got <= 0) {
            const std::string problem = got < 0 ? std::strerror(errno) : "the file shrank";
            close(fd);
            throw runtimeError("cannot read '" + path + "': " + problem);
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    return bytes;
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The same checks and care as for audio output: links followed,
    // write-protected files refused, mode and owner kept.
    ReplacementFile file(planOutput(path, FileIdentity{}));
    // Loops over partial writes and retries interrupted ones. file.fail removes the temporary file
    // before throwing.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(file.descriptor(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) file.fail(wrote < 0 ? systemProblem(errno) : "nothing was written");
        done += static_cast<size_t>(wrote);
    }
    // Reached only after every byte is written; if anything throws first, ReplacementFile's
    // destructor removes the temporary file.
    file.commit();
}

}  // namespace orvane
