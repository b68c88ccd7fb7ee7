/*
 * The CLAP binary interface (version 1.2.10) as an audio effect meets it: the
 * exported entry, the plug-in factory, the plug-in and host records, the
 * process call with its events and buffers, and the extensions this library
 * offers (audio ports, params, state, tail) or a host may offer (log, thread
 * check, params, state). Plain declarations, valid C and C++, so that any
 * host or test can include this header alone.
 *
 * Layout: every struct is laid out by the platform's C rules; the
 * assertions under each struct pin its size and offsets on the three layouts
 * that exist: 64-bit (x86-64 Linux and Windows alike), 32-bit Windows (a
 * double or a 64-bit integer aligned to 8) and 32-bit x86 Linux (aligned to
 * 4 inside structs).
 *
 * Threads, in brackets at each function: [main thread] the host's main
 * thread, one OS thread for the plug-in's whole life; [audio thread] the
 * thread that calls process, never two at once for one instance; [any thread]
 * any thread, also concurrently. The event lists and streams a call hands
 * over are used only within that call, on its thread. Texts are UTF-8 and
 * null-terminated.
 */
#ifndef ORVANE_CLAP_CLAP_ABI_H
#define ORVANE_CLAP_CLAP_ABI_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#endif

/* The platform's C calling convention; only 32-bit Windows needs it named. */
#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

#ifdef __cplusplus
#define CLAP_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CLAP_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Which of the three layouts this build has. */
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#define CLAP_LAYOUT_64 1
#elif UINTPTR_MAX == 0xFFFFFFFFu && defined(_WIN32)
#define CLAP_LAYOUT_W32 1
#elif UINTPTR_MAX == 0xFFFFFFFFu
#define CLAP_LAYOUT_L32 1
#else
#error "only 32-bit and 64-bit targets are supported"
#endif

/* Picks the expected number for the layout: 64-bit, 32-bit Windows, 32-bit Linux. */
#if defined(CLAP_LAYOUT_64)
#define CLAP_PICK(l64, w32, l32) (l64)
#elif defined(CLAP_LAYOUT_W32)
#define CLAP_PICK(l64, w32, l32) (w32)
#else
#define CLAP_PICK(l64, w32, l32) (l32)
#endif
#define CLAP_ASSERT_SIZE(type, l64, w32, l32) \
    CLAP_STATIC_ASSERT(sizeof(type) == CLAP_PICK(l64, w32, l32), #type " size")
#define CLAP_ASSERT_OFFSET(type, field, l64, w32, l32)                    \
    CLAP_STATIC_ASSERT(offsetof(type, field) == CLAP_PICK(l64, w32, l32), \
                       #type "." #field " offset")

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types ---------------------------------------------------------- */

typedef uint32_t clap_id;
#define CLAP_INVALID_ID ((clap_id)0xFFFFFFFFu)

/* Fixed text capacities, in bytes, the terminator included. */
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

/* The interface version a record was written for. Any version with a major
 * number of at least 1 is compatible; minor and revision are informative. */
typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version;
CLAP_ASSERT_SIZE(clap_version, 12, 12, 12);

#define CLAP_VERSION_MAJOR 1u
#define CLAP_VERSION_MINOR 2u
#define CLAP_VERSION_REVISION 10u

/* ---- Entry: the library's one exported symbol ----------------------------- */

/* A constant data object exported as "clap_entry" (no underscore on 32-bit
 * Windows either); the host finds it with dlsym or GetProcAddress. */
typedef struct clap_plugin_entry {
    clap_version clap_version;
    /* The first call into the library: `plugin_path` is the .clap file's
     * path. Fast, no user interaction. False: the host calls nothing else.
     * May come again before deinit (a wrapper and its host in one process):
     * only the first init and the last deinit do work. [any thread, never
     * concurrently with another call into the library] */
    bool(CLAP_CALL* init)(const char* plugin_path);
    /* Undoes init; afterwards only init may follow. [any thread, never
     * concurrently with another call into the library] */
    void(CLAP_CALL* deinit)(void);
    /* The factory for a known ID, else null; owned by the library. [any thread] */
    const void*(CLAP_CALL* get_factory)(const char* factory_id);
} clap_plugin_entry;
CLAP_ASSERT_SIZE(clap_plugin_entry, 40, 24, 24);
CLAP_ASSERT_OFFSET(clap_plugin_entry, init, 16, 12, 12);
CLAP_ASSERT_OFFSET(clap_plugin_entry, deinit, 24, 16, 16);
CLAP_ASSERT_OFFSET(clap_plugin_entry, get_factory, 32, 20, 20);

/* ---- Descriptor ------------------------------------------------------------ */

/* Describes one plug-in; owned by the library, valid until deinit. */
typedef struct clap_plugin_descriptor {
    clap_version clap_version;
    const char* id;     /* mandatory; unique, reverse-domain style */
    const char* name;   /* mandatory */
    const char* vendor; /* optional fields: null or text */
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version; /* MAJOR(.MINOR(.REVISION)) */
    const char* description;
    const char* const* features; /* keywords ("audio-effect", ...), ended by a null pointer */
} clap_plugin_descriptor;
CLAP_ASSERT_SIZE(clap_plugin_descriptor, 88, 48, 48);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, id, 16, 12, 12);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, name, 24, 16, 16);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, vendor, 32, 20, 20);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, url, 40, 24, 24);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, manual_url, 48, 28, 28);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, support_url, 56, 32, 32);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, version, 64, 36, 36);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, description, 72, 40, 40);
CLAP_ASSERT_OFFSET(clap_plugin_descriptor, features, 80, 44, 44);

