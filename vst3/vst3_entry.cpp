// The module's exports and the plug-in factory behind them: the one class,
// Orvane, an audio effect ("Fx|Modulation") that is its own controller.

#include <cfloat>
#include <cstring>

#include "vst3/vst3_abi.h"
#include "vst3/vst3_parameters.h"
#include "vst3/vst3_plugin.h"

// The output is bit-exact only if every float and double operation rounds to
// its own width: SSE2 arithmetic, not the x87 unit's extended precision.
static_assert(FLT_EVAL_METHOD == 0, "floating point must be evaluated in its own width");

namespace {

constexpr std::uint8_t kClassId[16] = ORVANE_VST3_CLASS_ID;
constexpr std::uint8_t kFUnknownIid[16] = VST3_IID_FUNKNOWN;
constexpr std::uint8_t kFactoryIid[16] = VST3_IID_PLUGIN_FACTORY;
constexpr std::uint8_t kFactory2Iid[16] = VST3_IID_PLUGIN_FACTORY2;
constexpr std::uint8_t kFactory3Iid[16] = VST3_IID_PLUGIN_FACTORY3;

constexpr char kVendor[] = "Orvane";
constexpr char kName[] = "Orvane";
constexpr char kCategory[] = "Audio Module Class";
constexpr char kSubCategories[] = "Fx|Modulation";
constexpr char kSdkVersion[] = "VST 3.7.14";

// Hosts may enter the module several times; entries and exits are counted,
// though there is nothing to set up or tear down: instances share nothing.
int entryCount = 0;

bool sameId(const void* a, const std::uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

template <std::size_t N>
void copyBytes(char (&out)[N], const char* text) {
    std::strncpy(out, text, N - 1);
    out[N - 1] = '\0';
}

// ---- The factory: one static object whose references never free it ----

vst3_result VST3_CALL factoryQueryInterface(void* self, const std::uint8_t* iid, void** obj) {
    if (obj == nullptr) return VST3_INVALID_ARGUMENT;
    if (iid != nullptr && (sameId(iid, kFUnknownIid) || sameId(iid, kFactoryIid) ||
                           sameId(iid, kFactory2Iid) || sameId(iid, kFactory3Iid))) {
        *obj = self;
        return VST3_RESULT_OK;
    }
    *obj = nullptr;
    return VST3_NO_INTERFACE;
}

std::uint32_t VST3_CALL factoryAddRef(void*) { return 1; }
std::uint32_t VST3_CALL factoryRelease(void*) { return 1; }

vst3_result VST3_CALL getFactoryInfo(void*, vst3_factory_info* info) {
    if (info == nullptr) return VST3_INVALID_ARGUMENT;
    std::memset(info, 0, sizeof *info);
    copyBytes(info->vendor, kVendor);
    info->flags = VST3_FACTORY_UNICODE;
    return VST3_RESULT_OK;
}

std::int32_t VST3_CALL countClasses(void*) { return 1; }

// Clears a class-info record of any of the three kinds and fills in what
// they share: the class ID, the instance count and the category.
template <typename Info>
void describeClass(Info* info) {
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, kClassId, sizeof kClassId);
    info->cardinality = VST3_MANY_INSTANCES;
    copyBytes(info->category, kCategory);
}

vst3_result VST3_CALL getClassInfo(void*, std::int32_t index, vst3_class_info* info) {
    if (info == nullptr || index != 0) return VST3_INVALID_ARGUMENT;
    describeClass(info);
    copyBytes(info->name, kName);
    return VST3_RESULT_OK;
}

vst3_result VST3_CALL createInstance(void*, const char* cid, const char* iid, void** obj) {
    if (obj == nullptr) return VST3_INVALID_ARGUMENT;
    *obj = nullptr;
    if (cid == nullptr || !sameId(cid, kClassId)) return VST3_NO_INTERFACE;
    return orvane_vst3::createInstance(reinterpret_cast<const std::uint8_t*>(iid), obj);
}

// Neither processor and controller apart (not distributable) nor a simple mode.
constexpr std::uint32_t kClassFlags = 0;

vst3_result VST3_CALL getClassInfo2(void*, std::int32_t index, vst3_class_info2* info) {
    if (info == nullptr || index != 0) return VST3_INVALID_ARGUMENT;
    describeClass(info);
    copyBytes(info->name, kName);
    info->classFlags = kClassFlags;
    copyBytes(info->subCategories, kSubCategories);
    copyBytes(info->vendor, kVendor);
    copyBytes(info->version, ORVANE_VERSION);
    copyBytes(info->sdkVersion, kSdkVersion);
    return VST3_RESULT_OK;
}

vst3_result VST3_CALL getClassInfoUnicode(void*, std::int32_t index, vst3_class_info_w* info) {
    if (info == nullptr || index != 0) return VST3_INVALID_ARGUMENT;
    describeClass(info);
    orvane_vst3::copyText(kName, info->name, 64);
    info->classFlags = kClassFlags;
    copyBytes(info->subCategories, kSubCategories);
    orvane_vst3::copyText(kVendor, info->vendor, 64);
    orvane_vst3::copyText(ORVANE_VERSION, info->version, 64);
    orvane_vst3::copyText(kSdkVersion, info->sdkVersion, 64);
    return VST3_RESULT_OK;
}

// The host's context is not needed: instances ask the host for nothing.
vst3_result VST3_CALL setHostContext(void*, vst3_funknown*) { return VST3_RESULT_OK; }

constexpr vst3_plugin_factory_table kFactoryTable = {
    factoryQueryInterface, factoryAddRef,  factoryRelease, getFactoryInfo,      countClasses,
    getClassInfo,          createInstance, getClassInfo2,  getClassInfoUnicode, setHostContext};

vst3_plugin_factory factory = {&kFactoryTable};

}  // namespace

// The module's exports, under their plain names: the version script on ELF
// targets, the module-definition file on Windows keep everything else inside.
extern "C" {

#if defined(_WIN32)
vst3_plugin_factory* VST3_CALL GetPluginFactory() { return &factory; }

bool InitDll() {
    ++entryCount;
    return true;
}

bool ExitDll() {
    if (entryCount > 0) --entryCount;
    return true;
}
#else
__attribute__((visibility("default"))) vst3_plugin_factory* GetPluginFactory() { return &factory; }

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    ++entryCount;
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit() {
    if (entryCount > 0) --entryCount;
    return true;
}
#endif
}
