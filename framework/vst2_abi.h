/*
 * The VST 2 binary interface as a plug-in meets it: the record a host drives,
 * the function types stored in it, and the opcode and flag numbers, those
 * this library uses and those hosts and host tools use beyond them, in one
 * spelling. Plain declarations, valid C and C++, so that any host or test
 * can include this header alone.
 *
 * Widths: the published interface widens three things to pointer size on
 * 64-bit targets: the dispatcher's and the host callback's `value` argument,
 * their result, and the two reserved fields after `flags`. Everything else is
 * 32 bits on every target. The record is 192 bytes on 64-bit targets and 144
 * on 32-bit ones; the assertions under the struct pin every offset.
 */
#ifndef ORVANE_FRAMEWORK_VST2_ABI_H
#define ORVANE_FRAMEWORK_VST2_ABI_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

/* The platform's C calling convention; only 32-bit Windows needs it named. */
#if defined(_WIN32) && !defined(_WIN64)
#define VST2_CALL __cdecl
#else
#define VST2_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AEffect AEffect;

/* The host's callback. `effect` is the record the call concerns, or null
 * before one exists (the entry's version query). `value` and the result are
 * pointer-sized. [called on the thread the plug-in was called on] */
typedef intptr_t(VST2_CALL* HostCallback)(AEffect* effect, int32_t opcode, int32_t index,
                                          intptr_t value, void* ptr, float opt);

/* Opcode dispatch into the plug-in; same argument shapes as the callback. */
typedef intptr_t(VST2_CALL* DispatcherProc)(AEffect* effect, int32_t opcode, int32_t index,
                                            intptr_t value, void* ptr, float opt);

/* Block processing: `inputs` and `outputs` are arrays of channel pointers,
 * each channel `sampleFrames` 32-bit floats, all owned by the host for the
 * duration of the call. [audio thread] */
typedef void(VST2_CALL* ProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                     int32_t sampleFrames);