/* ---- Host record ------------------------------------------------------------ */

/* Filled and owned by the host; valid from create_plugin until after the
 * plug-in's destroy. The plug-in only reads it, and calls none of its
 * functions inside create_plugin. */
typedef struct clap_host clap_host;
struct clap_host {
    clap_version clap_version;
    void* host_data;     /* the host's own; the plug-in never touches it */
    const char* name;    /* mandatory */
    const char* vendor;  /* optional */
    const char* url;     /* optional */
    const char* version; /* mandatory */
    /* A host extension by ID, or null when unsupported; valid until after
     * destroy. Never called in create_plugin. [any thread] */
    const void*(CLAP_CALL* get_extension)(const clap_host* host, const char* extension_id);
    /* Asks to be deactivated and activated again. [any thread] */
    void(CLAP_CALL* request_restart)(const clap_host* host);
    /* Asks to be activated and processed. [any thread] */
    void(CLAP_CALL* request_process)(const clap_host* host);
    /* Asks for a call of the plug-in's on_main_thread soon. [any thread] */
    void(CLAP_CALL* request_callback)(const clap_host* host);
};
CLAP_ASSERT_SIZE(clap_host, 88, 48, 48);
CLAP_ASSERT_OFFSET(clap_host, host_data, 16, 12, 12);
CLAP_ASSERT_OFFSET(clap_host, name, 24, 16, 16);
CLAP_ASSERT_OFFSET(clap_host, vendor, 32, 20, 20);
CLAP_ASSERT_OFFSET(clap_host, url, 40, 24, 24);
CLAP_ASSERT_OFFSET(clap_host, version, 48, 28, 28);
CLAP_ASSERT_OFFSET(clap_host, get_extension, 56, 32, 32);
CLAP_ASSERT_OFFSET(clap_host, request_restart, 64, 36, 36);
CLAP_ASSERT_OFFSET(clap_host, request_process, 72, 40, 40);
CLAP_ASSERT_OFFSET(clap_host, request_callback, 80, 44, 44);

/* ---- Events ------------------------------------------------------------------ */

/* Starts every event. Core events have space_id CLAP_CORE_EVENT_SPACE_ID;
 * a reader ignores events of other spaces and of unknown types. */
