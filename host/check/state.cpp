// State as hosts save and restore it: parameters and the program through a
// fresh instance, opaque chunks where the plug-in keeps them, and program
// changes while processing.

#include <cmath>
#include <cstring>
#include <random>

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

constexpr float kSameValue = 1e-6f;
constexpr int32_t kBankChunk = 0;
constexpr int32_t kProgramChunk = 1;

using Bytes = std::vector<unsigned char>;

struct State {
    int32_t program = 0;
    std::vector<float> parameters;
};

State stateOf(AEffect* effect) {
    State state;
    step("effGetProgram and getParameter of every parameter");
    state.program = static_cast<int32_t>(Subject::dispatch(effect, effGetProgram));
    for (int32_t i = 0; i < effect->numParams; ++i)
        state.parameters.push_back(effect->getParameter(effect, i));
    return state;
}

// The parameters and program two states differ in, as one line, or "".
std::string differences(const State& expected, const State& got) {
    Findings parameters("parameters differ");
    for (size_t i = 0; i < expected.parameters.size() && i < got.parameters.size(); ++i) {
        const float a = expected.parameters[i];
        const float b = got.parameters[i];
        if (std::fabs(a - b) <= kSameValue) continue;
        parameters.add(
            format("%zu is %g, was %g", i, static_cast<double>(b), static_cast<double>(a)));
    }
    std::string line = parameters.empty() ? "" : parameters.line();
    if (expected.program != got.program) {
        line += format("%sthe program is %d, was %d", line.empty() ? "" : "; ", got.program,
                       expected.program);
    }
    return line;
}

