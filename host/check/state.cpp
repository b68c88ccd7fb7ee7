// State as hosts save and restore it: parameters and the program through a
// fresh instance, opaque chunks where the plug-in keeps them, and program
// changes while processing.

#include <cmath>
#include <cstring>

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

constexpr float kSameValue = 1e-6f;
constexpr int32_t kBankChunk = 0;
constexpr int32_t kProgramChunk = 1;

using Bytes = std::vector<unsigned char>;

// What a host can see of an instance's state: its program and every
// parameter, with the texts that name and show them.
struct State {
    int32_t program = 0;
    std::vector<float> parameters;
    std::vector<std::string> names;
    std::vector<std::string> displays;
};

std::string textOf(AEffect* effect, int32_t opcode, int32_t index) {
    char buffer[512] = {};
    Subject::dispatch(effect, opcode, index, 0, buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer - 1));
}

State stateOf(AEffect* effect) {
    State state;
    step("effGetProgram, then getParameter, the name and the display of every parameter");
    state.program = static_cast<int32_t>(Subject::dispatch(effect, effGetProgram));
    for (int32_t i = 0; i < effect->numParams; ++i) {
        state.parameters.push_back(effect->getParameter(effect, i));
        state.names.push_back(textOf(effect, effGetParamName, i));
        state.displays.push_back(textOf(effect, effGetParamDisplay, i));
    }
    return state;
}

// The parameters and program two states differ in, as one line naming each
// parameter with its old and new value ("'Pitch' -25.13 came back as
// -7.76"), or "".
std::string differences(const State& expected, const State& got) {
    Findings parameters("parameters came back changed");
    for (size_t i = 0; i < expected.parameters.size() && i < got.parameters.size(); ++i) {
        const float a = expected.parameters[i];
        const float b = got.parameters[i];
        if (std::fabs(a - b) <= kSameValue) continue;
        // A value kept rounded to the plug-in's steps shows the same: what a
        // host shows is the same parameter setting.
        if (!expected.displays[i].empty() && expected.displays[i] == got.displays[i]) continue;
        const std::string name =
            expected.names[i].empty() ? format("%zu", i) : "'" + expected.names[i] + "'";
        if (expected.displays[i] != got.displays[i]) {
            parameters.add(format("%s %s came back as %s (%g as %g)", name.c_str(),
                                  expected.displays[i].c_str(), got.displays[i].c_str(),
                                  static_cast<double>(a), static_cast<double>(b)));
        } else {
            parameters.add(format("%s %g came back as %g", name.c_str(), static_cast<double>(a),
                                  static_cast<double>(b)));
        }
    }
    std::string line = parameters.empty() ? "" : parameters.line();
    if (expected.program != got.program) {
        line += format("%sthe program %d came back as %d", line.empty() ? "" : "; ",
                       expected.program, got.program);
    }
    return line;
}

// Starts the instance and gives it a quarter second of silence, as a host
// runs a restored project before anyone reads it: some plug-ins take a
// restored state or new parameter values on at the next blocks.
void settle(Subject& subject, AEffect* effect, const char* which) {
    if (!subject.processable()) return;
    constexpr size_t kFrames = 11025;
    Subject::start(effect);
    step(std::string("processReplacing, silence, the ") + which + " instance settling");
    runThrough(effect, Channels(subject.inputs(), std::vector<float>(kFrames, 0.0f)), kFrames,
               kBlock, subject.outputs());
    Subject::stop(effect);
}