typedef struct clap_event_header {
    uint32_t size; /* of the whole event, header included, in bytes */
    uint32_t time; /* sample offset in the block, below frames_count */
    uint16_t space_id;
    uint16_t type;
    uint32_t flags; /* CLAP_EVENT_IS_LIVE, CLAP_EVENT_DONT_RECORD */
} clap_event_header;
CLAP_ASSERT_SIZE(clap_event_header, 16, 16, 16);
CLAP_ASSERT_OFFSET(clap_event_header, time, 4, 4, 4);
CLAP_ASSERT_OFFSET(clap_event_header, space_id, 8, 8, 8);
CLAP_ASSERT_OFFSET(clap_event_header, type, 10, 10, 10);
CLAP_ASSERT_OFFSET(clap_event_header, flags, 12, 12, 12);

#define CLAP_CORE_EVENT_SPACE_ID 0
enum {
    CLAP_EVENT_IS_LIVE = 1 << 0,    /* a user's live action */
    CLAP_EVENT_DONT_RECORD = 1 << 1 /* not to be recorded as automation */
};

/* Core event types. */
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,         /* clap_event_param_value */
    CLAP_EVENT_PARAM_MOD = 6,           /* clap_event_param_mod */
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7, /* clap_event_param_gesture: a user starts a knob drag */
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12
};

/* A parameter takes a new plain value at the event's time. The note fields
 * are -1 for "any"; this library has no per-note parameters. */
typedef struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    void* cookie; /* the param info's cookie, or null */
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value; /* plain value, in [min_value, max_value] */
} clap_event_param_value;
CLAP_ASSERT_SIZE(clap_event_param_value, 56, 48, 44);
CLAP_ASSERT_OFFSET(clap_event_param_value, param_id, 16, 16, 16);
CLAP_ASSERT_OFFSET(clap_event_param_value, cookie, 24, 20, 20);
CLAP_ASSERT_OFFSET(clap_event_param_value, note_id, 32, 24, 24);
CLAP_ASSERT_OFFSET(clap_event_param_value, port_index, 36, 28, 28);
CLAP_ASSERT_OFFSET(clap_event_param_value, channel, 38, 30, 30);
CLAP_ASSERT_OFFSET(clap_event_param_value, key, 40, 32, 32);
CLAP_ASSERT_OFFSET(clap_event_param_value, value, 48, 40, 36);

/* A modulation offset added to a parameter's set value; the same layout as
 * a value event. Only parameters flagged modulatable receive them. */
typedef struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
} clap_event_param_mod;
CLAP_ASSERT_SIZE(clap_event_param_mod, 56, 48, 44);
CLAP_ASSERT_OFFSET(clap_event_param_mod, amount, 48, 40, 36);

/* Begin or end of a user's gesture on a parameter; optional. */
typedef struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
} clap_event_param_gesture;
CLAP_ASSERT_SIZE(clap_event_param_gesture, 20, 20, 20);
CLAP_ASSERT_OFFSET(clap_event_param_gesture, param_id, 16, 16, 16);

/* Events the host hands in, sorted by time. The list and every event it
 * answers belong to the host and live for the call. */
typedef struct clap_input_events clap_input_events;
struct clap_input_events {
    void* ctx; /* the host's own */
    uint32_t(CLAP_CALL* size)(const clap_input_events* list);
    /* The event at `index`, in [0, size). */
    const clap_event_header*(CLAP_CALL* get)(const clap_input_events* list, uint32_t index);
};
CLAP_ASSERT_SIZE(clap_input_events, 24, 12, 12);
CLAP_ASSERT_OFFSET(clap_input_events, size, 8, 4, 4);
CLAP_ASSERT_OFFSET(clap_input_events, get, 16, 8, 8);

/* Where the plug-in pushes events, sorted by time. */
typedef struct clap_output_events clap_output_events;
struct clap_output_events {
    void* ctx; /* the host's own */
    /* The host copies header->size bytes; false when it could not. */
    bool(CLAP_CALL* try_push)(const clap_output_events* list, const clap_event_header* event);
};
CLAP_ASSERT_SIZE(clap_output_events, 16, 8, 8);
CLAP_ASSERT_OFFSET(clap_output_events, try_push, 8, 4, 4);

