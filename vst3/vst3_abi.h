/*
 * The VST 3 binary interface as an audio effect meets it: identifiers,
 * result codes, the records that cross it and the interfaces' function
 * tables, for the plug-in and for a host (the tests'). Plain declarations,
 * valid C and C++, so that any host or test can include this header alone.
 *
 * Interfaces: an interface pointer points at an object whose first word
 * points at a table of functions in the interface's declaration order, the
 * base interface's functions first (the three of FUnknown in every table).
 * Each function takes that interface pointer first, as `self`: on every
 * target this is how a C++ method receives `this`, given the calling
 * convention VST3_CALL (stdcall on 32-bit Windows). The tables are declared
 * here as structs of function pointers, so that an object is a plain struct
 * whose first member is its table pointer and each slot's place is pinned.
 * C++ references in the interface (BusInfo&, int32&, const ParamID&...)
 * are pointers.
 *
 * Layout: every struct is laid out by the platform's C rules, without
 * packing; the assertions under each struct pin its size and offsets on the
 * three layouts that exist: 64-bit (x86-64 Linux and Windows alike), 32-bit
 * Windows (a double or a 64-bit integer aligned to 8) and 32-bit x86 Linux
 * (aligned to 4 inside structs).
 *
 * Threads, in brackets: [main thread] the host's UI thread, [audio thread] its
 * processing thread, [any thread] either. Texts in the factory's records are
 * 8-bit, null-terminated; every other text is UTF-16 (vst3_char16, never
 * wchar_t).
 */
#ifndef ORVANE_VST3_VST3_ABI_H
#define ORVANE_VST3_VST3_ABI_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#endif

/* Every interface function and the factory export: stdcall on 32-bit
 * Windows (the callee pops the arguments), the platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

#ifdef __cplusplus
#define VST3_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VST3_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Which of the three layouts this build has. */
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#define VST3_LAYOUT_64 1
#elif UINTPTR_MAX == 0xFFFFFFFFu && defined(_WIN32)
#define VST3_LAYOUT_W32 1
#elif UINTPTR_MAX == 0xFFFFFFFFu
#define VST3_LAYOUT_L32 1
#else
#error "only 32-bit and 64-bit targets are supported"
#endif