// Half a second of noise through two instances started alike: how the
// restored one's sound differs from the original's, as one line, or "".
// Both instances are used up (started and processed) afterwards.
std::string soundDifference(Subject& subject, AEffect* original, AEffect* restored,
                            const State& saved) {
    if (!subject.processable()) return "";
    constexpr size_t kFrames = 22050;
    const Channels input = noiseChannels(subject.inputs(), kFrames, 131);
    const auto render = [&](AEffect* effect, const char* which) {
        Subject::start(effect);
        step(std::string("processReplacing, the ") + which + " instance");
        Channels output = runThrough(effect, input, kFrames, kBlock, subject.outputs());
        Subject::stop(effect);
        return output;
    };
    const Channels before = render(original, "original");
    const double difference = largestDifference(before, render(restored, "restored"));
    if (difference == 0.0) return "";
    // A plug-in that prepares its processing later, on a timer or on
    // another thread (which need the message loop of a host with a window),
    // can be silent at first here, and make sound once restored, which
    // prepares it at once: then the parameters alone judge.
    if (peak(before, 0, kFrames) == 0.0) {
        warn(
            "the original instance was silent and the restored one is not (a plug-in that "
            "prepares its processing on a timer or another thread): the restore is judged by "
            "its parameters");
        return "";
    }
    // Sound that differs between two fresh instances given the same settings
    // (noise, random modulation, a free-running oscillator) cannot judge a
    // restore: the parameters alone do.
    Channels twins[2];
    for (Channels& twin : twins) {
        AEffect* effect = subject.open();
        step("effSetProgram and setParameter of every parameter to the saved settings");
        Subject::dispatch(effect, effSetProgram, 0, saved.program);
        for (size_t i = 0; i < saved.parameters.size(); ++i)
            effect->setParameter(effect, static_cast<int32_t>(i), saved.parameters[i]);
        settle(subject, effect, "fresh");
        twin = render(effect, "fresh");
        Subject::close(effect);
    }
    if (largestDifference(twins[0], twins[1]) != 0.0) {
        warn(
            "two fresh instances given the same settings sound different: the restore is "
            "judged by its parameters");
        return "";
    }
    return format("the restored instance sounds different from the original (by up to %g)",
                  difference);
}

// An instance set to seeded random parameter values and, with several
// programs, to a program other than the first.
AEffect* instanceWithState(Subject& subject) {
    AEffect* effect = subject.open();
    Xorshift32 random(mixedSeed(runOptions().seed));
    if (effect->numPrograms > 1) {
        const auto program = static_cast<intptr_t>(
            1 + below(random, static_cast<uint32_t>(effect->numPrograms - 1)));
        step(format("effSetProgram %ld", static_cast<long>(program)));
        Subject::dispatch(effect, effSetProgram, 0, program);
    }
    step("setParameter of every parameter to a random value");
    for (int32_t i = 0; i < effect->numParams; ++i)
        effect->setParameter(effect, i, unitValue(random));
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
    size_t first = 0;
    while (first < expected.size() && first < got.size() && expected[first] == got[first]) ++first;
    const auto byteAt = [](const Bytes& bytes, size_t i) {
        return i < bytes.size() ? format("0x%02x", bytes[i]) : std::string("the end");
    };
    const std::string where = format("the first difference at byte %zu (%s, was %s)", first,
                                     byteAt(got, first).c_str(), byteAt(expected, first).c_str());
    if (expected.size() != got.size())
        return format("%zu bytes instead of %zu, ", got.size(), expected.size()) + where;
    size_t count = 0;
    for (size_t i = 0; i < expected.size(); ++i) count += expected[i] != got[i] ? 1 : 0;
    return format("%zu of %zu bytes differ, ", count, expected.size()) + where;
}

void setChunk(AEffect* effect, int32_t which, Bytes bytes, const std::string& what) {
    step("effSetChunk, " + what);
    Subject::dispatch(effect, effSetChunk, which, static_cast<intptr_t>(bytes.size()),
                      bytes.empty() ? nullptr : bytes.data());
}