/* ---- Process call -------------------------------------------------------------- */

/* The host's transport (song position, tempo, loop). This library never reads
 * it: the sweep is defined in samples. */
typedef struct clap_event_transport clap_event_transport;

/* One audio port's channels for one block; owned by the host. Exactly one of
 * data32 and data64 is set (data32 unless the port supports 64-bit). */
typedef struct clap_audio_buffer {
    float** data32; /* one pointer per channel */
    double** data64;
    uint32_t channel_count;
    uint32_t latency;       /* from or to the audio interface, in samples */
    uint64_t constant_mask; /* bit i: every sample of channel i equals its first; a hint */
} clap_audio_buffer;
CLAP_ASSERT_SIZE(clap_audio_buffer, 32, 24, 24);
CLAP_ASSERT_OFFSET(clap_audio_buffer, data64, 8, 4, 4);
CLAP_ASSERT_OFFSET(clap_audio_buffer, channel_count, 16, 8, 8);
CLAP_ASSERT_OFFSET(clap_audio_buffer, latency, 20, 12, 12);
CLAP_ASSERT_OFFSET(clap_audio_buffer, constant_mask, 24, 16, 16);

/* One block. Every pointer lives for the call only. */
typedef struct clap_process {
    int64_t steady_time;   /* sample counter, -1 when unknown; may jump back after reset */
    uint32_t frames_count; /* within the min and max given to activate */
    const clap_event_transport* transport; /* null without a transport */
    const clap_audio_buffer* audio_inputs; /* one per input port; read-only */
    clap_audio_buffer* audio_outputs;      /* one per output port */
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
} clap_process;
CLAP_ASSERT_SIZE(clap_process, 64, 40, 40);
CLAP_ASSERT_OFFSET(clap_process, frames_count, 8, 8, 8);
CLAP_ASSERT_OFFSET(clap_process, transport, 16, 12, 12);
CLAP_ASSERT_OFFSET(clap_process, audio_inputs, 24, 16, 16);
CLAP_ASSERT_OFFSET(clap_process, audio_outputs, 32, 20, 20);
CLAP_ASSERT_OFFSET(clap_process, audio_inputs_count, 40, 24, 24);
CLAP_ASSERT_OFFSET(clap_process, audio_outputs_count, 44, 28, 28);
CLAP_ASSERT_OFFSET(clap_process, in_events, 48, 32, 32);
CLAP_ASSERT_OFFSET(clap_process, out_events, 56, 36, 36);

/* What process answers. */
enum {
    CLAP_PROCESS_ERROR = 0, /* the host discards the output */
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3, /* ask the tail extension */
    CLAP_PROCESS_SLEEP = 4 /* nothing to do until the next event or input */
};

/* ---- Plug-in record ---------------------------------------------------------------- */

/* Filled and owned by the plug-in; freed only by its destroy. Life:
 * create_plugin, init, activate, start_processing, process..., stop_processing,
 * deactivate, destroy; the inner pairs may repeat. */
