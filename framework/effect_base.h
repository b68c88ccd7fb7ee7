// The generic effect: owns the record the host sees, keeps the host's callback
// and the host's settings, gives every operation a default and turns the
// host's dispatcher opcodes into calls of those operations.
//
// Threads: the dispatcher's operations run on the host's main thread, the
// processing operations on its audio thread, the parameter operations on any
// thread; each virtual operation below carries its tag. No operation takes a
// lock or calls anything that can block.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/effect_editor.h"
#include "framework/vst2_abi.h"

class EffectBase {
   public:
    // Takes the host's callback (may be null: every host call is then skipped
    // and answers its default), the number of programs and of parameters.
    EffectBase(HostCallback host, std::int32_t numPrograms, std::int32_t numParams);
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // Destroys the attached editor, if there is one. Runs inside effClose. [main thread]
    virtual ~EffectBase();

    // Stores a parameter value; an index out of range changes nothing. Default:
    // nothing. [any thread]
    virtual void setParameter(std::int32_t index, float value);
    // Answers a parameter value; 0.0 for an index out of range. Default: 0.0. [any thread]
    virtual float getParameter(std::int32_t index);
    // Stores a value through setParameter, then reports it to the host; called
    // by the effect itself (from an editor, say), never by the host. [any thread]
    virtual void setParameterAutomated(std::int32_t index, float value);

    // Adds `sampleFrames` samples of output into `outputs`. [audio thread]
    virtual void process(float** inputs, float** outputs, std::int32_t sampleFrames) = 0;
    // Overwrites `sampleFrames` samples of `outputs`. Default: nothing. [audio thread]
    virtual void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames);

    // Carries out one host opcode; opcodes below 0 or above 22 do nothing and
    // answer 0. `value` arrives pointer-sized and is narrowed to the 32 bits
    // the operation takes. [main thread]
    virtual std::intptr_t dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                   void* ptr, float opt);

    // Reached through dispatch only. [main thread]
    virtual void open();                // the host opened the instance. Default: nothing.
    virtual void close();               // the host is about to destroy it. Default: nothing.
    virtual std::int32_t getProgram();  // answers curProgram
    virtual void setProgram(std::int32_t program);  // stores it in curProgram, unchecked

    // Text operations: buffers belong to the host, hold at least 9 bytes (32
    // for program names) and get a zero-terminated text. A null buffer is
    // left alone. Defaults write an empty text. [main thread]
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(std::int32_t index, char* label);
    virtual void getParameterDisplay(std::int32_t index, char* text);
    virtual void getParameterName(std::int32_t index, char* text);

    // Reached through dispatch only. [main thread]
    virtual float getVu();                              // level meter in [0, 1]. Default: 0.0.
    virtual void setSampleRate(float sampleRate);       // samples per second
    virtual void setBlockSize(std::int32_t blockSize);  // largest block, in samples
    virtual void suspend();  // processing switched off. Default: nothing.
    virtual void resume();   // processing switched on. Default: nothing.

    // Setup operations: write into the record and tell the host nothing.
    // Meant for an effect's constructor only, which runs inside the entry
    // `main`. [main thread]
    virtual void setUniqueId(std::int32_t id);
    virtual void setNumInputs(std::int32_t count);
    virtual void setNumOutputs(std::int32_t count);
    virtual void setHasVu(bool state);
    virtual void setHasClip(bool state);
    virtual void setCanMono(bool state);
    virtual void setCanReplacing(bool state);
    virtual void setRealtimeQualities(std::int32_t qualities);
    virtual void setOfflineQualities(std::int32_t qualities);
    virtual void setInitialDelay(std::int32_t delay);  // in samples

    // The values setSampleRate and setBlockSize stored, read without
    // synchronisation: hosts change them only while processing is switched
    // off, so the processing may read them too. [main thread, audio thread]
    virtual float getSampleRate();        // samples per second; 44100 until the host sets one
    virtual std::int32_t getBlockSize();  // in samples; 1024 until the host sets one

    // Calls to the host, made by the effect on the calling thread, which is
    // the host's main thread (while the entry `main` runs, or from a
    // dispatched operation). Without a callback each is skipped and answers
    // the default named after "else". [main thread]
    virtual std::int32_t hostVersion();                 // the host's version, 0 becoming 1; else 1
    virtual std::int32_t hostCurrentId();               // the ID the host is loading; else 0
    virtual void hostIdle();                            // lets the host do idle work; else nothing
    virtual bool isInputConnected(std::int32_t input);  // else true
    virtual bool isOutputConnected(std::int32_t output);  // else true

    // Number-to-text helpers: at most 8 characters and the terminator into
    // `text`, which holds at least 9 bytes. A null `text` is left alone.
    // formatDecibels, formatFloat and formatInteger read nothing but their
    // arguments [any thread]; formatHertz and formatMilliseconds read the
    // sample rate, as getSampleRate does [main thread, audio thread].
    virtual void formatDecibels(float amplitude, char* text);    // linear gain in dB
    virtual void formatHertz(float samples, char* text);         // period in samples as Hz
    virtual void formatMilliseconds(float samples, char* text);  // samples as ms
    virtual void formatFloat(float value, char* text);           // eight places, truncated
    virtual void formatInteger(std::int32_t value, char* text);  // "%7d" or " Huge!  "

    // The record handed to the host; lives as long as this instance.
    AEffect* getRecord() { return &record; }

   protected:
    float sampleRate;                      // samples per second
    std::unique_ptr<EffectEditor> editor;  // owned; none in this library
    HostCallback host;                     // may be null
    std::int32_t numPrograms;              // upper bound for effSetProgram
    std::int32_t numParams;
    std::int32_t curProgram;
    std::int32_t blockSize;  // in samples
    AEffect record;          // record.object points at this instance

   private:
    void setFlag(std::int32_t bit, bool state);
    std::intptr_t callHost(std::int32_t opcode, std::int32_t index, std::intptr_t value, float opt);
};
