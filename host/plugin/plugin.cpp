/*
 * Loads a VST 2 plug-in library, creates instances from it, and answers the plug-in's calls to the
 * host. PluginLibrary checks that the path names a regular file, opens it with dlopen and looks
 * for the entry VSTPluginMain, then main. PluginInstance calls that entry with hostCallback,
 * checks the returned AEffect record and sends effOpen; close sends effClose at most once.
 * hostCallback answers sample rate and block size from process-wide atomics that setHostTiming
 * sets, so a plug-in asking before that call gets 44100 and 512. flagNameList and flagNames turn
 * the record's flags into words.
 */
#include "host/plugin/plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/common/host_error.h"
#include "host/common/text.h"
#include "host/plugin/vst2_host.h"

namespace orvane {

namespace {

// Shared by every instance, because hostCallback reads them here, not from the AEffect it is
// given.
std::atomic<float> gSampleRate{44100.0f};
std::atomic<int32_t> gBlockSize{512};

constexpr char kVendor[] = "Orvane";
constexpr char kProduct[] = "orvane command-line host";
constexpr size_t kTextBufferSize = 1024;  // far more than any host gives

// dlerror() usually starts with the path; the message names it already.
std::string dlProblem(const std::string& path) {
    const char* error = dlerror();
    std::string problem = error != nullptr ? error : "unknown error";
    // Removes the leading "path: " that dlerror adds. For example, "./x.so: cannot open" becomes
    // "cannot open". It is called with the path passed to dlopen.
    if (problem.compare(0, path.size() + 2, path + ": ") == 0) problem.erase(0, path.size() + 2);
    return problem;
}

}  // namespace

void setHostTiming(double sampleRate, int32_t blockSize) {
    gSampleRate.store(static_cast<float>(sampleRate));
    gBlockSize.store(blockSize);
}

intptr_t VST2_CALL hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    switch (opcode) {
        case audioMasterVersion: return vst2::kHostVersion;
        // The rate is truncated to an integer: 44100.5 answers 44100.
        case audioMasterGetSampleRate: return static_cast<intptr_t>(gSampleRate.load());
        case audioMasterGetBlockSize: return gBlockSize.load();
        case audioMasterGetVendorString:
            if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), kVendor);
            return 1;
        case audioMasterGetProductString:
            if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), kProduct);
            return 1;
        case audioMasterGetVendorVersion: return 1;
        case audioMasterGetLanguage: return 1;  // English
        // Every other opcode gets 0, the answer for something the host does not support.
        default: return 0;
    }
}

void requirePluginFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw runtimeError("plug-in '" + path + "': " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) throw runtimeError("plug-in '" + path + "': not a file");
}

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    requirePluginFile(path);
    // A relative path without a slash would make dlopen search the library path.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    // Clears any earlier error, so the message dlProblem reads belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than during a
    // render. RTLD_LOCAL keeps the library's symbols from other libraries loaded later.
    handle_ = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw runtimeError("plug-in '" + path +
                           "' is not a loadable shared library: " + dlProblem(openPath));
    }
    // VSTPluginMain is tried first and the first symbol found wins; entryName_ keeps it for error
    // messages.
    for (const char* name : {"VSTPluginMain", "main"}) {
        void* symbol = dlsym(handle_, name);
        if (symbol != nullptr) {
            entryName_ = name;
            entry_ = reinterpret_cast<PluginEntryProc>(symbol);
            return;
        }
    }
    dlclose(handle_);
    handle_ = nullptr;
    throw runtimeError(
        "plug-in '" + path +
        "' has no entry symbol (neither VSTPluginMain nor main): not a VST 2 plug-in");
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

PluginInstance::PluginInstance(const PluginLibrary& library) {
    AEffect* effect = library.entry()(hostCallback);
    const std::string where = "plug-in '" + library.path() + "'";
    if (effect == nullptr) {
        throw runtimeError(where + ": its entry " + library.entryName() + " returned no instance");
    }
    if (effect->magic != kEffectMagic) {
        // Without the magic nothing else in the record can be trusted, so
        // the instance is left alone rather than closed.
        throw runtimeError(where + ": the record's magic is '" + fourCharacters(effect->magic) +
                           "', not 'VstP'");
    }
    // effect_ is set only after every check passes, and effOpen is the first call sent to the
    // dispatcher.
    if (effect->dispatcher == nullptr || effect->setParameter == nullptr ||
        effect->getParameter == nullptr) {
        throw runtimeError(where + ": the record lacks a dispatcher or parameter entry");
    }
    effect_ = effect;
    dispatch(effOpen);
}

PluginInstance::~PluginInstance() { close(); }

intptr_t PluginInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginInstance::rawText(int32_t opcode, int32_t index) {
    // The zeroed buffer and bounded strnlen stop the text at 1024 bytes even when the plug-in
    // writes no terminator.
    char buffer[kTextBufferSize] = {};
    dispatch(opcode, index, 0, buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string PluginInstance::text(int32_t opcode, int32_t index) {
    return trim(rawText(opcode, index));
}

void PluginInstance::close() {
    if (effect_ == nullptr) return;
    AEffect* effect = effect_;
    // effect_ is cleared before effClose, so a second close, or the destructor after an explicit
    // close, sends nothing.
    effect_ = nullptr;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

std::vector<std::string> flagNameList(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kNames[] = {{effFlagsHasEditor, "HasEditor"},
                  {effFlagsHasClip, "HasClip"},
                  {effFlagsHasVu, "HasVu"},
                  {effFlagsCanMono, "CanMono"},
                  {effFlagsCanReplacing, "CanReplacing"},
                  {effFlagsProgramChunks, "ProgramChunks"},
                  {effFlagsIsSynth, "IsSynth"},
                  {effFlagsNoSoundInStop, "NoSoundInStop"},
                  {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    std::vector<std::string> names;
    // Collects every named bit. Any other set bit adds a single "unknown bits" entry, so HasEditor
    // plus an unlisted bit gives HasEditor and unknown bits.
    int32_t known = 0;
    for (const auto& entry : kNames) {
        known |= entry.bit;
        if ((flags & entry.bit) != 0) names.push_back(entry.name);
    }
    if ((flags & ~known) != 0) names.push_back("unknown bits");
    return names;
}

std::string flagNames(int32_t flags) {
    std::string text;
    for (const std::string& name : flagNameList(flags)) text += (text.empty() ? "" : " ") + name;
    // Flags of 0 give "none".
    return text.empty() ? "none" : text;
}

}  // namespace orvane
