// Presets between files and a plug-in instance: loading a .fxp or one
// program of a .fxb into it, and taking its current state as a program or
// a bank, in chunks when the plug-in keeps its state in chunks
// (effFlagsProgramChunks), else as parameter values.
#pragma once

#include <string>

#include "host/io/preset_file.h"
#include "host/plugin/plugin.h"

namespace orvane {

// No --program given: a bank loads its current program.
constexpr int kBankCurrentProgram = -1;

// Loads the preset at `path` into `plugin`. A program file sets every
// parameter (or hands over its chunk, index 1 of effSetChunk) and the program
// name; a bank of programs loads program `program`; a bank chunk is handed
// over whole (index 0) and then `program` selected, when given. Throws a
// runtime HostError naming the file for another plug-in's preset, a
// parameter count that differs, a chunk for a plug-in without chunks, or a
// damaged file; a usage HostError for a program number out of range or a
// program number with a program file.
void loadPreset(PluginInstance& plugin, const std::string& path, int program);

// The plug-in's current program.
ProgramPreset captureProgram(PluginInstance& plugin);
// All the plug-in's programs (walking them with effSetProgram and coming
// back to the current one), or its bank chunk.
BankPreset captureBank(PluginInstance& plugin);

// Writes the plug-in's state to `path`: a bank when it ends in .fxb, else a
// program.
void savePreset(PluginInstance& plugin, const std::string& path);

// Makes the plug-in's own program `program` (0 on) the current one; throws a
// usage HostError naming --program when the plug-in has no such program.
void selectProgram(PluginInstance& plugin, int program);

}  // namespace orvane
