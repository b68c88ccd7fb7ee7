/*
 * Loads the plugin library under test, finds its VST 2 entry and wraps each record it creates in
 * an Instance that forwards dispatcher, parameter and processing calls. The plugin's calls back to
 * the host go to recordingHost, which appends each one to a single process-wide HostLog and
 * answers the version query from that log. PluginLibrary loads the library once, on the first call
 * to instance(), and every Instance made afterwards calls the same entry. Signal builders
 * (impulse, noise, sine) and a bit-for-bit buffer comparison serve the tests that render through
 * an Instance.
 */
#include <gtest/gtest.h>

#include "tests/plugin_host.h"

#include <cmath>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {

// Returns the named symbol as a void pointer. If the load or the lookup fails, it records a
// non-fatal gtest failure and returns null, so the test keeps running and the caller must cope
// with null.
void* findExport(const char* path, const char* name) {
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) {
        ADD_FAILURE() << "cannot load " << path << ": error " << GetLastError();
        return nullptr;
    }
    // GetProcAddress answers a generic function pointer; the caller converts
    // it back to the entry's own type.
    void* found = reinterpret_cast<void*>(GetProcAddress(library, name));
#else
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not halfway
    // through a test. RTLD_LOCAL keeps the plugin's symbols out of later lookups.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return nullptr;
    }
    void* found = dlsym(library, name);
#endif
    if (found == nullptr) ADD_FAILURE() << "no export \"" << name << "\" in " << path;
    return found;
}

// One log shared by every instance and test, so tests that read it must reset it first.
HostLog& hostLog() {
    static HostLog log;
    return log;
}

// Logs every call and answers zero to all but audioMasterVersion, so a test can make the entry
// refuse by setting versionAnswer to 0.
intptr_t VST2_CALL recordingHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt) {
    HostLog& log = hostLog();
    log.calls.push_back({effect, opcode, index, value, ptr, opt});
    return opcode == audioMasterVersion ? log.versionAnswer : 0;
}

PluginLibrary& PluginLibrary::instance() {
    static PluginLibrary library;
    return library;
}

// If the load or lookup fails, entry_ holds null and the failure has already been recorded.
PluginLibrary::PluginLibrary() {
    entry_ = reinterpret_cast<PluginEntryProc>(findExport(ORVANE_PLUGIN_PATH, "main"));
}

// effect_ holds whatever the entry returns, which is null when the host refuses.
Instance::Instance(HostCallback host) : effect_(PluginLibrary::instance().entry()(host)) {}

// close() sets effect_ to null, so a test that closes explicitly does not get a second effClose
// here.
Instance::~Instance() {
    if (effect_ != nullptr) close();
}

std::intptr_t Instance::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                 void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Instance::set(std::int32_t index, float value) { effect_->setParameter(effect_, index, value); }

float Instance::get(std::int32_t index) { return effect_->getParameter(effect_, index); }

std::string Instance::text(std::int32_t opcode, std::int32_t index) {
    char buffer[256];
    // Filling with 0x7f and ending with a terminator means text the plugin leaves unterminated
    // reads as a run of 0x7f bytes and never runs past the buffer.
    std::memset(buffer, 0x7f, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    dispatch(opcode, index, 0, buffer);
    return buffer;
}

std::intptr_t Instance::close() {
    const std::intptr_t answer = dispatch(effClose);
    effect_ = nullptr;
    return answer;
}

// Cycles through blockSizes until the input length is used up. For example, 250 frames with {100}
// give blocks of 100, 100 and 50. A count of zero or less is passed on unchanged and does not
// advance, so blockSizes needs at least one positive size. The inputs need two channels of equal
// length. The outputs start zeroed.
std::vector<std::vector<float>> Instance::render(const std::vector<std::vector<float>>& inputs,
                                                 const std::vector<std::int32_t>& blockSizes) {
    const std::size_t length = inputs[0].size();
    std::vector<std::vector<float>> outputs(2, std::vector<float>(length, 0.0f));
    std::size_t done = 0;
    for (std::size_t b = 0; done < length; ++b) {
        const std::int32_t want = blockSizes[b % blockSizes.size()];
        const std::int32_t count =
            want <= 0 ? want : static_cast<std::int32_t>(std::min<std::size_t>(want, length - done));
        float* in[2] = {const_cast<float*>(inputs[0].data()) + done,
                        const_cast<float*>(inputs[1].data()) + done};
        float* out[2] = {outputs[0].data() + done, outputs[1].data() + done};
        effect_->processReplacing(effect_, in, out, count);
        if (count > 0) done += static_cast<std::size_t>(count);
    }
    return outputs;
}

std::vector<float> impulse(std::size_t length, std::size_t at) {
    std::vector<float> signal(length, 0.0f);
    // at() throws std::out_of_range when at is not below length.
    signal.at(at) = 1.0f;
    return signal;
}

std::vector<float> noise(std::size_t length, std::uint32_t seed) {
    // xorshift32, scaled exactly to [-1, 1): the same samples on every
    // platform and compiler, so stored expected outputs stay comparable.
    std::uint32_t state = seed != 0 ? seed : 1u;
    std::vector<float> signal(length);
    for (float& sample : signal) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Shifting the signed state right by 8 leaves a value in [-2^23, 2^23). Times 2^-23, that
        // gives exactly representable floats in [-1, 1).
        sample = static_cast<float>(static_cast<std::int32_t>(state) >> 8) * 0x1p-23f;
    }
    return signal;
}

std::vector<float> sine(std::size_t length, double hertz, double sampleRate) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> signal(length);
    for (std::size_t i = 0; i < length; ++i) {
        signal[i] = static_cast<float>(std::sin(2.0 * kPi * hertz * static_cast<double>(i) / sampleRate));
    }
    return signal;
}

// Compares bit patterns rather than values, so +0 and -0 differ and NaNs with equal bits match.
// The first differing sample is reported.
testing::AssertionResult sameBits(const std::vector<float>& expected,
                                  const std::vector<float>& actual) {
    if (expected.size() != actual.size()) {
        return testing::AssertionFailure()
               << "lengths differ: " << expected.size() << " vs " << actual.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0) {
            return testing::AssertionFailure()
                   << "first difference at sample " << i << ": expected " << expected[i]
                   << ", got " << actual[i];
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace testhost