// A host judges a restored project by what it sees and hears: the
// restore is judged by every parameter and the program read back, then by
// the sound of the restored instance against the original. A chunk saved
// again in other bytes while both agree (elements written in another
// order, say) is a warning naming the first difference.
std::string checkStateRoundTrip(const std::string& path) {
    Subject subject(path);
    AEffect* original = instanceWithState(subject);
    settle(subject, original, "original");
    const State saved = stateOf(original);
    const bool chunks = (original->flags & effFlagsProgramChunks) != 0;
    Bytes bank;
    if (chunks) bank = chunkOf(original, kBankChunk);

    // A fresh instance, restored as a host restores a saved project.
    AEffect* restored = subject.open();
    std::string bytesLost;
    if (chunks) {
        setChunk(restored, kBankChunk, bank, "the saved bank");
        settle(subject, restored, "restored");
        bytesLost = byteDifferences(bank, chunkOf(restored, kBankChunk));
    } else {
        step(format("effSetProgram %d", saved.program));
        Subject::dispatch(restored, effSetProgram, 0, saved.program);
        step("setParameter of every parameter to its saved value");
        for (size_t i = 0; i < saved.parameters.size(); ++i)
            restored->setParameter(restored, static_cast<int32_t>(i), saved.parameters[i]);
        settle(subject, restored, "restored");
    }
    std::string lost = differences(saved, stateOf(restored));
    if (lost.empty()) lost = soundDifference(subject, original, restored, saved);
    Subject::close(restored);
    Subject::close(original);
    const std::string how = chunks ? "from the bank chunk" : "parameter by parameter";
    if (!lost.empty()) fail("a fresh instance restored " + how + " differs: " + lost);
    if (!bytesLost.empty()) {
        warn("the bank chunk saved again from the restored instance is not the same bytes (" +
             bytesLost + "), though what a host can see of the restore agrees");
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
    settle(subject, original, "original");
    const State saved = stateOf(original);
    std::string detail;
    std::vector<std::string> byteWarnings;
    // Restores `bytes` into `effect`; answers how the parameters and program
    // differ from the original's, or "". Other bytes saved again while
    // those agree are a warning.
    const auto restoredFrom = [&](AEffect* effect, int32_t which, const Bytes& bytes) {
        const char* name = which == kBankChunk ? "bank" : "program";
        setChunk(effect, which, bytes, format("the saved %s", name));
        settle(subject, effect, "restored");
        const std::string bytesLost = byteDifferences(bytes, chunkOf(effect, which));
        const std::string lost = differences(saved, stateOf(effect));
        if (lost.empty() && !bytesLost.empty() && byteWarnings.size() < 2 &&
            (byteWarnings.empty() || byteWarnings.back().rfind(name, 0) != 0)) {
            byteWarnings.push_back(format("%s chunk saved again from a restored instance is not "
                                          "the same bytes (",
                                          name) +
                                   bytesLost + "), though its parameters agree");
        }
        return lost;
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
            fail(format("a fresh instance restored from the %s chunk differs: ", name) + lost);

        // Junk and truncated chunks: no crash, processing goes on with finite
        // output, and the saved chunk still restores the state afterwards.
        Xorshift32 random(mixedSeed(runOptions().seed + static_cast<uint32_t>(which)));
        Bytes junk(std::max<size_t>(first.size(), 16));
        for (auto& byte : junk) byte = static_cast<unsigned char>(random.next() >> 24);
        const std::pair<const char*, Bytes> bad[] = {
            {"truncated to half", Bytes(first.begin(), first.begin() + first.size() / 2)},
            {"of random bytes", junk},
            {"of no bytes", Bytes()},
        };
        const bool processable = subject.processable();
        for (const auto& [what, bytes] : bad) {
            setChunk(restored, which, bytes, format("a %s chunk %s", name, what));
            if (processable) {
                Subject::start(restored);
                step(format("processReplacing after a %s chunk %s", name, what));
                const Channels output =
                    runThrough(restored, noiseChannels(subject.inputs(), kBlock * 4, 141),
                               kBlock * 4, kBlock, subject.outputs());
                Subject::stop(restored);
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
        Subject::close(restored);
        detail += format("%s%s %zu bytes", detail.empty() ? "" : ", ", name, first.size());
    }
    Subject::close(original);
    for (const std::string& line : byteWarnings) warn("the " + line);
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
