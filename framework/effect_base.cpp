/*
 * Gives the generic effect its defaults and turns host opcodes into calls of its virtual
 * operations. The constructor fills the record the host reads: the entry functions go in its
 * function slots, and this instance goes in `object`. dispatch narrows `value` to 32 bits and
 * switches on the opcode. Editor opcodes reach an editor only when one is attached. Host queries
 * go through callHost, which answers 0 when there is no callback, and the setup operations write
 * straight into the record.
 */
#include "framework/effect_base.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/plugin_entry.h"

EffectBase::EffectBase(HostCallback host, std::int32_t numPrograms, std::int32_t numParams)
    : host(host), numPrograms(numPrograms), numParams(numParams), curProgram(0) {
    // Zeroing first leaves every field not set below, such as flags, qualities and initial delay,
    // at 0 until a setup operation writes it.
    std::memset(&record, 0, sizeof record);
    record.magic = kEffectMagic;
    record.dispatcher = dispatcherEntry;
    record.process = processEntry;
    record.setParameter = setParameterEntry;
    record.getParameter = getParameterEntry;
    record.numPrograms = numPrograms;
    record.numParams = numParams;
    // One input and two outputs until an effect's constructor calls setNumInputs or setNumOutputs.
    record.numInputs = 1;
    record.numOutputs = 2;
    record.ioRatio = 1.0f;
    record.object = this;
    record.uniqueID = VST2_FOURCC('O', 'r', 'V', 'n');
    record.version = 1;
    record.processReplacing = processReplacingEntry;
    // getSampleRate and getBlockSize answer these until the host sends effSetSampleRate or
    // effSetBlockSize.
    sampleRate = 44100.0f;
    blockSize = 1024;
}

EffectBase::~EffectBase() = default;

void EffectBase::setParameter(std::int32_t, float) {}

float EffectBase::getParameter(std::int32_t) { return 0.0f; }

void EffectBase::setParameterAutomated(std::int32_t index, float value) {
    setParameter(index, value);
    // The value is stored before the host is told, so the effect already holds it when the report
    // arrives. The index goes in `index` and the value in `opt`.
    callHost(audioMasterAutomate, index, 0, value);
}

void EffectBase::processReplacing(float**, float**, std::int32_t) {}

std::intptr_t EffectBase::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                   void* ptr, float opt) {
    // Every operation that takes `value` takes 32 bits of it.
    const auto value32 = static_cast<std::int32_t>(value);
    std::intptr_t answer = 0;
    switch (opcode) {
        case effOpen: open(); break;
        case effClose: close(); break;
        case effSetProgram:
            // Only the upper bound is tested: a negative program is stored.
            if (value32 < numPrograms) setProgram(value32);
            break;
        case effGetProgram: answer = getProgram(); break;
        case effSetProgramName: setProgramName(static_cast<char*>(ptr)); break;
        case effGetProgramName: getProgramName(static_cast<char*>(ptr)); break;
        case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); break;
        case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); break;
        case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); break;
        case effGetVu: {
            // Truncated toward zero; a meter reading outside the 32-bit range
            // (or not a number) answers 0 rather than overflowing the conversion.
            const double scaled = static_cast<double>(getVu()) * 32767.0;
            // Both bounds are exclusive, so any value strictly between them truncates to a valid
            // 32-bit integer: a meter of 0.5 gives 16383.5, which answers 16383. NaN fails both
            // comparisons and answers 0.
            if (scaled > -2147483649.0 && scaled < 2147483648.0) {
                answer = static_cast<std::int32_t>(scaled);
            }
            break;
        }
        case effSetSampleRate: setSampleRate(opt); break;
        case effSetBlockSize: setBlockSize(value32); break;
        case effMainsChanged:
            // 0 switches processing off; any other value, 1 for example, switches it on.
            if (value32 == 0) {
                suspend();
            } else {
                resume();
            }
            break;
        case effEditGetRect:
            // Without an editor the answer stays 0.
            if (editor) answer = editor->getRect(ptr);
            break;
        case effEditOpen:
            if (editor) answer = editor->open(ptr);
            break;
        case effEditClose:
            if (editor) editor->close();
            break;
        case effEditIdle:
            if (editor) editor->idle();
            break;
        // The same answer whatever the index, value or pointer.
        case effIdentify: answer = kEffectIdentity; break;
        default: break;  // 16-18, 20, 21 and everything outside 0..22
    }
    return answer;
}

