// Presets: .fxp and .fxb files written by `orvane preset save` load back
// bit-identically, files laid out by hand load as other hosts write them, and
// a preset of another plug-in or a damaged one is refused with one line.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "flanger/flanger_parameter_index.h"
#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, so a
// missing output fails the comparisons.
std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Binary mode and an explicit size write the bytes exactly, zeros included, over any earlier file,
// so damaged or partial layouts can be planted.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Big-endian fields, laid out here independently of orvane's own writer.
struct Layout {
    // The bytes built so far; each method appends to them and returns *this so that calls chain,
    // and .bytes takes the result.
    std::vector<uint8_t> bytes;
    Layout& text(const char* four) {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    Layout& int32(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    // The float's bit pattern goes through memcpy and is written as a big-endian integer, so any
    // value, NaN included, keeps its exact bits.
    Layout& float32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return int32(bits);
    }
    // Pads with zero bytes to exactly size; size must be at least text.size(), since the
    // difference is unsigned.
    Layout& name(const std::string& text, size_t size) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), size - text.size(), 0);
        return *this;
    }
    Layout& append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// An Orvane program of parameter values, as any host writes it.
std::vector<uint8_t> orvaneProgram(const std::string& name, const std::vector<float>& values,
                                   const char* id = "OrVn") {
    Layout body;
    body.text("FxCk").int32(1).text(id).int32(1).int32(static_cast<uint32_t>(values.size()));
    body.name(name, 28);
    for (float value : values) body.float32(value);
    // The body is 20 bytes of tags and integers, the 28-byte name and 4 bytes per value, 72 bytes
    // for six values; CcnK and that size before it make an 80-byte file.
    return Layout()
        .text("CcnK")
        .int32(static_cast<uint32_t>(body.bytes.size()))
        .append(body.bytes)
        .bytes;
}

// Six normalized values in the host's parameter order, the count the host checks a program
// against.
const std::vector<float> kDefaults = {0.04f, 0.03f, 0.22f, 0.0f, 0.0f, 0.0f};