/* Parameter access by index; values are nominally in [0, 1]. [any thread] */
typedef void(VST2_CALL* SetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float(VST2_CALL* GetParameterProc)(AEffect* effect, int32_t index);

/* The exported entry: takes the host's callback, answers the new instance's
 * record or null when no instance was made. Exported under the name "main". */
typedef AEffect*(VST2_CALL* PluginEntryProc)(HostCallback host);

/* The record a plug-in instance hands to the host. The instance owns it; it
 * is valid from the entry's return until the dispatcher's close returns. */
struct AEffect {
    int32_t magic;                 /* kEffectMagic */
    DispatcherProc dispatcher;     /* opcode dispatch */
    ProcessProc process;           /* adds the effect's output into `outputs` */
    SetParameterProc setParameter; /* stores a parameter value */
    GetParameterProc getParameter; /* reads a parameter value back */
    int32_t numPrograms;           /* number of programs */
    int32_t numParams;             /* number of parameters */
    int32_t numInputs;             /* audio input channels */
    int32_t numOutputs;            /* audio output channels */
    int32_t flags;                 /* effFlags* bits */
    intptr_t reserved1;            /* zero */
    intptr_t reserved2;            /* zero */
    int32_t initialDelay;          /* latency, in samples */
    int32_t realQualities;         /* unused by hosts; zero */
    int32_t offQualities;          /* unused by hosts; zero */
    float ioRatio;                 /* output samples per input sample */
    void* object;                  /* the owning instance; hosts never touch it */
    void* user;                    /* the host's own; the plug-in never reads it */
    int32_t uniqueID;              /* four-character plug-in identifier */
    int32_t version;               /* the plug-in's own version number */
    ProcessProc processReplacing;  /* overwrites `outputs` with the effect's output */
    void* reservedProcess;         /* a double-precision entry this library does not offer: null */
    char reservedArea[56];         /* all zero */
};

#ifdef __cplusplus
#define VST2_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VST2_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
VST2_STATIC_ASSERT(sizeof(AEffect) == 192, "64-bit record is 192 bytes");
VST2_STATIC_ASSERT(offsetof(AEffect, dispatcher) == 8, "dispatcher at 8");
VST2_STATIC_ASSERT(offsetof(AEffect, process) == 16, "process at 16");
VST2_STATIC_ASSERT(offsetof(AEffect, setParameter) == 24, "setParameter at 24");
VST2_STATIC_ASSERT(offsetof(AEffect, getParameter) == 32, "getParameter at 32");
VST2_STATIC_ASSERT(offsetof(AEffect, numPrograms) == 40, "numPrograms at 40");
VST2_STATIC_ASSERT(offsetof(AEffect, numParams) == 44, "numParams at 44");
VST2_STATIC_ASSERT(offsetof(AEffect, numInputs) == 48, "numInputs at 48");
VST2_STATIC_ASSERT(offsetof(AEffect, numOutputs) == 52, "numOutputs at 52");
VST2_STATIC_ASSERT(offsetof(AEffect, flags) == 56, "flags at 56");
VST2_STATIC_ASSERT(offsetof(AEffect, reserved1) == 64, "reserved1 at 64");
VST2_STATIC_ASSERT(offsetof(AEffect, reserved2) == 72, "reserved2 at 72");
VST2_STATIC_ASSERT(offsetof(AEffect, initialDelay) == 80, "initialDelay at 80");
VST2_STATIC_ASSERT(offsetof(AEffect, realQualities) == 84, "realQualities at 84");
VST2_STATIC_ASSERT(offsetof(AEffect, offQualities) == 88, "offQualities at 88");
VST2_STATIC_ASSERT(offsetof(AEffect, ioRatio) == 92, "ioRatio at 92");
VST2_STATIC_ASSERT(offsetof(AEffect, object) == 96, "object at 96");
VST2_STATIC_ASSERT(offsetof(AEffect, user) == 104, "user at 104");
VST2_STATIC_ASSERT(offsetof(AEffect, uniqueID) == 112, "uniqueID at 112");
VST2_STATIC_ASSERT(offsetof(AEffect, version) == 116, "version at 116");
VST2_STATIC_ASSERT(offsetof(AEffect, processReplacing) == 120, "processReplacing at 120");
VST2_STATIC_ASSERT(offsetof(AEffect, reservedProcess) == 128, "reserved area at 128");
#elif UINTPTR_MAX == 0xFFFFFFFFu
VST2_STATIC_ASSERT(sizeof(AEffect) == 144, "32-bit record is 144 bytes");
VST2_STATIC_ASSERT(offsetof(AEffect, dispatcher) == 4, "dispatcher at 4");
VST2_STATIC_ASSERT(offsetof(AEffect, process) == 8, "process at 8");
VST2_STATIC_ASSERT(offsetof(AEffect, setParameter) == 12, "setParameter at 12");
VST2_STATIC_ASSERT(offsetof(AEffect, getParameter) == 16, "getParameter at 16");
VST2_STATIC_ASSERT(offsetof(AEffect, numPrograms) == 20, "numPrograms at 20");
VST2_STATIC_ASSERT(offsetof(AEffect, numParams) == 24, "numParams at 24");
VST2_STATIC_ASSERT(offsetof(AEffect, numInputs) == 28, "numInputs at 28");
VST2_STATIC_ASSERT(offsetof(AEffect, numOutputs) == 32, "numOutputs at 32");
VST2_STATIC_ASSERT(offsetof(AEffect, flags) == 36, "flags at 36");
VST2_STATIC_ASSERT(offsetof(AEffect, reserved1) == 40, "reserved1 at 40");
VST2_STATIC_ASSERT(offsetof(AEffect, reserved2) == 44, "reserved2 at 44");
VST2_STATIC_ASSERT(offsetof(AEffect, initialDelay) == 48, "initialDelay at 48");
VST2_STATIC_ASSERT(offsetof(AEffect, realQualities) == 52, "realQualities at 52");
VST2_STATIC_ASSERT(offsetof(AEffect, offQualities) == 56, "offQualities at 56");
VST2_STATIC_ASSERT(offsetof(AEffect, ioRatio) == 60, "ioRatio at 60");
VST2_STATIC_ASSERT(offsetof(AEffect, object) == 64, "object at 64");
VST2_STATIC_ASSERT(offsetof(AEffect, user) == 68, "user at 68");
VST2_STATIC_ASSERT(offsetof(AEffect, uniqueID) == 72, "uniqueID at 72");
VST2_STATIC_ASSERT(offsetof(AEffect, version) == 76, "version at 76");
VST2_STATIC_ASSERT(offsetof(AEffect, processReplacing) == 80, "processReplacing at 80");
VST2_STATIC_ASSERT(offsetof(AEffect, reservedProcess) == 84, "reserved area at 84");
#else
#error "only 32-bit and 64-bit targets are supported"
#endif

/* Packs a four-character code, first character in the most significant byte. */
#define VST2_FOURCC(a, b, c, d)                                                       \
    ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | \
               (uint32_t)(d)))