typedef struct clap_plugin clap_plugin;
struct clap_plugin {
    const clap_plugin_descriptor* desc;
    void* plugin_data; /* the plug-in's own */
    /* False: the host destroys the instance. [main thread] */
    bool(CLAP_CALL* init)(const clap_plugin* plugin);
    /* Frees the instance. [main thread, inactive] */
    void(CLAP_CALL* destroy)(const clap_plugin* plugin);
    /* Until deactivate the rate is fixed and every block has min to max
     * frames, 1 <= min <= max <= 2^31 - 1. May allocate. [main thread, inactive] */
    bool(CLAP_CALL* activate)(const clap_plugin* plugin, double sample_rate,
                              uint32_t min_frames_count, uint32_t max_frames_count);
    void(CLAP_CALL* deactivate)(const clap_plugin* plugin);       /* [main thread, active] */
    bool(CLAP_CALL* start_processing)(const clap_plugin* plugin); /* [audio thread, active] */
    void(CLAP_CALL* stop_processing)(const clap_plugin* plugin);  /* [audio thread, processing] */
    /* Clears the delay lines and the processing state; parameter values
     * stay. [audio thread, active] */
    void(CLAP_CALL* reset)(const clap_plugin* plugin);
    /* Answers a CLAP_PROCESS_* status. [audio thread, processing] */
    int32_t(CLAP_CALL* process)(const clap_plugin* plugin, const clap_process* process);
    /* A plug-in extension by ID, or null when unsupported; valid until
     * destroy; never called before init. [any thread] */
    const void*(CLAP_CALL* get_extension)(const clap_plugin* plugin, const char* id);
    /* The answer to the host's request_callback. [main thread] */
    void(CLAP_CALL* on_main_thread)(const clap_plugin* plugin);
};
CLAP_ASSERT_SIZE(clap_plugin, 96, 48, 48);
CLAP_ASSERT_OFFSET(clap_plugin, plugin_data, 8, 4, 4);
CLAP_ASSERT_OFFSET(clap_plugin, init, 16, 8, 8);
CLAP_ASSERT_OFFSET(clap_plugin, destroy, 24, 12, 12);
CLAP_ASSERT_OFFSET(clap_plugin, activate, 32, 16, 16);
CLAP_ASSERT_OFFSET(clap_plugin, deactivate, 40, 20, 20);
CLAP_ASSERT_OFFSET(clap_plugin, start_processing, 48, 24, 24);
CLAP_ASSERT_OFFSET(clap_plugin, stop_processing, 56, 28, 28);
CLAP_ASSERT_OFFSET(clap_plugin, reset, 64, 32, 32);
CLAP_ASSERT_OFFSET(clap_plugin, process, 72, 36, 36);
CLAP_ASSERT_OFFSET(clap_plugin, get_extension, 80, 40, 40);
CLAP_ASSERT_OFFSET(clap_plugin, on_main_thread, 88, 44, 44);

/* ---- Plug-in factory ------------------------------------------------------------------ */

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

/* Owned by the library; every function [any thread]. */
typedef struct clap_plugin_factory clap_plugin_factory;
struct clap_plugin_factory {
    uint32_t(CLAP_CALL* get_plugin_count)(const clap_plugin_factory* factory);
    /* Null for an index out of range. */
    const clap_plugin_descriptor*(CLAP_CALL* get_plugin_descriptor)(
        const clap_plugin_factory* factory, uint32_t index);
    /* A new instance, or null (unknown ID, no memory). `host` stays valid until
     * after destroy; no host function may be called in here. */
    const clap_plugin*(CLAP_CALL* create_plugin)(const clap_plugin_factory* factory,
                                                 const clap_host* host, const char* plugin_id);
};
CLAP_ASSERT_SIZE(clap_plugin_factory, 24, 12, 12);
CLAP_ASSERT_OFFSET(clap_plugin_factory, get_plugin_descriptor, 8, 4, 4);
CLAP_ASSERT_OFFSET(clap_plugin_factory, create_plugin, 16, 8, 8);

/* ---- Audio ports extension ----------------------------------------------------------- */

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"

enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0, /* at most one per direction, at index 0 */
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3
};

#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"

typedef struct clap_audio_port_info {
    clap_id id; /* stable; an input and an output may share one */
    char name[CLAP_NAME_SIZE];
    uint32_t flags; /* CLAP_AUDIO_PORT_* */
    uint32_t channel_count;
    const char* port_type; /* CLAP_PORT_MONO, CLAP_PORT_STEREO, or null/empty */
    /* The port on the other side that may share this one's buffers, or
     * CLAP_INVALID_ID. */
    clap_id in_place_pair;
} clap_audio_port_info;
CLAP_ASSERT_SIZE(clap_audio_port_info, 288, 276, 276);
CLAP_ASSERT_OFFSET(clap_audio_port_info, name, 4, 4, 4);
CLAP_ASSERT_OFFSET(clap_audio_port_info, flags, 260, 260, 260);
CLAP_ASSERT_OFFSET(clap_audio_port_info, channel_count, 264, 264, 264);
CLAP_ASSERT_OFFSET(clap_audio_port_info, port_type, 272, 268, 268);
CLAP_ASSERT_OFFSET(clap_audio_port_info, in_place_pair, 280, 272, 272);