TEST(Preset, SavedProgramLoadsIntoAFreshInstanceBitIdentically) {
    ScratchFolder folder;
    // 0.123456 is given as text and must parse to the same float as the literal below for the
    // bytes to match.
    RunResult run = runOrvane({"preset", "save", "deep.fxp", "--set", "feedback=0.8", "--set",
                               "max=0.9", "--set", "rate=0.123456"},
                              folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The file is the documented layout: Orvane keeps no chunks, so values.
    std::vector<float> values = kDefaults;
    // Indices from the flanger's parameter index header place each value at the position the host
    // writes it.
    values[flanger::kFeedback] = 0.8f, values[flanger::kMax] = 0.9f,
    values[flanger::kRate] = 0.123456f;
    // Byte equality with a layout built by hand checks the file format itself, not just a round
    // trip; the program name comes out as Default.
    EXPECT_EQ(bytesOf(folder / "deep.fxp"), orvaneProgram("Default", values));

    // Loading a preset and saving with nothing set must reproduce the file byte for byte, so
    // loading sets exactly the stored values and no others.
    run = runOrvane({"preset", "save", "again.fxp", "--preset", "deep.fxp"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bytesOf(folder / "again.fxp"), bytesOf(folder / "deep.fxp"));

    // A render with the preset is the render with the same values set.
    const Channels input = {noise(6000, 1), noise(6000, 2)};
    writeAudio(folder / "in.wav", input, kSampleRate);
    run = runOrvane({"render", "in.wav", "out.wav", "--preset", "deep.fxp"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Channels expected = referenceRender(
        input, kSampleRate, 512,
        {{flanger::kFeedback, 0.8f}, {flanger::kMax, 0.9f}, {flanger::kRate, 0.123456f}});
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_TRUE(sameSamples(expected[0], output.channels[0]));
    EXPECT_TRUE(sameSamples(expected[1], output.channels[1]));
}

TEST(Preset, BankWrittenByAnotherHostLoadsTheChosenProgram) {
    ScratchFolder folder;
    std::vector<float> first = kDefaults, second = kDefaults;
    first[flanger::kFeedback] = 0.1f;
    second[flanger::kFeedback] = 0.7f;
    second[flanger::kRate] = 0.5f;
    // A version-2 bank whose current program is 1.
    Layout body;
    // After the header integers come 124 zero bytes, then each program as a complete CcnK block,
    // exactly as orvaneProgram builds an .fxp file.
    body.text("FxBk").int32(2).text("OrVn").int32(1).int32(2).int32(1).name("", 124);
    body.append(orvaneProgram("First", first)).append(orvaneProgram("Second", second));
    writeBytes(folder / "bank.fxb", Layout()
                                        .text("CcnK")
                                        .int32(static_cast<uint32_t>(body.bytes.size()))
                                        .append(body.bytes)
                                        .bytes);

    // No --program takes the bank's current program; the separate and the = forms of the option
    // both work.
    const struct {
        std::vector<std::string> program;
        float feedback;
        const char* name;
    } kCases[] = {{{}, 0.7f, "Second"},
                  {{"--program", "0"}, 0.1f, "First"},
                  {{"--program=1"}, 0.7f, "Second"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"preset", "save", "out.fxp", "--preset", "bank.fxb"};
        arguments.insert(arguments.end(), c.program.begin(), c.program.end());
        const RunResult run = runOrvane(arguments, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Each saved program keeps its own name; the expected layout is chosen by feedback, exact
        // here since both sides use the same float literals.
        EXPECT_EQ(bytesOf(folder / "out.fxp"),
                  orvaneProgram(c.name, c.feedback == 0.1f ? first : second));
    }
}

// A plug-in that keeps its state in chunks, has three programs and reads
// its parameter texts back.
TEST(Preset, ChunkProgramsAndBanksRoundTripThroughAFreshInstance) {
    ScratchFolder folder;
    // "40%" goes through the plug-in's own text parsing.
    RunResult run = runOrvane(
        {"preset", "save", "p.fxp", "--plugin", TEST_PLUGIN_PRESET_CHUNKS, "--set", "gain=40%"},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> program = bytesOf(folder / "p.fxp");
    ASSERT_GT(program.size(), 60u);
    // Offsets 8 to 11 follow the CcnK tag and the size, so they hold the type tag: FPCh for a
    // chunk program, FxCk for a program of values.
    EXPECT_EQ(std::string(program.begin() + 8, program.begin() + 12), "FPCh");
    float gain = 0.4f;
    std::vector<uint8_t> chunk = {'T', 'C', 'k', '1'};
    chunk.insert(chunk.end(), reinterpret_cast<uint8_t*>(&gain),
                 reinterpret_cast<uint8_t*>(&gain) + 4);
    // The last 8 bytes are TCk1 and the gain, built from the float's memory and so in host byte
    // order, unlike the big-endian header; 40% must give exactly 0.4f.
    EXPECT_EQ(std::vector<uint8_t>(program.end() - 8, program.end()), chunk);

    run = runOrvane(
        {"preset", "save", "q.fxp", "--plugin", TEST_PLUGIN_PRESET_CHUNKS, "--preset", "p.fxp"},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bytesOf(folder / "q.fxp"), program);

    // A bank: saved whole as a chunk, with program 2 (gain 0.75) chosen on load.
    run = runOrvane(
        {"preset", "save", "b.fxb", "--plugin", TEST_PLUGIN_PRESET_CHUNKS, "--set", "gain=0.3"},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> bank = bytesOf(folder / "b.fxb");
    ASSERT_GT(bank.size(), 12u);
    // A bank of a chunk plug-in is tagged FBCh and holds the whole state as one chunk.
    EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FBCh");
    run = runOrvane(
        {"preset", "save", "c.fxb", "--plugin", TEST_PLUGIN_PRESET_CHUNKS, "--preset", "b.fxb"},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bytesOf(folder / "c.fxb"), bank);

    const std::vector<float> input = noise(3000, 3);
    writeAudio(folder / "in.wav", {input}, kSampleRate);
    const struct {
        std::vector<std::string> preset;
        float gain;
    } kRenders[] = {{{"--preset", "p.fxp"}, 0.4f},
                    {{"--preset", "b.fxb"}, 0.3f},  // the bank's current program, 0
                    {{"--preset", "b.fxb", "--program", "2"}, 0.75f}};
    // The --set gain went into the current program 0 of b.fxb while program 2 kept its 0.75, so
    // the bank must carry every program, not just the current one.
    for (const auto& c : kRenders) {
        SCOPED_TRACE(c.preset.back());
        std::vector<std::string> arguments = {"render", "in.wav", "out.wav", "--plugin",
                                              TEST_PLUGIN_PRESET_CHUNKS};
        arguments.insert(arguments.end(), c.preset.begin(), c.preset.end());
        run = runOrvane(arguments, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<float> expected(input.size());
        for (size_t i = 0; i < input.size(); ++i) expected[i] = c.gain * input[i];
        EXPECT_TRUE(sameSamples(expected, readAudio(folder / "out.wav").channels.at(0)));
    }
}

TEST(Preset, ForeignOrDamagedPresetsAreRefusedWithOneLine) {
    ScratchFolder folder;
    // A chunk program and bank of the chunk plug-in supply a real foreign ID and a bank with three
    // programs.
    ASSERT_EQ(runOrvane({"preset", "save", "chunk.fxp", "--plugin", TEST_PLUGIN_PRESET_CHUNKS},
                        folder.path())
                  .exitCode,
              0);
    ASSERT_EQ(runOrvane({"preset", "save", "bank.fxb", "--plugin", TEST_PLUGIN_PRESET_CHUNKS},
                        folder.path())
                  .exitCode,
              0);
    // The valid 80-byte program that the damaged copies below start from.
    const std::vector<uint8_t> good = orvaneProgram("Default", kDefaults);
    writeBytes(folder / "foreign.fxp", orvaneProgram("Default", kDefaults, "MVrb"));
    writeBytes(folder / "short.fxp", std::vector<uint8_t>(good.begin(), good.end() - 3));
    writeBytes(folder / "five.fxp", orvaneProgram("Default", {0, 0, 0, 0, 0}));
    // NaN as the sixth value, which the message names as parameter 5, counting from 0.
    writeBytes(folder / "nan.fxp", orvaneProgram("Default", {0, 0, 0, 0, 0, std::nanf("")}));
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    writeBytes(folder / "magic.fxp", magic);
    std::vector<uint8_t> huge = good;
    // Tags and integers sit at 0, 4, 8, 12, 16 and 20, so the count begins at 24 and this is its
    // most significant byte: 0x7f000006 is 2130706438.
    huge[24] = 0x7f;  // the parameter count
    writeBytes(folder / "huge.fxp", huge);
    // A chunk preset claiming to be Orvane's: Orvane keeps no chunks.
    std::vector<uint8_t> chunkForOrvane = bytesOf(folder / "chunk.fxp");
    // Offset 16 is the plug-in ID, so the chunk file now names this host's ID while still holding
    // a chunk.
    std::memcpy(&chunkForOrvane[16], "OrVn", 4);
    writeBytes(folder / "orvane-chunk.fxp", chunkForOrvane);
    writeBytes(folder / "empty.fxp", {});

    // Exit 1 for a file that is unreadable or does not fit; exit 2 when --program itself does not
    // fit the file or the plug-in.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } kCases[] = {
        {{"--preset", "foreign.fxp"},
         1,
         "belongs to the plug-in with ID 'MVrb' (0x4d567262), not to this one, 'OrVn'"},
        {{"--preset", "chunk.fxp"}, 1, "belongs to the plug-in with ID 'TChk'"},
        {{"--preset", "short.fxp"}, 1, "its header says 72 bytes follow, the file has 69"},
        {{"--preset", "five.fxp"}, 1, "has 5 parameters, the plug-in 6"},
        {{"--preset", "nan.fxp"}, 1, "parameter 5 is nan, outside 0 to 1"},
        {{"--preset", "magic.fxp"}, 1, "not a preset file (it does not begin with 'CcnK')"},
        {{"--preset", "empty.fxp"}, 1, "not a preset file"},
        {{"--preset", "huge.fxp"}, 1, "the parameter count is 2130706438, which no plug-in has"},
        {{"--preset", "orvane-chunk.fxp"}, 1, "holds a chunk, but the plug-in keeps no chunks"},
        {{"--preset", "missing.fxp"}, 1, "cannot read 'missing.fxp': No such file or directory"},
        {{"--preset", "chunk.fxp", "--program", "1"}, 2, "--program chooses a program of a bank"},
        {{"--preset", "bank.fxb", "--program", "3", "--plugin", TEST_PLUGIN_PRESET_CHUNKS},
         2,
         "the bank 'bank.fxb' has 3 programs, numbered from 0"},
        {{"--program", "1"}, 2, "--program 1: the plug-in has 1 program"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = {"preset", "save", "out.fxp"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = runOrvane(arguments, folder.path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        // Each refusal is exactly one line on standard error.
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        // Render refuses the same way, before it writes anything.
        arguments[0] = "render", arguments[1] = "--demo", arguments[2] = "out.wav";
        EXPECT_EQ(runOrvane(arguments, folder.path()).exitCode, c.exitCode);
    }
    // Checked once at the end, after all runs of both commands: neither output name exists, so no
    // refusal left a file.
    const std::vector<std::string> entries = folder.entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "out.fxp"), 0);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "out.wav"), 0);
}

TEST(Preset, SavingKeepsWhatTheFileItReplacesIs) {
    ScratchFolder folder;
    ASSERT_EQ(runOrvane({"preset", "save", "kept.fxp"}, folder.path()).exitCode, 0);
    const std::vector<uint8_t> defaults = bytesOf(folder / "kept.fxp");
    // A write-protected file is refused and left as it was.
    ASSERT_EQ(chmod((folder / "kept.fxp").c_str(), 0444), 0);
    RunResult run = runOrvane({"preset", "save", "kept.fxp", "--set", "feedback=1"}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "cannot write 'kept.fxp': the file is write-protected"))
        << run.err;
    EXPECT_EQ(bytesOf(folder / "kept.fxp"), defaults);
    // A link stays a link, its target gets the preset, with its mode.
    ASSERT_EQ(runOrvane({"preset", "save", "private.fxp"}, folder.path()).exitCode, 0);
    ASSERT_EQ(chmod((folder / "private.fxp").c_str(), 0600), 0);
    // A relative link target is resolved from the link's folder, the scratch folder here.
    ASSERT_EQ(symlink("private.fxp", (folder / "link.fxp").c_str()), 0);
    run = runOrvane({"preset", "save", "link.fxp", "--set", "feedback=1"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat status {};
    // lstat looks at the link itself and stat at its target, so the two checks tell that the link
    // was kept and the target kept its 0600 mode.
    ASSERT_EQ(lstat((folder / "link.fxp").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat((folder / "private.fxp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The target's bytes changed, so the new preset went through the link.
    EXPECT_NE(bytesOf(folder / "private.fxp"), defaults);
    // A folder is refused.
    run = runOrvane({"preset", "save", "."}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "it is a folder")) << run.err;
}

TEST(Preset, SetTakesTheTextThePluginShowsWhereItReadsTexts) {
    ScratchFolder folder;
    // Orvane does not read parameter texts: a clear error, not a guess.
    RunResult run = runOrvane({"preset", "save", "o.fxp", "--set", "feedback=50%"}, folder.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err,
                         "'50%' is not a number from 0 to 1, and the plug-in does not read "
                         "parameter texts"))
        << run.err;
    run = runOrvane({"preset", "save", "o.fxp", "--set", "feedback=1.5"}, folder.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "1.5 is outside the parameter range 0 to 1")) << run.err;
    // The stand-in reads "NN%"; a text it cannot read is refused.
    run = runOrvane(
        {"preset", "save", "o.fxp", "--plugin", TEST_PLUGIN_PRESET_CHUNKS, "--set", "gain=loud"},
        folder.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "--set gain: 'loud' is not a number from 0 to 1")) << run.err;
}

}  // namespace
}  // namespace endtoend