void EffectBase::open() {}
void EffectBase::close() {}
std::int32_t EffectBase::getProgram() { return curProgram; }
void EffectBase::setProgram(std::int32_t program) { curProgram = program; }

namespace {

void writeEmptyText(char* text) {
    if (text != nullptr) text[0] = '\0';
}

}  // namespace

// The default also empties the buffer the host handed in, so the name it sent is overwritten.
void EffectBase::setProgramName(char* name) { writeEmptyText(name); }
void EffectBase::getProgramName(char* name) { writeEmptyText(name); }
void EffectBase::getParameterLabel(std::int32_t, char* label) { writeEmptyText(label); }
void EffectBase::getParameterDisplay(std::int32_t, char* text) { writeEmptyText(text); }
void EffectBase::getParameterName(std::int32_t, char* text) { writeEmptyText(text); }

float EffectBase::getVu() { return 0.0f; }
void EffectBase::setSampleRate(float rate) { sampleRate = rate; }
void EffectBase::setBlockSize(std::int32_t size) { blockSize = size; }
void EffectBase::suspend() {}
void EffectBase::resume() {}

void EffectBase::setUniqueId(std::int32_t id) { record.uniqueID = id; }
void EffectBase::setNumInputs(std::int32_t count) { record.numInputs = count; }
void EffectBase::setNumOutputs(std::int32_t count) { record.numOutputs = count; }
void EffectBase::setHasVu(bool state) { setFlag(effFlagsHasVu, state); }
void EffectBase::setHasClip(bool state) { setFlag(effFlagsHasClip, state); }
void EffectBase::setCanMono(bool state) { setFlag(effFlagsCanMono, state); }
void EffectBase::setCanReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
void EffectBase::setRealtimeQualities(std::int32_t qualities) { record.realQualities = qualities; }
void EffectBase::setOfflineQualities(std::int32_t qualities) { record.offQualities = qualities; }
void EffectBase::setInitialDelay(std::int32_t delay) { record.initialDelay = delay; }

float EffectBase::getSampleRate() { return sampleRate; }
std::int32_t EffectBase::getBlockSize() { return blockSize; }

std::int32_t EffectBase::hostVersion() {
    // With no callback the answer is 1 without a call; with one, a host answering 0 also becomes
    // 1.
    if (host == nullptr) return 1;
    const auto version = static_cast<std::int32_t>(callHost(audioMasterVersion, 0, 0, 0.0f));
    return version != 0 ? version : 1;
}

std::int32_t EffectBase::hostCurrentId() {
    return static_cast<std::int32_t>(callHost(audioMasterCurrentId, 0, 0, 0.0f));
}

void EffectBase::hostIdle() { callHost(audioMasterIdle, 0, 0, 0.0f); }

// The host answers 0 for a connected pin; without a host every pin counts as connected.
bool EffectBase::isInputConnected(std::int32_t input) {
    // The pin index goes in `index`; `value` is 0 for an input and 1 for an output.
    return callHost(audioMasterPinConnected, input, 0, 0.0f) == 0;
}

bool EffectBase::isOutputConnected(std::int32_t output) {
    return callHost(audioMasterPinConnected, output, 1, 0.0f) == 0;
}

void EffectBase::setFlag(std::int32_t bit, bool state) {
    if (state) {
        // Only the one bit changes. Setting a bit that is already set, or clearing one that is not
        // set, leaves the flags as they were.
        record.flags |= bit;
    } else {
        record.flags &= ~bit;
    }
}

// Answers 0 without a host, which is every query's default answer but
// hostVersion's (handled there).
std::intptr_t EffectBase::callHost(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                   float opt) {
    if (host == nullptr) return 0;
    // The host gets the record's address as its first argument, and its pointer argument is always
    // null.
    return host(&record, opcode, index, value, nullptr, opt);
}