/* Picks the expected number for the layout: 64-bit, 32-bit Windows, 32-bit Linux. */
#if defined(VST3_LAYOUT_64)
#define VST3_PICK(l64, w32, l32) (l64)
#elif defined(VST3_LAYOUT_W32)
#define VST3_PICK(l64, w32, l32) (w32)
#else
#define VST3_PICK(l64, w32, l32) (l32)
#endif
#define VST3_ASSERT_SIZE(type, l64, w32, l32) \
    VST3_STATIC_ASSERT(sizeof(type) == VST3_PICK(l64, w32, l32), #type " size")
#define VST3_ASSERT_OFFSET(type, field, l64, w32, l32)                    \
    VST3_STATIC_ASSERT(offsetof(type, field) == VST3_PICK(l64, w32, l32), \
                       #type "." #field " offset")
/* A function table: `slots` pointers, the last one `last`. */
#define VST3_ASSERT_TABLE(type, last, slots)                                                \
    VST3_STATIC_ASSERT(sizeof(type) == (slots) * sizeof(void*), #type " slot count");       \
    VST3_STATIC_ASSERT(offsetof(type, last) == ((slots)-1) * sizeof(void*), #type "." #last \
                                                                                  " slo"    \
                                                                                  "t")

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types ---------------------------------------------------------- */

typedef int32_t vst3_result;     /* tresult: the codes below */
typedef uint8_t vst3_bool;       /* TBool: 0 false, anything else true */
typedef uint32_t vst3_param_id;  /* ParamID: 0..0x7FFFFFFF the plug-in's, above the host's */
typedef double vst3_param_value; /* normalised parameter value, in [0, 1] */
typedef uint64_t vst3_speaker_arrangement; /* one bit per speaker */
#ifdef __cplusplus
typedef char16_t vst3_char16;
#else
typedef uint16_t vst3_char16;
#endif
/* A class or interface identifier: 16 bytes, laid out as VST3_UID says. */
typedef uint8_t vst3_uid[16];

/* UTF-16 text of 128 units, the terminator included. */
#define VST3_STRING128 128

/* ---- Result codes: Windows uses COM's values, the rest small numbers ------- */

#define VST3_RESULT_OK ((vst3_result)0) /* also kResultTrue */
#define VST3_RESULT_FALSE ((vst3_result)1)
#if defined(_WIN32)
#define VST3_NO_INTERFACE ((vst3_result)0x80004002u)
#define VST3_INVALID_ARGUMENT ((vst3_result)0x80070057u)
#define VST3_NOT_IMPLEMENTED ((vst3_result)0x80004001u)
#define VST3_INTERNAL_ERROR ((vst3_result)0x80004005u)
#define VST3_NOT_INITIALIZED ((vst3_result)0x8000FFFFu)
#define VST3_OUT_OF_MEMORY ((vst3_result)0x8007000Eu)
#else
#define VST3_NO_INTERFACE ((vst3_result)-1)
#define VST3_INVALID_ARGUMENT ((vst3_result)2)
#define VST3_NOT_IMPLEMENTED ((vst3_result)3)
#define VST3_INTERNAL_ERROR ((vst3_result)4)
#define VST3_NOT_INITIALIZED ((vst3_result)5)
#define VST3_OUT_OF_MEMORY ((vst3_result)6)
#endif

/* ---- Identifiers --------------------------------------------------------- */

/* The 16 bytes of the identifier written as the 32-bit words w1 w2 w3 w4.
 * Elsewhere than Windows: each word most significant byte first. Windows
 * (COM's GUID): w1 least significant byte first, then w2's high half and
 * its low half, each low byte first, then w3 and w4 as elsewhere. Hosts show
 * the same text for a class ID on every platform. */
#define VST3_BYTE(word, shift) ((uint8_t)(((word) >> (shift)) & 0xFFu))
#define VST3_WORD_BE(w) VST3_BYTE(w, 24), VST3_BYTE(w, 16), VST3_BYTE(w, 8), VST3_BYTE(w, 0)
#if defined(_WIN32)
#define VST3_UID(w1, w2, w3, w4)                                                      \
    {                                                                                 \
        VST3_BYTE(w1, 0), VST3_BYTE(w1, 8), VST3_BYTE(w1, 16), VST3_BYTE(w1, 24),     \
            VST3_BYTE(w2, 16), VST3_BYTE(w2, 24), VST3_BYTE(w2, 0), VST3_BYTE(w2, 8), \
            VST3_WORD_BE(w3), VST3_WORD_BE(w4)                                        \
    }
#else
#define VST3_UID(w1, w2, w3, w4) \
    { VST3_WORD_BE(w1), VST3_WORD_BE(w2), VST3_WORD_BE(w3), VST3_WORD_BE(w4) }
#endif

/* Interface identifiers, as the words the interface defines. */
#define VST3_IID_FUNKNOWN VST3_UID(0x00000000u, 0x00000000u, 0xC0000000u, 0x00000046u)
#define VST3_IID_PLUGIN_BASE VST3_UID(0x22888DDBu, 0x156E45AEu, 0x8358B348u, 0x08190625u)
#define VST3_IID_PLUGIN_FACTORY VST3_UID(0x7A4D811Cu, 0x52114A1Fu, 0xAED9D2EEu, 0x0B43BF9Fu)
#define VST3_IID_PLUGIN_FACTORY2 VST3_UID(0x0007B650u, 0xF24B4C0Bu, 0xA464EDB9u, 0xF00B2ABBu)
#define VST3_IID_PLUGIN_FACTORY3 VST3_UID(0x4555A2ABu, 0xC1234E57u, 0x9B122910u, 0x36878931u)
#define VST3_IID_COMPONENT VST3_UID(0xE831FF31u, 0xF2D54301u, 0x928EBBEEu, 0x25697802u)
#define VST3_IID_AUDIO_PROCESSOR VST3_UID(0x42043F99u, 0xB7DA453Cu, 0xA569E79Du, 0x9AAEC33Du)
#define VST3_IID_PROCESS_CONTEXT_REQUIREMENTS \
    VST3_UID(0x2A654303u, 0xEF764E3Du, 0x95B5FE83u, 0x730EF6D0u)
#define VST3_IID_EDIT_CONTROLLER VST3_UID(0xDCD7BBE3u, 0x7742448Du, 0xA874AACCu, 0x979C759Eu)
#define VST3_IID_EDIT_CONTROLLER2 VST3_UID(0x7F4EFE59u, 0xF3204967u, 0xAC27A3AEu, 0xAFB63038u)
#define VST3_IID_COMPONENT_HANDLER VST3_UID(0x93A0BEA3u, 0x0BD045DBu, 0x8E890B0Cu, 0xC1E46AC6u)
#define VST3_IID_CONNECTION_POINT VST3_UID(0x70A4156Fu, 0x6E6E4026u, 0x989148BFu, 0xAA60D8D1u)
#define VST3_IID_BSTREAM VST3_UID(0xC3BF6EA2u, 0x30994752u, 0x9B6BF990u, 0x1EE33E9Bu)
#define VST3_IID_PARAMETER_CHANGES VST3_UID(0xA4779663u, 0x0BB64A56u, 0xB44384A8u, 0x466FEB9Du)
#define VST3_IID_PARAM_VALUE_QUEUE VST3_UID(0x01263A18u, 0xED074F6Fu, 0x98C9D356u, 0x4686F9BAu)
#define VST3_IID_HOST_APPLICATION VST3_UID(0x58E595CCu, 0xDB2D4969u, 0x8B6AAF8Cu, 0x36A664E5u)
#define VST3_IID_UNIT_INFO VST3_UID(0x3D4BD6B5u, 0x913A4FD2u, 0xA886E768u, 0xA5EB92C1u)

/* ---- Constants ------------------------------------------------------------- */

enum {
    VST3_MEDIA_AUDIO = 0,
    VST3_MEDIA_EVENT = 1,
    VST3_BUS_INPUT = 0,
    VST3_BUS_OUTPUT = 1,
    VST3_BUS_MAIN = 0, /* main buses come before auxiliary ones */
    VST3_BUS_AUX = 1,
    VST3_BUS_DEFAULT_ACTIVE = 1, /* BusInfo flags */
    VST3_BUS_CONTROL_VOLTAGE = 2,
    VST3_IO_SIMPLE = 0,
    VST3_IO_ADVANCED = 1,
    VST3_IO_OFFLINE = 2,
    VST3_PROCESS_REALTIME = 0, /* processMode */
    VST3_PROCESS_PREFETCH = 1,
    VST3_PROCESS_OFFLINE = 2,
    VST3_SAMPLE_32 = 0, /* symbolicSampleSize */
    VST3_SAMPLE_64 = 1
};

/* ParameterInfo flags. */
enum {
    VST3_PARAM_CAN_AUTOMATE = 1,
    VST3_PARAM_READ_ONLY = 2,
    VST3_PARAM_WRAP_AROUND = 4,
    VST3_PARAM_IS_LIST = 8,
    VST3_PARAM_HIDDEN = 16,
    VST3_PARAM_PROGRAM_CHANGE = 1 << 15,
    VST3_PARAM_BYPASS = 1 << 16 /* at most one: the host's bypass switch */
};

#define VST3_SPEAKER_L ((vst3_speaker_arrangement)1)
#define VST3_SPEAKER_R ((vst3_speaker_arrangement)2)
#define VST3_STEREO ((vst3_speaker_arrangement)3)
#define VST3_MONO ((vst3_speaker_arrangement)1 << 19)

/* PFactoryInfo flags; PClassInfo2 class flags; cardinality. */
enum {
    VST3_FACTORY_CLASSES_DISCARDABLE = 1,
    VST3_FACTORY_COMPONENT_NON_DISCARDABLE = 8,
    VST3_FACTORY_UNICODE = 16,
    VST3_CLASS_DISTRIBUTABLE = 1, /* only for separate processor and controller classes */
    VST3_CLASS_SIMPLE_MODE_SUPPORTED = 2
};
#define VST3_MANY_INSTANCES 0x7FFFFFFF

/* getTailSamples. */
#define VST3_NO_TAIL 0u
#define VST3_INFINITE_TAIL 0xFFFFFFFFu

/* restartComponent flags. */
enum {
    VST3_RESTART_RELOAD_COMPONENT = 1,
    VST3_RESTART_IO_CHANGED = 2,
    VST3_RESTART_PARAM_VALUES_CHANGED = 4,
    VST3_RESTART_LATENCY_CHANGED = 8,
    VST3_RESTART_PARAM_TITLES_CHANGED = 16
};

/* IBStream seek modes. */
enum { VST3_SEEK_SET = 0, VST3_SEEK_CURRENT = 1, VST3_SEEK_END = 2 };

/* ---- Records --------------------------------------------------------------- */

/* What the factory says of its maker. */
typedef struct vst3_factory_info {
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags; /* VST3_FACTORY_* */
} vst3_factory_info;
VST3_ASSERT_SIZE(vst3_factory_info, 452, 452, 452);
VST3_ASSERT_OFFSET(vst3_factory_info, url, 64, 64, 64);
VST3_ASSERT_OFFSET(vst3_factory_info, email, 320, 320, 320);
VST3_ASSERT_OFFSET(vst3_factory_info, flags, 448, 448, 448);

/* One class of the factory (PClassInfo). */
typedef struct vst3_class_info {
    vst3_uid cid;
    int32_t cardinality; /* VST3_MANY_INSTANCES */
    char category[32];   /* "Audio Module Class" for a processor */
    char name[64];
} vst3_class_info;
VST3_ASSERT_SIZE(vst3_class_info, 116, 116, 116);
VST3_ASSERT_OFFSET(vst3_class_info, cid, 0, 0, 0);
VST3_ASSERT_OFFSET(vst3_class_info, cardinality, 16, 16, 16);
VST3_ASSERT_OFFSET(vst3_class_info, category, 20, 20, 20);
VST3_ASSERT_OFFSET(vst3_class_info, name, 52, 52, 52);

/* PClassInfo2: the class with its flags, sub-categories and versions. */
typedef struct vst3_class_info2 {
    vst3_uid cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128]; /* '|'-separated: "Fx|Modulation" */
    char vendor[64];
    char version[64];
    char sdkVersion[64]; /* "VST 3.7.14" */
} vst3_class_info2;
VST3_ASSERT_SIZE(vst3_class_info2, 440, 440, 440);
VST3_ASSERT_OFFSET(vst3_class_info2, classFlags, 116, 116, 116);
VST3_ASSERT_OFFSET(vst3_class_info2, subCategories, 120, 120, 120);
VST3_ASSERT_OFFSET(vst3_class_info2, vendor, 248, 248, 248);
VST3_ASSERT_OFFSET(vst3_class_info2, version, 312, 312, 312);
VST3_ASSERT_OFFSET(vst3_class_info2, sdkVersion, 376, 376, 376);

/* PClassInfoW: as PClassInfo2 with UTF-16 name, vendor and versions. */
typedef struct vst3_class_info_w {
    vst3_uid cid;
    int32_t cardinality;
    char category[32];
    vst3_char16 name[64];
    uint32_t classFlags;
    char subCategories[128];
    vst3_char16 vendor[64];
    vst3_char16 version[64];
    vst3_char16 sdkVersion[64];
} vst3_class_info_w;
VST3_ASSERT_SIZE(vst3_class_info_w, 696, 696, 696);
VST3_ASSERT_OFFSET(vst3_class_info_w, name, 52, 52, 52);
VST3_ASSERT_OFFSET(vst3_class_info_w, classFlags, 180, 180, 180);
VST3_ASSERT_OFFSET(vst3_class_info_w, subCategories, 184, 184, 184);
VST3_ASSERT_OFFSET(vst3_class_info_w, vendor, 312, 312, 312);
VST3_ASSERT_OFFSET(vst3_class_info_w, version, 440, 440, 440);
VST3_ASSERT_OFFSET(vst3_class_info_w, sdkVersion, 568, 568, 568);

typedef struct vst3_bus_info {
    int32_t mediaType; /* VST3_MEDIA_* */
    int32_t direction; /* VST3_BUS_INPUT or VST3_BUS_OUTPUT */
    int32_t channelCount;
    vst3_char16 name[VST3_STRING128];
    int32_t busType; /* VST3_BUS_MAIN or VST3_BUS_AUX */
    uint32_t flags;  /* VST3_BUS_DEFAULT_ACTIVE... */
} vst3_bus_info;
VST3_ASSERT_SIZE(vst3_bus_info, 276, 276, 276);
VST3_ASSERT_OFFSET(vst3_bus_info, direction, 4, 4, 4);
VST3_ASSERT_OFFSET(vst3_bus_info, channelCount, 8, 8, 8);
VST3_ASSERT_OFFSET(vst3_bus_info, name, 12, 12, 12);
VST3_ASSERT_OFFSET(vst3_bus_info, busType, 268, 268, 268);
VST3_ASSERT_OFFSET(vst3_bus_info, flags, 272, 272, 272);

typedef struct vst3_routing_info {
    int32_t mediaType;
    int32_t busIndex;
    int32_t channel;
} vst3_routing_info;
VST3_ASSERT_SIZE(vst3_routing_info, 12, 12, 12);
VST3_ASSERT_OFFSET(vst3_routing_info, busIndex, 4, 4, 4);
VST3_ASSERT_OFFSET(vst3_routing_info, channel, 8, 8, 8);

typedef struct vst3_parameter_info {
    vst3_param_id id; /* stable for ever: sessions store it */
    vst3_char16 title[VST3_STRING128];
    vst3_char16 shortTitle[VST3_STRING128];
    vst3_char16 units[VST3_STRING128];
    int32_t stepCount; /* 0 continuous; n: n + 1 states (1: a switch) */
    vst3_param_value defaultNormalizedValue;
    int32_t unitId; /* 0: the root unit */
    int32_t flags;  /* VST3_PARAM_* */
} vst3_parameter_info;
VST3_ASSERT_SIZE(vst3_parameter_info, 792, 792, 792);
VST3_ASSERT_OFFSET(vst3_parameter_info, title, 4, 4, 4);
VST3_ASSERT_OFFSET(vst3_parameter_info, shortTitle, 260, 260, 260);
VST3_ASSERT_OFFSET(vst3_parameter_info, units, 516, 516, 516);
VST3_ASSERT_OFFSET(vst3_parameter_info, stepCount, 772, 772, 772);
VST3_ASSERT_OFFSET(vst3_parameter_info, defaultNormalizedValue, 776, 776, 776);
VST3_ASSERT_OFFSET(vst3_parameter_info, unitId, 784, 784, 784);
VST3_ASSERT_OFFSET(vst3_parameter_info, flags, 788, 788, 788);

/* What the host tells before activation; fixed while active. */
typedef struct vst3_process_setup {
    int32_t processMode;        /* VST3_PROCESS_*; process calls carry their own */
    int32_t symbolicSampleSize; /* VST3_SAMPLE_32 or VST3_SAMPLE_64 */
    int32_t maxSamplesPerBlock;
    double sampleRate; /* samples per second */
} vst3_process_setup;
VST3_ASSERT_SIZE(vst3_process_setup, 24, 24, 20);
VST3_ASSERT_OFFSET(vst3_process_setup, symbolicSampleSize, 4, 4, 4);
VST3_ASSERT_OFFSET(vst3_process_setup, maxSamplesPerBlock, 8, 8, 8);
VST3_ASSERT_OFFSET(vst3_process_setup, sampleRate, 16, 16, 12);

/* The channels of one bus for one process call; the arrays and samples
 * belong to the host and live for the call. */
typedef struct vst3_audio_bus_buffers {
    int32_t numChannels;
    uint64_t silenceFlags; /* bit c: channel c is all zeros (inputs: a hint) */
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    } buffers;
} vst3_audio_bus_buffers;
VST3_ASSERT_SIZE(vst3_audio_bus_buffers, 24, 24, 16);
VST3_ASSERT_OFFSET(vst3_audio_bus_buffers, silenceFlags, 8, 8, 4);
VST3_ASSERT_OFFSET(vst3_audio_bus_buffers, buffers, 16, 16, 12);

/* Musical time and transport; may be null in a process call. */
typedef struct vst3_chord {
    uint8_t keyNote;
    uint8_t rootNote;
    int16_t chordMask;
} vst3_chord;
VST3_ASSERT_SIZE(vst3_chord, 4, 4, 4);
VST3_ASSERT_OFFSET(vst3_chord, rootNote, 1, 1, 1);
VST3_ASSERT_OFFSET(vst3_chord, chordMask, 2, 2, 2);

typedef struct vst3_frame_rate {
    uint32_t framesPerSecond;
    uint32_t flags;
} vst3_frame_rate;
VST3_ASSERT_SIZE(vst3_frame_rate, 8, 8, 8);
VST3_ASSERT_OFFSET(vst3_frame_rate, flags, 4, 4, 4);

typedef struct vst3_process_context {
    uint32_t state; /* bit 1 playing; bit 10 tempo valid */
    double sampleRate;
    int64_t projectTimeSamples;
    int64_t systemTime;
    int64_t continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    vst3_chord chord;
    int32_t smpteOffsetSubframes;
    vst3_frame_rate frameRate;
    int32_t samplesToNextClock;
} vst3_process_context;
VST3_ASSERT_SIZE(vst3_process_context, 112, 112, 104);
VST3_ASSERT_OFFSET(vst3_process_context, sampleRate, 8, 8, 4);
VST3_ASSERT_OFFSET(vst3_process_context, projectTimeSamples, 16, 16, 12);
VST3_ASSERT_OFFSET(vst3_process_context, systemTime, 24, 24, 20);
VST3_ASSERT_OFFSET(vst3_process_context, continousTimeSamples, 32, 32, 28);
VST3_ASSERT_OFFSET(vst3_process_context, projectTimeMusic, 40, 40, 36);
VST3_ASSERT_OFFSET(vst3_process_context, barPositionMusic, 48, 48, 44);
VST3_ASSERT_OFFSET(vst3_process_context, cycleStartMusic, 56, 56, 52);
VST3_ASSERT_OFFSET(vst3_process_context, cycleEndMusic, 64, 64, 60);
VST3_ASSERT_OFFSET(vst3_process_context, tempo, 72, 72, 68);
VST3_ASSERT_OFFSET(vst3_process_context, timeSigNumerator, 80, 80, 76);
VST3_ASSERT_OFFSET(vst3_process_context, timeSigDenominator, 84, 84, 80);
VST3_ASSERT_OFFSET(vst3_process_context, chord, 88, 88, 84);
VST3_ASSERT_OFFSET(vst3_process_context, smpteOffsetSubframes, 92, 92, 88);
VST3_ASSERT_OFFSET(vst3_process_context, frameRate, 96, 96, 92);
VST3_ASSERT_OFFSET(vst3_process_context, samplesToNextClock, 104, 104, 100);

struct vst3_parameter_changes;

/* One process call. numSamples 0 with no buffers: take the parameter
 * changes, process no audio (a flush). */
typedef struct vst3_process_data {
    int32_t processMode;        /* VST3_PROCESS_*, for this call */
    int32_t symbolicSampleSize; /* VST3_SAMPLE_32 or VST3_SAMPLE_64 */
    int32_t numSamples;         /* 0 .. maxSamplesPerBlock */
    int32_t numInputs;          /* buses in `inputs` */
    int32_t numOutputs;
    vst3_audio_bus_buffers* inputs;
    vst3_audio_bus_buffers* outputs;
    struct vst3_parameter_changes* inputParameterChanges; /* may be null */
    struct vst3_parameter_changes* outputParameterChanges;
    void* inputEvents; /* IEventList: an effect without event buses never reads them */
    void* outputEvents;
    vst3_process_context* processContext; /* may be null */
} vst3_process_data;
VST3_ASSERT_SIZE(vst3_process_data, 80, 48, 48);
VST3_ASSERT_OFFSET(vst3_process_data, symbolicSampleSize, 4, 4, 4);
VST3_ASSERT_OFFSET(vst3_process_data, numSamples, 8, 8, 8);
VST3_ASSERT_OFFSET(vst3_process_data, numInputs, 12, 12, 12);
VST3_ASSERT_OFFSET(vst3_process_data, numOutputs, 16, 16, 16);
VST3_ASSERT_OFFSET(vst3_process_data, inputs, 24, 20, 20);
VST3_ASSERT_OFFSET(vst3_process_data, outputs, 32, 24, 24);
VST3_ASSERT_OFFSET(vst3_process_data, inputParameterChanges, 40, 28, 28);
VST3_ASSERT_OFFSET(vst3_process_data, outputParameterChanges, 48, 32, 32);
VST3_ASSERT_OFFSET(vst3_process_data, inputEvents, 56, 36, 36);
VST3_ASSERT_OFFSET(vst3_process_data, outputEvents, 64, 40, 40);
VST3_ASSERT_OFFSET(vst3_process_data, processContext, 72, 44, 44);

/* ---- Interfaces --------------------------------------------------------------
 * Each `vst3_X` is the object an interface pointer points at; its first
 * member is its function table `vst3_X_table`. Counted references: the
 * object (or what it belongs to) lives until release gives 0. */

/* The three functions every table starts with. queryInterface: the object's
 * interface `iid` into *obj with a new reference and VST3_RESULT_OK, else
 * *obj = null and VST3_NO_INTERFACE. addRef, release: the new count. [any thread] */
#define VST3_FUNKNOWN_SLOTS                                                             \
    vst3_result(VST3_CALL* queryInterface)(void* self, const uint8_t* iid, void** obj); \
    uint32_t(VST3_CALL* addRef)(void* self);                                            \
    uint32_t(VST3_CALL* release)(void* self)

typedef struct vst3_funknown_table {
    VST3_FUNKNOWN_SLOTS;
} vst3_funknown_table;
VST3_ASSERT_TABLE(vst3_funknown_table, release, 3);
typedef struct vst3_funknown {
    const vst3_funknown_table* table;
} vst3_funknown;

/* IPluginBase's two, after FUnknown's. initialize: `context` is the host's
 * (IHostApplication through queryInterface), kept no longer than until
 * terminate. Hosts may call either twice on an object that is component and
 * controller at once. [main thread] */
#define VST3_PLUGIN_BASE_SLOTS                                              \
    VST3_FUNKNOWN_SLOTS;                                                    \
    vst3_result(VST3_CALL* initialize)(void* self, vst3_funknown* context); \
    vst3_result(VST3_CALL* terminate)(void* self)

/* IPluginFactory (3) + IPluginFactory2 (1) + IPluginFactory3 (2). The
 * library's one factory; `GetPluginFactory` hands it out. [main thread] */
typedef struct vst3_plugin_factory_table {
    VST3_FUNKNOWN_SLOTS;
    vst3_result(VST3_CALL* getFactoryInfo)(void* self, vst3_factory_info* info);
    int32_t(VST3_CALL* countClasses)(void* self);
    vst3_result(VST3_CALL* getClassInfo)(void* self, int32_t index, vst3_class_info* info);
    /* A new instance of class `cid` as interface `iid` (both 16-byte IDs). */
    vst3_result(VST3_CALL* createInstance)(void* self, const char* cid, const char* iid,
                                           void** obj);
    vst3_result(VST3_CALL* getClassInfo2)(void* self, int32_t index, vst3_class_info2* info);
    vst3_result(VST3_CALL* getClassInfoUnicode)(void* self, int32_t index, vst3_class_info_w* info);
    vst3_result(VST3_CALL* setHostContext)(void* self, vst3_funknown* context);
} vst3_plugin_factory_table;
VST3_ASSERT_TABLE(vst3_plugin_factory_table, setHostContext, 10);
VST3_ASSERT_OFFSET(vst3_plugin_factory_table, createInstance, 48, 24, 24);
VST3_ASSERT_OFFSET(vst3_plugin_factory_table, getClassInfo2, 56, 28, 28);
typedef struct vst3_plugin_factory {
    const vst3_plugin_factory_table* table;
} vst3_plugin_factory;

struct vst3_bstream;

/* IComponent: the processing half's bookkeeping. [main thread] */
typedef struct vst3_component_table {
    VST3_PLUGIN_BASE_SLOTS;
    /* The separate controller's class; anything but OK: none. */
    vst3_result(VST3_CALL* getControllerClassId)(void* self, uint8_t* classId);
    vst3_result(VST3_CALL* setIoMode)(void* self, int32_t mode);
    int32_t(VST3_CALL* getBusCount)(void* self, int32_t mediaType, int32_t direction);
    vst3_result(VST3_CALL* getBusInfo)(void* self, int32_t mediaType, int32_t direction,
                                       int32_t index, vst3_bus_info* info);
    vst3_result(VST3_CALL* getRoutingInfo)(void* self, vst3_routing_info* in,
                                           vst3_routing_info* out);
    vst3_result(VST3_CALL* activateBus)(void* self, int32_t mediaType, int32_t direction,
                                        int32_t index, vst3_bool state);
    /* May come on the audio thread, and false without a true before. */
    vst3_result(VST3_CALL* setActive)(void* self, vst3_bool state);
    /* The processing state (the parameter values) from or into a stream. */
    vst3_result(VST3_CALL* setState)(void* self, struct vst3_bstream* state);
    vst3_result(VST3_CALL* getState)(void* self, struct vst3_bstream* state);
} vst3_component_table;
VST3_ASSERT_TABLE(vst3_component_table, getState, 14);
VST3_ASSERT_OFFSET(vst3_component_table, initialize, 24, 12, 12);
VST3_ASSERT_OFFSET(vst3_component_table, getControllerClassId, 40, 20, 20);
VST3_ASSERT_OFFSET(vst3_component_table, setActive, 88, 44, 44);
typedef struct vst3_component {
    const vst3_component_table* table;
} vst3_component;

/* IAudioProcessor. */
typedef struct vst3_audio_processor_table {
    VST3_FUNKNOWN_SLOTS;
    /* OK when the offered arrangements are accepted as they are. [main thread] */
    vst3_result(VST3_CALL* setBusArrangements)(void* self, vst3_speaker_arrangement* inputs,
                                               int32_t numIns, vst3_speaker_arrangement* outputs,
                                               int32_t numOuts);
    vst3_result(VST3_CALL* getBusArrangement)(void* self, int32_t direction, int32_t index,
                                              vst3_speaker_arrangement* arrangement);
    vst3_result(VST3_CALL* canProcessSampleSize)(void* self, int32_t symbolicSampleSize);
    uint32_t(VST3_CALL* getLatencySamples)(void* self); /* [any thread] */
    vst3_result(VST3_CALL* setupProcessing)(void* self, vst3_process_setup* setup);
    vst3_result(VST3_CALL* setProcessing)(void* self,
                                          vst3_bool state); /* [main thread, audio thread] */
    vst3_result(VST3_CALL* process)(void* self, vst3_process_data* data); /* [audio thread] */
    uint32_t(VST3_CALL* getTailSamples)(void* self); /* VST3_NO_TAIL, samples, VST3_INFINITE_TAIL */
} vst3_audio_processor_table;
VST3_ASSERT_TABLE(vst3_audio_processor_table, getTailSamples, 11);
VST3_ASSERT_OFFSET(vst3_audio_processor_table, process, 72, 36, 36);
typedef struct vst3_audio_processor {
    const vst3_audio_processor_table* table;
} vst3_audio_processor;

/* IProcessContextRequirements: which ProcessContext fields the plug-in
 * needs (0: none). */
typedef struct vst3_process_context_requirements_table {
    VST3_FUNKNOWN_SLOTS;
    uint32_t(VST3_CALL* getProcessContextRequirements)(void* self);
} vst3_process_context_requirements_table;
VST3_ASSERT_TABLE(vst3_process_context_requirements_table, getProcessContextRequirements, 4);
typedef struct vst3_process_context_requirements {
    const vst3_process_context_requirements_table* table;
} vst3_process_context_requirements;

struct vst3_component_handler;

/* IEditController: parameters, their texts, and the controller's view of
 * their values. Hosts call the conversions from the audio thread too. */
typedef struct vst3_edit_controller_table {
    VST3_PLUGIN_BASE_SLOTS;
    /* The bytes IComponent::getState wrote: the view takes its values. [main thread] */
    vst3_result(VST3_CALL* setComponentState)(void* self, struct vst3_bstream* state);
    /* The controller's own state, apart from the component's. [main thread] */
    vst3_result(VST3_CALL* setState)(void* self, struct vst3_bstream* state);
    vst3_result(VST3_CALL* getState)(void* self, struct vst3_bstream* state);
    int32_t(VST3_CALL* getParameterCount)(void* self);
    vst3_result(VST3_CALL* getParameterInfo)(void* self, int32_t index, vst3_parameter_info* info);
    vst3_result(VST3_CALL* getParamStringByValue)(void* self, vst3_param_id id,
                                                  vst3_param_value normalized,
                                                  vst3_char16* string128);
    vst3_result(VST3_CALL* getParamValueByString)(void* self, vst3_param_id id, vst3_char16* text,
                                                  vst3_param_value* normalized);
    double(VST3_CALL* normalizedParamToPlain)(void* self, vst3_param_id id,
                                              vst3_param_value normalized); /* [any thread] */
    vst3_param_value(VST3_CALL* plainParamToNormalized)(void* self, vst3_param_id id,
                                                        double plain); /* [any thread] */
    vst3_param_value(VST3_CALL* getParamNormalized)(void* self, vst3_param_id id);
    /* Sets the view only; never calls back into the host. */
    vst3_result(VST3_CALL* setParamNormalized)(void* self, vst3_param_id id,
                                               vst3_param_value value);
    vst3_result(VST3_CALL* setComponentHandler)(void* self, struct vst3_component_handler* handler);
    /* An editor view (IPlugView*), or null: none. */
    void*(VST3_CALL* createView)(void* self, const char* name);
} vst3_edit_controller_table;
VST3_ASSERT_TABLE(vst3_edit_controller_table, createView, 18);
VST3_ASSERT_OFFSET(vst3_edit_controller_table, setComponentState, 40, 20, 20);
VST3_ASSERT_OFFSET(vst3_edit_controller_table, getParameterInfo, 72, 36, 36);
VST3_ASSERT_OFFSET(vst3_edit_controller_table, setParamNormalized, 120, 60, 60);
typedef struct vst3_edit_controller {
    const vst3_edit_controller_table* table;
} vst3_edit_controller;

/* ---- The host's interfaces ---------------------------------------------------- */

/* IBStream: the host's byte stream. read and write move at most `size`
 * bytes and tell how many through the last argument (which may be null). */
typedef struct vst3_bstream_table {
    VST3_FUNKNOWN_SLOTS;
    vst3_result(VST3_CALL* read)(void* self, void* buffer, int32_t size, int32_t* done);
    vst3_result(VST3_CALL* write)(void* self, void* buffer, int32_t size, int32_t* done);
    vst3_result(VST3_CALL* seek)(void* self, int64_t position, int32_t mode, int64_t* result);
    vst3_result(VST3_CALL* tell)(void* self, int64_t* position);
} vst3_bstream_table;
VST3_ASSERT_TABLE(vst3_bstream_table, tell, 7);
typedef struct vst3_bstream {
    const vst3_bstream_table* table;
} vst3_bstream;

/* IParamValueQueue: one parameter's points for one process call, sorted by
 * sample offset in [0, numSamples). */
typedef struct vst3_param_value_queue_table {
    VST3_FUNKNOWN_SLOTS;
    vst3_param_id(VST3_CALL* getParameterId)(void* self);
    int32_t(VST3_CALL* getPointCount)(void* self);
    vst3_result(VST3_CALL* getPoint)(void* self, int32_t index, int32_t* sampleOffset,
                                     vst3_param_value* value);
    vst3_result(VST3_CALL* addPoint)(void* self, int32_t sampleOffset, vst3_param_value value,
                                     int32_t* index);
} vst3_param_value_queue_table;
VST3_ASSERT_TABLE(vst3_param_value_queue_table, addPoint, 7);
typedef struct vst3_param_value_queue {
    const vst3_param_value_queue_table* table;
} vst3_param_value_queue;

/* IParameterChanges: the queues of one process call, one per changed
 * parameter; they live for the call. */
typedef struct vst3_parameter_changes_table {
    VST3_FUNKNOWN_SLOTS;
    int32_t(VST3_CALL* getParameterCount)(void* self);
    vst3_param_value_queue*(VST3_CALL* getParameterData)(void* self, int32_t index);
    vst3_param_value_queue*(VST3_CALL* addParameterData)(void* self, const vst3_param_id* id,
                                                         int32_t* index);
} vst3_parameter_changes_table;
VST3_ASSERT_TABLE(vst3_parameter_changes_table, addParameterData, 6);
typedef struct vst3_parameter_changes {
    const vst3_parameter_changes_table* table;
} vst3_parameter_changes;

/* IHostApplication: what `initialize` is given. */
typedef struct vst3_host_application_table {
    VST3_FUNKNOWN_SLOTS;
    vst3_result(VST3_CALL* getName)(void* self, vst3_char16* string128);
    vst3_result(VST3_CALL* createInstance)(void* self, uint8_t* cid, uint8_t* iid, void** obj);
} vst3_host_application_table;
VST3_ASSERT_TABLE(vst3_host_application_table, createInstance, 5);
typedef struct vst3_host_application {
    const vst3_host_application_table* table;
} vst3_host_application;

/* IComponentHandler: where a controller reports edits and restarts. [main thread] */
typedef struct vst3_component_handler_table {
    VST3_FUNKNOWN_SLOTS;
    vst3_result(VST3_CALL* beginEdit)(void* self, vst3_param_id id);
    vst3_result(VST3_CALL* performEdit)(void* self, vst3_param_id id, vst3_param_value value);
    vst3_result(VST3_CALL* endEdit)(void* self, vst3_param_id id);
    vst3_result(VST3_CALL* restartComponent)(void* self, int32_t flags);
} vst3_component_handler_table;
VST3_ASSERT_TABLE(vst3_component_handler_table, restartComponent, 7);
typedef struct vst3_component_handler {
    const vst3_component_handler_table* table;
} vst3_component_handler;

/* ---- The module's exports ------------------------------------------------------
 * GetPluginFactory (every platform; the factory with a reference the host
 * releases); Linux: ModuleEntry(dlopen handle) before it and ModuleExit
 * before dlclose; Windows: InitDll and ExitDll, optional. The entries may be
 * called several times; false from one is a failure. */
typedef vst3_plugin_factory*(VST3_CALL* vst3_get_plugin_factory)(void);
typedef bool (*vst3_module_entry)(void* sharedLibraryHandle);
typedef bool (*vst3_module_exit)(void);
typedef bool (*vst3_init_dll)(void);
typedef bool (*vst3_exit_dll)(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_VST3_VST3_ABI_H */
