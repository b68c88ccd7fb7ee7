/*
 * Moves presets between parsed .fxp/.fxb files and a running instance. Loading reads and parses
 * the file and checks that its unique ID matches the plug-in's. It then either hands over a chunk
 * through effSetChunk or checks and sets each parameter, and ends by setting the program name.
 * Capturing reads a chunk when the plug-in sets effFlagsProgramChunks, else one getParameter per
 * parameter. A bank without chunks is taken by selecting each program in turn. Saving chooses
 * program or bank from the file name's extension.
 */
#include "host/plugin/presets.h"

#include <cmath>

#include "host/common/host_error.h"
#include "host/common/text.h"

namespace orvane {

namespace {

bool usesChunks(PluginInstance& plugin) {
    return (plugin.record()->flags & effFlagsProgramChunks) != 0;
}

std::string idText(int32_t id) {
    // Shows the ID both as its four characters and as eight hex digits, so either form can be
    // recognised in the message.
    return "'" + fourCharacters(id) + "' (" + format("0x%08x", static_cast<unsigned>(id)) + ")";
}

// Runs before anything is sent to the plug-in, so a preset for another plug-in changes nothing.
void requireSamePlugin(PluginInstance& plugin, int32_t presetId, const std::string& path) {
    const int32_t id = plugin.record()->uniqueID;
    if (presetId != id) {
        throw runtimeError("preset '" + path + "' belongs to the plug-in with ID " +
                           idText(presetId) + ", not to this one, " + idText(id));
    }
}

void setChunk(PluginInstance& plugin, const std::vector<uint8_t>& chunk, bool oneProgram,
              const std::string& path) {
    // Only the plug-in's flag decides this, not anything in the file.
    if (!usesChunks(plugin)) {
        throw runtimeError("preset '" + path +
                           "' holds a chunk, but the plug-in keeps no chunks (it is saved by "
                           "another version of the plug-in or is damaged)");
    }
    std::vector<uint8_t> copy = chunk;  // the plug-in may keep reading it only during the call
    // Index 1 means a single program and 0 a whole bank; an empty chunk is passed as a null
    // pointer with size 0.
    plugin.dispatch(effSetChunk, oneProgram ? 1 : 0, static_cast<intptr_t>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

void applyProgram(PluginInstance& plugin, const ProgramPreset& program, const std::string& path) {
    if (program.isChunk) {
        setChunk(plugin, program.chunk, true, path);
    } else {
        // The count must match exactly; the loops below run over the stored values, not over
        // numParams.
        if (program.numParams != plugin.numParams()) {
            throw runtimeError("preset '" + path + "' has " + std::to_string(program.numParams) +
                               " parameters, the plug-in " + std::to_string(plugin.numParams()));
        }
        // Every value is checked before any is set, so a bad file leaves the parameters untouched;
        // NaN fails the negated range test and is rejected too.
        for (size_t i = 0; i < program.values.size(); ++i) {
            const float value = program.values[i];
            if (!(value >= 0.0f && value <= 1.0f)) {
                throw runtimeError("preset '" + path + "': parameter " + std::to_string(i) +
                                   " is " + format("%g", value) + ", outside 0 to 1 (damaged?)");
            }
        }
        for (size_t i = 0; i < program.values.size(); ++i) {
            plugin.setParameter(static_cast<int32_t>(i), program.values[i]);
        }
    }
    // A copy, because dispatch takes a writable pointer and the program is const; the name goes to
    // whichever program is current, after both the chunk and the parameter paths.
    std::string name = program.name;
    plugin.dispatch(effSetProgramName, 0, 0, name.data());
}

std::vector<uint8_t> getChunk(PluginInstance& plugin, bool oneProgram) {
    void* data = nullptr;
    // The plug-in stores a pointer to its own buffer in `data` and answers the size; the bytes are
    // copied out at once.
    const intptr_t size = plugin.dispatch(effGetChunk, oneProgram ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr) {
        throw runtimeError("the plug-in says it keeps its state in chunks but gave none");
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

std::string plural(int32_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void loadPreset(PluginInstance& plugin, const std::string& path, int program) {
    const PresetFile file = parsePreset(readFileBytes(path), path);
    if (!file.isBank) {
        // A program number makes sense only for a bank, so giving one with a single-program file
        // is a usage error.
        if (program != kBankCurrentProgram) {
            throw usageError("--program chooses a program of a bank (.fxb); '" + path +
                             "' holds one program");
        }
        requireSamePlugin(plugin, file.program.pluginId, path);
        applyProgram(plugin, file.program, path);
        return;
    }
    const BankPreset& bank = file.bank;
    requireSamePlugin(plugin, bank.pluginId, path);
    // Checked against the bank's own count; a chunk bank is checked again against the plug-in's
    // count after its chunk is set.
    if (program != kBankCurrentProgram && program >= bank.numPrograms) {
        throw usageError("--program " + std::to_string(program) + ": the bank '" + path + "' has " +
                         plural(bank.numPrograms, "program") + ", numbered from 0");
    }
    if (bank.isChunk) {
        // The whole bank chunk is handed over before the program check at the next step, so that
        // usage error comes after the chunk is applied.
        setChunk(plugin, bank.chunk, false, path);
        if (program != kBankCurrentProgram) {
            if (program >= plugin.record()->numPrograms) {
                throw usageError("--program " + std::to_string(program) + ": the plug-in has " +
                                 plural(plugin.record()->numPrograms, "program"));
            }
            plugin.dispatch(effSetProgram, 0, program);
        }
        return;
    }
    if (bank.numPrograms == 0) throw runtimeError("preset '" + path + "' is an empty bank");
    // With no --program and a stored current program of 2, programs[2] is loaded.
    const int chosen = program == kBankCurrentProgram ? bank.currentProgram : program;
    applyProgram(plugin, bank.programs[static_cast<size_t>(chosen)], path);
}

ProgramPreset captureProgram(PluginInstance& plugin) {
    ProgramPreset program;
    program.pluginId = plugin.record()->uniqueID;
    program.pluginVersion = plugin.record()->version;
    program.numParams = plugin.numParams();
    // rawText keeps the name exactly as the plug-in wrote it, surrounding white space included.
    program.name = plugin.rawText(effGetProgramName);
    program.isChunk = usesChunks(plugin);
    if (program.isChunk) {
        program.chunk = getChunk(plugin, true);
    } else {
        for (int32_t i = 0; i < plugin.numParams(); ++i) {
            program.values.push_back(plugin.getParameter(i));
        }
    }
    return program;
}

BankPreset captureBank(PluginInstance& plugin) {
    BankPreset bank;
    bank.pluginId = plugin.record()->uniqueID;
    bank.pluginVersion = plugin.record()->version;
    bank.numPrograms = plugin.record()->numPrograms;
    // An answer outside 0 to numPrograms - 1 (for example -1) is stored as program 0.
    const intptr_t current = plugin.dispatch(effGetProgram);
    bank.currentProgram =
        current >= 0 && current < bank.numPrograms ? static_cast<int32_t>(current) : 0;
    bank.isChunk = usesChunks(plugin);
    if (bank.isChunk) {
        bank.chunk = getChunk(plugin, false);
        return bank;
    }
    for (int32_t i = 0; i < bank.numPrograms; ++i) {
        // captureProgram reads whichever program is current, so each one is selected first; the
        // original is selected again after the loop.
        plugin.dispatch(effSetProgram, 0, i);
        bank.programs.push_back(captureProgram(plugin));
    }
    plugin.dispatch(effSetProgram, 0, bank.currentProgram);
    return bank;
}

void savePreset(PluginInstance& plugin, const std::string& path) {
    const std::string lower = lowercase(path);
    // The extension is matched case-insensitively, so ".FXB" writes a bank; any other name, ".fxp"
    // or none, writes a program.
    writeFileBytes(path, endsWith(lower, ".fxb") ? serializeBank(captureBank(plugin))
                                                 : serializeProgram(captureProgram(plugin)));
}

void selectProgram(PluginInstance& plugin, int program) {
    // Only the upper bound is checked here.
    if (program >= plugin.record()->numPrograms) {
        throw usageError("--program " + std::to_string(program) + ": the plug-in has " +
                         plural(plugin.record()->numPrograms, "program") + ", numbered from 0");
    }
    plugin.dispatch(effSetProgram, 0, program);
}

}  // namespace orvane