/* Hosts read the ports while the plug-in is inactive; they change only then. */
typedef struct clap_plugin_audio_ports {
    uint32_t(CLAP_CALL* count)(const clap_plugin* plugin, bool is_input); /* [main thread] */
    /* Fills `info`; false for an index out of range. [main thread] */
    bool(CLAP_CALL* get)(const clap_plugin* plugin, uint32_t index, bool is_input,
                         clap_audio_port_info* info);
} clap_plugin_audio_ports;
CLAP_ASSERT_SIZE(clap_plugin_audio_ports, 16, 8, 8);

/* ---- Params extension ------------------------------------------------------------------- */

#define CLAP_EXT_PARAMS "clap.params"

enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0, /* integer values */
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16 /* stepped, and every value has a text */
};

typedef struct clap_param_info {
    clap_id id;     /* stable for good: sessions store it */
    uint32_t flags; /* CLAP_PARAM_* */
    void* cookie;   /* optional; handed back in events, or null */
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; /* "/"-separated group path; empty for none */
    double min_value;            /* finite */
    double max_value;            /* finite */
    double default_value;        /* in [min_value, max_value] */
} clap_param_info;
CLAP_ASSERT_SIZE(clap_param_info, 1320, 1320, 1316);
CLAP_ASSERT_OFFSET(clap_param_info, flags, 4, 4, 4);
CLAP_ASSERT_OFFSET(clap_param_info, cookie, 8, 8, 8);
CLAP_ASSERT_OFFSET(clap_param_info, name, 16, 12, 12);
CLAP_ASSERT_OFFSET(clap_param_info, module, 272, 268, 268);
CLAP_ASSERT_OFFSET(clap_param_info, min_value, 1296, 1296, 1292);
CLAP_ASSERT_OFFSET(clap_param_info, max_value, 1304, 1304, 1300);
CLAP_ASSERT_OFFSET(clap_param_info, default_value, 1312, 1312, 1308);

/* Values are plain values in [min_value, max_value]. Apart from a state
 * load, the host changes them only by param value events, in process or in
 * flush. */
typedef struct clap_plugin_params {
    uint32_t(CLAP_CALL* count)(const clap_plugin* plugin); /* [main thread] */
    /* Fills `info` for the parameter at `param_index`; false out of range. [main thread] */
    bool(CLAP_CALL* get_info)(const clap_plugin* plugin, uint32_t param_index,
                              clap_param_info* info);
    /* The current value; false for an unknown ID. [main thread] */
    bool(CLAP_CALL* get_value)(const clap_plugin* plugin, clap_id param_id, double* value);
    /* At most `capacity` bytes, the terminator included. [main thread] */
    bool(CLAP_CALL* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value,
                                   char* display, uint32_t capacity);
    /* False when the text is not a value of the parameter. [main thread] */
    bool(CLAP_CALL* text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* display,
                                   double* value);
    /* Applies parameter events without audio. [audio thread if active, else main thread;
     * never during process] */
    void(CLAP_CALL* flush)(const clap_plugin* plugin, const clap_input_events* in,
                           const clap_output_events* out);
} clap_plugin_params;
CLAP_ASSERT_SIZE(clap_plugin_params, 48, 24, 24);
CLAP_ASSERT_OFFSET(clap_plugin_params, get_info, 8, 4, 4);
CLAP_ASSERT_OFFSET(clap_plugin_params, get_value, 16, 8, 8);
CLAP_ASSERT_OFFSET(clap_plugin_params, value_to_text, 24, 12, 12);
CLAP_ASSERT_OFFSET(clap_plugin_params, text_to_value, 32, 16, 16);
CLAP_ASSERT_OFFSET(clap_plugin_params, flush, 40, 20, 20);

/* What changed, for the host's rescan. */
enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0, /* e.g. after a state load; not recorded as automation */
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3 /* only while inactive */
};
enum {
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2
};