/* The record's magic, "VstP". */
#define kEffectMagic VST2_FOURCC('V', 's', 't', 'P')

/* Bits of AEffect.flags. This library sets effFlagsCanMono and
 * effFlagsCanReplacing; the others are read by hosts and host tools. */
enum {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,      /* state travels as opaque chunks (effGetChunk) */
    effFlagsIsSynth = 1 << 8,            /* an instrument: takes events, may have no inputs */
    effFlagsNoSoundInStop = 1 << 9,      /* silent output for silent input; no tail */
    effFlagsCanDoubleReplacing = 1 << 12 /* offers the double-precision entry */
};

/* Opcodes the host sends through AEffect.dispatcher. */
enum {
    effOpen = 0,            /* the host opened the instance */
    effClose = 1,           /* destroy the instance; the record is invalid afterwards */
    effSetProgram = 2,      /* value: program number */
    effGetProgram = 3,      /* answers the current program */
    effSetProgramName = 4,  /* ptr: zero-terminated name */
    effGetProgramName = 5,  /* ptr: buffer the name is copied into */
    effGetParamLabel = 6,   /* index, ptr: buffer for the unit label */
    effGetParamDisplay = 7, /* index, ptr: buffer for the value text */
    effGetParamName = 8,    /* index, ptr: buffer for the name */
    effGetVu = 9,           /* answers the level meter times 32767 */
    effSetSampleRate = 10,  /* opt: samples per second */
    effSetBlockSize = 11,   /* value: largest block, in samples */
    effMainsChanged = 12,   /* value: 0 off (suspend), other on (resume) */
    effEditGetRect = 13,    /* ptr: where the editor's rectangle is answered */
    effEditOpen = 14,       /* ptr: the host's window */
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22, /* answers kEffectIdentity */
    effLastStandardOpcode = 22
};

/* Opcodes past effIdentify that hosts send. This library answers 0 to each
 * and touches nothing; host tools send them to plug-ins that do answer. */