// An instance set to seeded random parameter values and, with several
// programs, to a program other than the first.
AEffect* instanceWithState(Subject& subject) {
    AEffect* effect = subject.open();
    std::mt19937 random(runOptions().seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (effect->numPrograms > 1) {
        const auto program = static_cast<intptr_t>(1 + random() % (effect->numPrograms - 1));
        step(format("effSetProgram %ld", static_cast<long>(program)));
        Subject::dispatch(effect, effSetProgram, 0, program);
    }
    step("setParameter of every parameter to a random value");
    for (int32_t i = 0; i < effect->numParams; ++i) effect->setParameter(effect, i, unit(random));
    return effect;
}

Bytes chunkOf(AEffect* effect, int32_t which) {
    void* data = nullptr;
    step(which == kBankChunk ? "effGetChunk, the bank" : "effGetChunk, the program");
    const intptr_t size = Subject::dispatch(effect, effGetChunk, which, 0, &data);
    if (size < 0) fail(format("effGetChunk answered the size %ld", static_cast<long>(size)));
    if (size > 0 && data == nullptr) fail("effGetChunk answered a size but no data");
    const auto* bytes = static_cast<const unsigned char*>(data);
    return Bytes(bytes, bytes + size);
}

// How two chunks differ, as one line, or "".
std::string byteDifferences(const Bytes& expected, const Bytes& got) {
    if (expected == got) return "";
    if (expected.size() != got.size())
        return format("%zu bytes instead of %zu", got.size(), expected.size());
    size_t first = 0;
    while (expected[first] == got[first]) ++first;
    size_t count = 0;
    for (size_t i = 0; i < expected.size(); ++i) count += expected[i] != got[i] ? 1 : 0;
    return format("%zu of %zu bytes differ, the first at byte %zu", count, expected.size(), first);
}

void setChunk(AEffect* effect, int32_t which, Bytes bytes, const std::string& what) {
    step("effSetChunk, " + what);
    Subject::dispatch(effect, effSetChunk, which, static_cast<intptr_t>(bytes.size()),
                      bytes.empty() ? nullptr : bytes.data());
}

std::string checkStateRoundTrip(const std::string& path) {
    Subject subject(path);
    AEffect* original = instanceWithState(subject);
    const State saved = stateOf(original);
    const bool chunks = (original->flags & effFlagsProgramChunks) != 0;
    Bytes bank;
    if (chunks) bank = chunkOf(original, kBankChunk);
    Subject::close(original);
    // With chunks the state is what the chunk holds (a plug-in may read back
    // a value as set while it keeps it rounded to its steps): saved again
    // after restoring, it must be the same bytes.

    // A fresh instance, restored as a host restores a saved project.
    AEffect* restored = subject.open();
    std::string lost;
    if (chunks) {
        setChunk(restored, kBankChunk, bank, "the saved bank");
        lost = byteDifferences(bank, chunkOf(restored, kBankChunk));
    } else {
        step(format("effSetProgram %d", saved.program));
        Subject::dispatch(restored, effSetProgram, 0, saved.program);
        step("setParameter of every parameter to its saved value");
        for (size_t i = 0; i < saved.parameters.size(); ++i)
            restored->setParameter(restored, static_cast<int32_t>(i), saved.parameters[i]);
        lost = differences(saved, stateOf(restored));
    }
    Subject::close(restored);
    if (!lost.empty()) {
        fail(chunks ? "a fresh instance restored from the bank chunk saves another one: " + lost
                    : "a fresh instance restored parameter by parameter differs: " + lost);
    }
    return format("%zu parameters and program %d restored in a fresh instance %s",
                  saved.parameters.size(), saved.program,
                  chunks ? format("from a %zu-byte bank chunk", bank.size()).c_str()
                         : "parameter by parameter");
}

std::string checkChunks(const std::string& path) {
    Subject subject(path);
    AEffect* original = instanceWithState(subject);
    if ((original->flags & effFlagsProgramChunks) == 0) {
        Subject::close(original);
        skip("the plug-in keeps no chunks (flag ProgramChunks not set)");
    }
    const State saved = stateOf(original);
    std::string detail;
    const auto restoredFrom = [&](AEffect* effect, int32_t which, const Bytes& bytes) {
        setChunk(effect, which, bytes,
                 which == kBankChunk ? "the saved bank" : "the saved program");
        return byteDifferences(bytes, chunkOf(effect, which));
    };
    for (int32_t which : {kBankChunk, kProgramChunk}) {
        const char* name = which == kBankChunk ? "bank" : "program";
        const Bytes first = chunkOf(original, which);
        if (chunkOf(original, which) != first)
            fail(format("saving the %s twice gives different bytes", name));

        AEffect* restored = subject.open();
        if (which == kProgramChunk) {
            step(format("effSetProgram %d", saved.program));
            Subject::dispatch(restored, effSetProgram, 0, saved.program);
        }
        std::string lost = restoredFrom(restored, which, first);
        if (!lost.empty())
            fail(format("a fresh instance restored from the %s chunk saves another one: ", name) +
                 lost);

        // Junk and truncated chunks: no crash, processing goes on with finite
        // output, and the saved chunk still restores the state afterwards.
        std::mt19937 random(runOptions().seed + static_cast<uint32_t>(which));
        Bytes junk(std::max<size_t>(first.size(), 16));
        for (auto& byte : junk) byte = static_cast<unsigned char>(random());
        const std::pair<const char*, Bytes> bad[] = {
            {"truncated to half", Bytes(first.begin(), first.begin() + first.size() / 2)},
            {"of random bytes", junk},
            {"of no bytes", Bytes()},
        };
        const bool processable = subject.outputs() >= 1 && subject.outputs() <= kMaxChannels &&
                                 subject.inputs() <= kMaxChannels;
        if (processable) Subject::start(restored);
        for (const auto& [what, bytes] : bad) {
            setChunk(restored, which, bytes, format("a %s chunk %s", name, what));
            if (processable) {
                step(format("processReplacing after a %s chunk %s", name, what));
                const Channels output =
                    runThrough(restored, noiseChannels(subject.inputs(), kBlock * 4, 141),
                               kBlock * 4, kBlock, subject.outputs());
                const std::string nonFinite = firstNonFinite(output);
                if (!nonFinite.empty()) {
                    fail(format("after a %s chunk %s the output is not finite at ", name, what) +
                         nonFinite);
                }
            }
            lost = restoredFrom(restored, which, first);
            if (!lost.empty()) {
                fail(format("after a %s chunk %s the saved one no longer restores: ", name, what) +
                     lost);
            }
        }
        if (processable) Subject::stop(restored);
        Subject::close(restored);
        detail += format("%s%s %zu bytes", detail.empty() ? "" : ", ", name, first.size());
    }
    Subject::close(original);
    return detail +
           ": same bytes twice, restored in a fresh instance, junk and truncated "
           "chunks survived";
}

std::string checkProgramSwitching(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    const int32_t programs = effect->numPrograms;
    if (programs < 2) {
        Subject::close(effect);
        skip(format("the plug-in has %d program(s)", programs));
    }
    Subject::start(effect);
    const Channels block = noiseChannels(subject.inputs(), kBlock, 151);
    constexpr int kBlocks = 200;
    for (int i = 0; i < kBlocks; ++i) {
        const int32_t program = static_cast<int32_t>(i % programs);
        step(format("effSetProgram %d between blocks", program));
        Subject::dispatch(effect, effSetProgram, 0, program);
        const Channels output = runThrough(effect, block, kBlock, kBlock, subject.outputs());
        const std::string bad = firstNonFinite(output);
        if (!bad.empty())
            fail(format("after switching to program %d the output is not finite at ", program) +
                 bad);
    }
    Subject::stop(effect);
    Subject::close(effect);
    return format("%d blocks, a program change before each, over %d programs, finite output",
                  kBlocks, programs);
}

}  // namespace

std::vector<Check> stateChecks() {
    return {
        {"state",
         "random parameters and a program survive a round trip into a fresh instance (through "
         "the bank chunk where the plug-in keeps chunks)",
         false, checkStateRoundTrip},
        {"chunks",
         "bank and program chunks: the same bytes twice, restored in a fresh instance, junk and "
         "truncated chunks neither crash nor corrupt",
         false, checkChunks},
        {"program-switching", "program changes between blocks while processing, finite output",
         false, checkProgramSwitching},
    };
}

}  // namespace orvane::check