/* The host's side of the params extension. */
typedef struct clap_host_params {
    /* The host reads again what `flags` names. [main thread] */
    void(CLAP_CALL* rescan)(const clap_host* host, uint32_t flags);
    /* The host drops what `flags` names for the parameter. [main thread] */
    void(CLAP_CALL* clear)(const clap_host* host, clap_id param_id, uint32_t flags);
    /* Asks for a flush or a process call. [any thread but the audio thread] */
    void(CLAP_CALL* request_flush)(const clap_host* host);
} clap_host_params;
CLAP_ASSERT_SIZE(clap_host_params, 24, 12, 12);

/* ---- State extension ----------------------------------------------------------------------- */

#define CLAP_EXT_STATE "clap.state"

/* Streams belong to the host and live for the call. Either may move fewer
 * bytes than asked for. */
typedef struct clap_istream clap_istream;
struct clap_istream {
    void* ctx; /* the host's own */
    /* Bytes read; 0 at the end of the stream; -1 on error. */
    int64_t(CLAP_CALL* read)(const clap_istream* stream, void* buffer, uint64_t size);
};
CLAP_ASSERT_SIZE(clap_istream, 16, 8, 8);

typedef struct clap_ostream clap_ostream;
struct clap_ostream {
    void* ctx; /* the host's own */
    /* Bytes written; -1 on error. */
    int64_t(CLAP_CALL* write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};
CLAP_ASSERT_SIZE(clap_ostream, 16, 8, 8);

typedef struct clap_plugin_state {
    /* Writes the whole state; false when the stream fails. [main thread] */
    bool(CLAP_CALL* save)(const clap_plugin* plugin, const clap_ostream* stream);
    /* False leaves the instance as it was. [main thread] */
    bool(CLAP_CALL* load)(const clap_plugin* plugin, const clap_istream* stream);
} clap_plugin_state;
CLAP_ASSERT_SIZE(clap_plugin_state, 16, 8, 8);

/* The host's side: the state changed (implicit after a parameter change). */
typedef struct clap_host_state {
    void(CLAP_CALL* mark_dirty)(const clap_host* host); /* [main thread] */
} clap_host_state;

/* ---- Tail extension ------------------------------------------------------------------------ */

#define CLAP_EXT_TAIL "clap.tail"

/* How long the plug-in goes on sounding after its input falls silent, in
 * samples; 2^31 - 1 (INT32_MAX) or more means for ever. The host asks when
 * process answered CLAP_PROCESS_TAIL, or whenever it likes. [main thread, audio thread] */
typedef struct clap_plugin_tail {
    uint32_t(CLAP_CALL* get)(const clap_plugin* plugin);
} clap_plugin_tail;
CLAP_ASSERT_SIZE(clap_plugin_tail, 8, 4, 4);

/* The tail's length changed. [audio thread] */
typedef struct clap_host_tail {
    void(CLAP_CALL* changed)(const clap_host* host);
} clap_host_tail;

/* ---- Host extensions beyond params and state ------------------------------------------------ */

#define CLAP_EXT_LOG "clap.log"
#define CLAP_EXT_THREAD_CHECK "clap.thread-check"
#define CLAP_EXT_LATENCY "clap.latency"

enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6
};

typedef struct clap_host_log {
    /* A message at one of the severities above. [any thread] */
    void(CLAP_CALL* log)(const clap_host* host, int32_t severity, const char* message);
} clap_host_log;

/* The plug-in's latency changed; called only inside activate. [main thread] */
typedef struct clap_host_latency {
    void(CLAP_CALL* changed)(const clap_host* host);
} clap_host_latency;

typedef struct clap_host_thread_check {
    bool(CLAP_CALL* is_main_thread)(const clap_host* host);  /* [any thread] */
    bool(CLAP_CALL* is_audio_thread)(const clap_host* host); /* [any thread] */
} clap_host_thread_check;
CLAP_ASSERT_SIZE(clap_host_thread_check, 16, 8, 8);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_CLAP_CLAP_ABI_H */
