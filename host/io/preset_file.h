// Preset files in the layout every VST 2 host reads and writes: a program
// (.fxp) or a bank of programs (.fxb), big-endian fields throughout.
//
//   program: 'CcnK', size of the rest, 'FxCk' (parameter values) or 'FPCh'
//            (an opaque chunk), format version, plug-in ID, plug-in
//            version, parameter count, name (28 bytes, zero-padded), then
//            the values as floats or the chunk's size and bytes.
//   bank:    'CcnK', size of the rest, 'FxBk' (whole programs) or 'FBCh'
//            (an opaque chunk), format version (1, or 2 with the current
//            program), plug-in ID, plug-in version, program count, current
//            program (version 2) and zeros to 128 bytes, then the programs
//            or the chunk's size and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct ProgramPreset {
    bool isChunk = false;        // 'FPCh' when true, else 'FxCk'
    int32_t pluginId = 0;        // the plug-in's unique ID
    int32_t pluginVersion = 0;   // the plug-in's own version number
    int32_t numParams = 0;       // as the plug-in declares, also for a chunk
    std::string name;            // at most 27 characters are stored
    std::vector<float> values;   // isChunk false: one per parameter, in [0, 1]
    std::vector<uint8_t> chunk;  // isChunk true: the plug-in's state
};

struct BankPreset {
    bool isChunk = false;  // 'FBCh' when true, else 'FxBk'
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    int32_t numPrograms = 0;
    int32_t currentProgram = 0;           // 0 in a version-1 bank
    std::vector<ProgramPreset> programs;  // isChunk false: numPrograms of them
    std::vector<uint8_t> chunk;           // isChunk true: the plug-in's bank state
};

// What a preset file holds: exactly one of the two.
struct PresetFile {
    bool isBank = false;
    ProgramPreset program;
    BankPreset bank;
};

// Parses the bytes of a .fxp or .fxb file. Throws a runtime HostError naming
// `path` for a wrong magic, a size that disagrees with the file, or a count
// out of reason.
PresetFile parsePreset(const std::vector<uint8_t>& bytes, const std::string& path);

std::vector<uint8_t> serializeProgram(const ProgramPreset& program);
std::vector<uint8_t> serializeBank(const BankPreset& bank);

// Whole-file reading and writing; both throw a runtime HostError naming `path`.
// Writing checks `path` as audio output is checked (a write-protected file
// or a folder is refused, links are followed, mode and owner kept) and goes
// through a temporary file renamed into place.
std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace orvane