enum {
    effGetChunk = 23,       /* ptr: where a pointer to the state is answered; index 1: one program;
                               answers its size */
    effSetChunk = 24,       /* value: size, ptr: state; index 1: one program */
    effProcessEvents = 25,  /* ptr: the events of the next block */
    effCanBeAutomated = 26, /* index: parameter; answers 1 when automatable */
    effString2Parameter = 27,          /* index: parameter, ptr: text; answers 1 when parsed */
    effGetProgramNameIndexed = 29,     /* index: program, ptr: buffer for its name */
    effGetInputProperties = 33,        /* index: input pin, ptr: pin properties */
    effGetOutputProperties = 34,       /* index: output pin, ptr: pin properties */
    effGetPlugCategory = 35,           /* answers the plug-in's category */
    effSetSpeakerArrangement = 42,     /* value: input arrangement, ptr: output arrangement */
    effSetBlockSizeAndSampleRate = 43, /* value: block size, opt: sample rate */
    effSetBypass = 44,                 /* value: 1 bypassed, 0 processing */
    effGetEffectName = 45,             /* ptr: buffer for the effect's name */
    effGetVendorString = 47,           /* ptr: buffer for the vendor's name */
    effGetProductString = 48,          /* ptr: buffer for the product's name */
    effGetVendorVersion = 49,          /* answers the vendor's version number */
    effVendorSpecific = 50,            /* meaning agreed between one vendor and its hosts */
    effCanDo = 51,                     /* ptr: capability text; answers 1 yes, -1 no, 0 unknown */
    effGetTailSize = 52,               /* answers the tail in samples; 1 means none, 0 unknown */
    effGetParameterProperties = 56,    /* index: parameter, ptr: its properties */
    effGetVstVersion = 58,             /* answers the interface version the plug-in was built for */
    effBeginSetProgram = 67,           /* a program change begins */
    effEndSetProgram = 68,             /* a program change ends */
    effGetSpeakerArrangement = 69,     /* value, ptr: where the arrangements are answered */
    effShellGetNextPlugin = 70,        /* ptr: buffer for the next sub-plug-in's name */
    effStartProcess = 71,              /* processing calls follow */
    effStopProcess = 72,               /* processing calls have stopped */
    effSetTotalSampleToProcess = 73,   /* value: length of an offline render */
    effSetPanLaw = 74,                 /* value: pan law, opt: gain */
    effBeginLoadBank = 75,             /* ptr: patch chunk info of a bank about to be loaded */
    effBeginLoadProgram = 76,          /* ptr: patch chunk info of a program about to be loaded */
    effSetProcessPrecision = 77,       /* value: 0 single, 1 double precision */
    effGetNumMidiInputChannels = 78,   /* answers the MIDI input channels used */
    effGetNumMidiOutputChannels = 79   /* answers the MIDI output channels used */
};

/* The answer to effIdentify, "NvEf". */
#define kEffectIdentity VST2_FOURCC('N', 'v', 'E', 'f')

/* Opcodes the plug-in sends through the host callback. */
enum {
    audioMasterAutomate = 0,  /* index: parameter; opt: its new value */
    audioMasterVersion = 1,   /* answers the host's interface version; 0 means none */
    audioMasterCurrentId = 2, /* answers the unique ID of the plug-in being loaded */
    audioMasterIdle = 3,      /* lets the host run its idle work */
    audioMasterPinConnected =
        4, /* index: pin; value: 0 input, 1 output; answers 0 when connected */
    /* Past what this library sends: the calls a host answers for other plug-ins. */
    audioMasterWantMidi = 6,          /* the plug-in wants MIDI events */
    audioMasterGetTime = 7,           /* value: wanted fields; answers a time-info pointer or 0 */
    audioMasterProcessEvents = 8,     /* ptr: events the plug-in sends out */
    audioMasterIOChanged = 13,        /* the plug-in changed its inputs, outputs or delay */
    audioMasterSizeWindow = 15,       /* index: width, value: height of the editor */
    audioMasterGetSampleRate = 16,    /* answers the host's sample rate */
    audioMasterGetBlockSize = 17,     /* answers the host's block size */
    audioMasterGetInputLatency = 18,  /* answers the input latency in samples */
    audioMasterGetOutputLatency = 19, /* answers the output latency in samples */
    audioMasterGetCurrentProcessLevel = 23, /* answers which kind of thread is calling */
    audioMasterGetAutomationState = 24,     /* answers the automation mode */
    audioMasterGetVendorString = 32,        /* ptr: buffer for the host vendor's name */
    audioMasterGetProductString = 33,       /* ptr: buffer for the host's name */
    audioMasterGetVendorVersion = 34,       /* answers the host's version number */
    audioMasterCanDo = 37,         /* ptr: capability text; answers 1 yes, -1 no, 0 unknown */
    audioMasterGetLanguage = 38,   /* answers the host's language; 1 is English */
    audioMasterUpdateDisplay = 42, /* the plug-in's names or texts changed */
    audioMasterBeginEdit = 43,     /* index: parameter a user starts to change */
    audioMasterEndEdit = 44        /* index: parameter a user stops changing */
};

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_FRAMEWORK_VST2_ABI_H */
