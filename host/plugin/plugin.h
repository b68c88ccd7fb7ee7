// Loading a VST 2 plug-in exactly as a host does: dlopen, the entry
// `VSTPluginMain` or else `main`, the record it answers, and from then on only
// the record's entries. Nothing of the effect's own code is linked in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/vst2_abi.h"

namespace orvane {

// The host callback every instance made here gets. It answers the interface
// version, the sample rate and block size set with setHostTiming, the vendor
// and product strings, and 0 to everything else. [any thread]
intptr_t VST2_CALL hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                void* ptr, float opt);
// What the callback answers to audioMasterGetSampleRate and GetBlockSize.
void setHostTiming(double sampleRate, int32_t blockSize);

// Throws a runtime HostError naming `path` unless it is an existing regular
// file: the first thing loading a plug-in checks.
void requirePluginFile(const std::string& path);

// An opened plug-in library; closed (dlclose) when destroyed.
class PluginLibrary {
   public:
    // Throws a runtime HostError naming `path` and the problem: missing, not
    // a shared library, or without an entry symbol.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    const char* entryName() const { return entryName_; }  // "VSTPluginMain" or "main"
    PluginEntryProc entry() const { return entry_; }

   private:
    std::string path_;
    void* handle_ = nullptr;
    const char* entryName_ = nullptr;
    PluginEntryProc entry_ = nullptr;
};

// One instance: made through the entry, opened with effOpen, closed with
// effClose when destroyed (or by close()). The library must outlive it.
class PluginInstance {
   public:
    // Throws a runtime HostError when the entry answers no record or a record
    // whose magic is not "VstP", or whose dispatcher is missing.
    explicit PluginInstance(const PluginLibrary& library);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* record() const { return effect_; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    int32_t numParams() const { return effect_->numParams; }
    void setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float getParameter(int32_t index) { return effect_->getParameter(effect_, index); }

    // A text opcode's answer as the plug-in writes it, read from a generous,
    // zeroed buffer and cut at its terminator (or the buffer's end).
    std::string rawText(int32_t opcode, int32_t index = 0);
    // The same with leading and trailing white space removed.
    std::string text(int32_t opcode, int32_t index = 0);

    // effClose; the record is gone afterwards. Safe to call twice.
    void close();

   private:
    AEffect* effect_ = nullptr;
};

// The record's flags by name, e.g. "CanMono CanReplacing", or "none".
std::string flagNames(int32_t flags);
// The same as a list, "unknown bits" last where bits without a name are set.
std::vector<std::string> flagNameList(int32_t flags);

}  // namespace orvane
