/*
 * Small stand-in plug-ins for the host's tests, one library per behaviour,
 * chosen by a compile definition:
 *   TEST_PLUGIN_NO_ENTRY   exports neither VSTPluginMain nor main
 *   TEST_PLUGIN_NULL_ENTRY VSTPluginMain answers no instance
 *   TEST_PLUGIN_BAD_MAGIC  VSTPluginMain answers a record whose magic is wrong
 *   TEST_PLUGIN_GAIN       a well-behaved mono effect: out = gain x in, one
 *                          parameter "Gain" (default 0.5)
 *   TEST_PLUGIN_CRASH      like GAIN, but processReplacing dies of SIGSEGV
 *   TEST_PLUGIN_HANG       like GAIN, but processReplacing never returns (and
 *                          first writes its process id into the file named by
 *                          ORVANE_TEST_PID_FILE, when set)
 * Stand-ins for the check battery's verdicts:
 *   TEST_PLUGIN_INSTRUMENT     0 inputs, 2 outputs, a synth: silent without notes
 *   TEST_PLUGIN_NAN_INSTRUMENT 0 inputs, 1 output, a synth: every output sample NaN
 *   TEST_PLUGIN_GENERATOR      1 input, 1 output: a steady tone whatever comes in
 *   TEST_PLUGIN_FORK           like GAIN, but effOpen forks a helper (no exec) that
 *                              lives on for a minute
 *   TEST_PLUGIN_SLOW           like GAIN, but effOpen takes 40 ms
 *   TEST_PLUGIN_SUBNORMAL      like GAIN, but its output is scaled into subnormal numbers
 *   TEST_PLUGIN_COSTLY_SILENCE like GAIN, but each silent input sample costs a microsecond
 *   TEST_PLUGIN_CHUNKS         like GAIN, with its state as a chunk (the gain)
 *   TEST_PLUGIN_CHUNK_LOSS     like CHUNKS, but restoring keeps one decimal of the gain
 *   TEST_PLUGIN_PROGRAMS       like GAIN, with 4 programs; program 3 makes NaN output
 *   TEST_PLUGIN_FUSSY          like GAIN, but its output is NaN unless the host keeps to
 *                              the textbook order: mains on once, no rate change while
 *                              on, blocks no larger than announced and a multiple of 4
 *   TEST_PLUGIN_ALLOCATING     like GAIN, but processReplacing allocates and frees a buffer
 *   TEST_PLUGIN_DC_OFFSET      like GAIN, but adds 0.1 to every output sample
 *   TEST_PLUGIN_CHUNK_ORDER    like CHUNKS, with two tagged values in its chunk that an
 *                              instance restored from a chunk saves in the other order
 *   TEST_PLUGIN_SOUND_LOSS     like CHUNKS, but an instance restored from a chunk plays at
 *                              half its gain, which getParameter does not show
 *   TEST_PLUGIN_LOW_RATE       like GAIN, but its output is infinite below 16 kHz
 *   TEST_PLUGIN_EDITOR         like GAIN, with an editor whose effEditGetRect crashes (as
 *                              some do without an X display)
 *   TEST_PLUGIN_ESCAPE         like GAIN, but its parameter name holds an escape sequence
 *                              that clears a terminal's screen
 *   TEST_PLUGIN_UNCLAMPED      like GAIN, but takes any parameter value, and its output is
 *                              NaN while the value is outside [0, 1]
 *   TEST_PLUGIN_HANG_LOAD      like GAIN, but the library's constructor never returns
 *   TEST_PLUGIN_WIDE           12 inputs, 12 outputs, a gain on each; a block of 8192 frames
 *                              or more corrupts its heap, which the C library finds at effClose
 *   TEST_PLUGIN_TOO_WIDE       like WIDE, with 300 inputs and 300 outputs
 *   TEST_PLUGIN_NO_OUTPUTS     like WIDE, with 1 input and no outputs
 * Stand-ins for the render command's presets and latency:
 *   TEST_PLUGIN_PRESET_CHUNKS  a mono gain that keeps its state in chunks
 *                              (effFlagsProgramChunks), has three programs and
 *                              reads its parameter texts ("25%") back
 *   TEST_PLUGIN_LATENCY        a stereo effect that delays its input by LATENCY
 *                              samples, reports that as its initial delay only
 *                              once it processes (as some plug-ins do) and
 *                              answers it to effGetTailSize
 * Stand-ins for the render command's ways out:
 *   TEST_PLUGIN_EXIT           like GAIN, but processReplacing calls exit(3)
 *   TEST_PLUGIN_SLOW_BLOCKS    like GAIN, but each block takes 10 ms more
 */
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "framework/vst2_abi.h"

#define EXPORT __attribute__((visibility("default")))

#if defined(TEST_PLUGIN_NO_ENTRY)

EXPORT int notAnEntry(void) { return 0; }

#elif defined(TEST_PLUGIN_NULL_ENTRY)

EXPORT AEffect* VSTPluginMain(HostCallback host) {
    (void)host;
    return NULL;
}

#elif defined(TEST_PLUGIN_BAD_MAGIC)

static AEffect record;

EXPORT AEffect* VSTPluginMain(HostCallback host) {
    (void)host;
    record.magic = VST2_FOURCC('n', 'o', 'p', 'e');
    return &record;
}

#elif defined(TEST_PLUGIN_PRESET_CHUNKS)

/* The state of each program: a gain; the chunk of one program is "TCk1"
 * and the gain's bytes, the chunk of the bank "TCkB" and all three. */
#define CHUNK_PROGRAMS 3

typedef struct {
    AEffect record; /* first, so the record's address is the instance's */
    float gains[CHUNK_PROGRAMS];
    char names[CHUNK_PROGRAMS][28];
    int32_t program;
    unsigned char chunk[4 + sizeof(float) * CHUNK_PROGRAMS];
} ChunkEffect;

static intptr_t chunkDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                void* ptr, float opt) {
    ChunkEffect* self = (ChunkEffect*)effect;
    float* gain = &self->gains[self->program];
    (void)opt;
    switch (opcode) {
        case effClose: free(effect); return 1;
        case effSetProgram:
            if (value >= 0 && value < CHUNK_PROGRAMS) self->program = (int32_t)value;
            return 0;
        case effGetProgram: return self->program;
        case effSetProgramName: strncpy(self->names[self->program], (const char*)ptr, 27); return 0;
        case effGetProgramName: strcpy((char*)ptr, self->names[self->program]); return 0;
        case effGetParamName:
            if (index == 0) strcpy((char*)ptr, "Gain");
            return 0;
        case effGetParamLabel:
            if (index == 0) strcpy((char*)ptr, "%");
            return 0;
        case effGetParamDisplay:
            if (index == 0) sprintf((char*)ptr, "%d%%", (int)(*gain * 100.0f + 0.5f));
            return 0;
        case effString2Parameter: {
            int percent = 0;
            if (index != 0 || ptr == NULL || sscanf((const char*)ptr, "%d%%", &percent) != 1 ||
                percent < 0 || percent > 100) {
                return 0;
            }
            *gain = (float)percent / 100.0f;
            return 1;
        }
        case effGetChunk:
            if (index == 1) {
                memcpy(self->chunk, "TCk1", 4);
                memcpy(self->chunk + 4, gain, sizeof(float));
                *(void**)ptr = self->chunk;
                return 4 + sizeof(float);
            }
            memcpy(self->chunk, "TCkB", 4);
            memcpy(self->chunk + 4, self->gains, sizeof self->gains);
            *(void**)ptr = self->chunk;
            return (intptr_t)sizeof self->chunk;
        case effSetChunk:
            if (index == 1 && value == 4 + sizeof(float) && memcmp(ptr, "TCk1", 4) == 0) {
                memcpy(gain, (const char*)ptr + 4, sizeof(float));
                return 1;
            }
            if (index == 0 && value == (intptr_t)sizeof self->chunk &&
                memcmp(ptr, "TCkB", 4) == 0) {
                memcpy(self->gains, (const char*)ptr + 4, sizeof self->gains);
                return 1;
            }
            return 0;
        default: return 0;
    }
}

static void chunkSetParameter(AEffect* effect, int32_t index, float value) {
    ChunkEffect* self = (ChunkEffect*)effect;
    if (index == 0 && value >= 0.0f && value <= 1.0f) self->gains[self->program] = value;
}

static float chunkGetParameter(AEffect* effect, int32_t index) {
    ChunkEffect* self = (ChunkEffect*)effect;
    return index == 0 ? self->gains[self->program] : 0.0f;
}

static void chunkProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                  int32_t frames) {
    ChunkEffect* self = (ChunkEffect*)effect;
    const float gain = self->gains[self->program];
    for (int32_t i = 0; i < frames; ++i) outputs[0][i] = gain * inputs[0][i];
}

EXPORT AEffect* VSTPluginMain(HostCallback host) {
    (void)host;
    ChunkEffect* effect = (ChunkEffect*)calloc(1, sizeof *effect);
    if (effect == NULL) return NULL;
    AEffect* record = &effect->record;
    record->magic = kEffectMagic;
    record->dispatcher = chunkDispatcher;
    record->setParameter = chunkSetParameter;
    record->getParameter = chunkGetParameter;
    record->numPrograms = CHUNK_PROGRAMS;
    record->numParams = 1;
    record->numInputs = 1;
    record->numOutputs = 1;
    record->flags = effFlagsCanReplacing | effFlagsProgramChunks;
    record->ioRatio = 1.0f;
    record->object = effect;
    record->uniqueID = VST2_FOURCC('T', 'C', 'h', 'k');
    record->version = 3;
    record->processReplacing = chunkProcessReplacing;
    for (int i = 0; i < CHUNK_PROGRAMS; ++i) {
        effect->gains[i] = 0.25f * (float)(i + 1);
        sprintf(effect->names[i], "Program %d", i);
    }
    return record;
}

#elif defined(TEST_PLUGIN_LATENCY)

#define LATENCY 100 /* samples; the tests use the same number */

typedef struct {
    AEffect record; /* first, so the record's address is the instance's */
    float line[2][LATENCY];
    int32_t position;
} LatencyEffect;

static intptr_t latencyDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt) {
    (void)index, (void)value, (void)ptr, (void)opt;
    switch (opcode) {
        case effClose: free(effect); return 1;
        case effMainsChanged:
            memset(((LatencyEffect*)effect)->line, 0, sizeof(float) * 2 * LATENCY);
            return 0;
        case effGetTailSize: return LATENCY;
        default: return 0;
    }
}

static void latencySetParameter(AEffect* effect, int32_t index, float value) {
    (void)effect, (void)index, (void)value;
}

static float latencyGetParameter(AEffect* effect, int32_t index) {
    (void)effect, (void)index;
    return 0.0f;
}

static void latencyProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                    int32_t frames) {
    LatencyEffect* self = (LatencyEffect*)effect;
    effect->initialDelay = LATENCY;
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const float delayed = self->line[c][self->position];
            self->line[c][self->position] = inputs[c][i];
            outputs[c][i] = delayed;
        }
        self->position = (self->position + 1) % LATENCY;
    }
}

EXPORT AEffect* VSTPluginMain(HostCallback host) {
    (void)host;
    LatencyEffect* effect = (LatencyEffect*)calloc(1, sizeof *effect);
    if (effect == NULL) return NULL;
    AEffect* record = &effect->record;
    record->magic = kEffectMagic;
    record->dispatcher = latencyDispatcher;
    record->setParameter = latencySetParameter;
    record->getParameter = latencyGetParameter;
    record->numPrograms = 1;
    record->numInputs = 2;
    record->numOutputs = 2;
    record->flags = effFlagsCanReplacing;
    record->ioRatio = 1.0f;
    record->object = effect;
    record->uniqueID = VST2_FOURCC('T', 'L', 'a', 't');
    record->version = 1;
    record->processReplacing = latencyProcessReplacing;
    return record;
}

#elif defined(TEST_PLUGIN_INSTRUMENT) || defined(TEST_PLUGIN_NAN_INSTRUMENT) || \
    defined(TEST_PLUGIN_GENERATOR)

/* Instruments and generators: sound, or none, of their own. */

typedef struct {
    AEffect record;
    double phase; /* of the generator's tone, in turns */
} SourceEffect;

static intptr_t sourceDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt) {
    (void)index, (void)value, (void)ptr, (void)opt;
    if (opcode == effClose) free(effect);
    return opcode == effClose ? 1 : 0;
}

static void sourceSetParameter(AEffect* effect, int32_t index, float value) {
    (void)effect, (void)index, (void)value;
}

static float sourceGetParameter(AEffect* effect, int32_t index) {
    (void)effect, (void)index;
    return 0.0f;
}

static void sourceProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                   int32_t frames) {
    (void)inputs;
    SourceEffect* source = (SourceEffect*)effect;
    for (int32_t c = 0; c < effect->numOutputs; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
#if defined(TEST_PLUGIN_NAN_INSTRUMENT)
            outputs[c][i] = NAN;
#elif defined(TEST_PLUGIN_GENERATOR)
            outputs[c][i] = 0.25f * (float)sin(6.283185307179586 * (source->phase + i / 100.0));
#else
            outputs[c][i] = 0.0f;
#endif
        }
    }
    source->phase = fmod(source->phase + frames / 100.0, 1.0);
}

EXPORT AEffect* VSTPluginMain(HostCallback host) {
    if (host == NULL) return NULL;
    SourceEffect* source = (SourceEffect*)calloc(1, sizeof *source);
    if (source == NULL) return NULL;
    AEffect* record = &source->record;
    record->magic = kEffectMagic;
    record->dispatcher = sourceDispatcher;
    record->process = NULL; /* processReplacing only */
    record->setParameter = sourceSetParameter;
    record->getParameter = sourceGetParameter;
    record->numPrograms = 1;
#if defined(TEST_PLUGIN_GENERATOR)
    record->numInputs = 1;
    record->numOutputs = 1;
    record->flags = effFlagsCanReplacing;
#else
    record->numInputs = 0;
    record->numOutputs = 2;
    record->flags = effFlagsCanReplacing | effFlagsIsSynth;
#endif
    record->ioRatio = 1.0f;
    record->object = source;
    record->uniqueID = VST2_FOURCC('T', 'S', 'r', 'c');
    record->version = 1;
    record->processReplacing = sourceProcessReplacing;
    return record;
}

#elif defined(TEST_PLUGIN_WIDE) || defined(TEST_PLUGIN_TOO_WIDE) || defined(TEST_PLUGIN_NO_OUTPUTS)

#if defined(TEST_PLUGIN_WIDE)
enum { kWideInputs = 12, kWideOutputs = 12 };
#elif defined(TEST_PLUGIN_TOO_WIDE)
enum { kWideInputs = 300, kWideOutputs = 300 };
#else
enum { kWideInputs = 1, kWideOutputs = 0 };
#endif
enum { kCorruptingBlock = 8192 };

typedef struct {
    AEffect record; /* first, so the record's address is the instance's */
    float gain;
    char* scratch; /* its own heap block, freed at effClose */
    int corrupted; /* a block of kCorruptingBlock frames or more came */
} WideEffect;

static volatile int gMisalign = 1; /* so the compiler cannot see the bad free coming */

static intptr_t wideDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                               void* ptr, float opt) {
    WideEffect* wide = (WideEffect*)effect;
    (void)index, (void)value, (void)opt;
    switch (opcode) {
        case effOpen: wide->scratch = (char*)malloc(64); return 0;
        case effClose:
            /* What a plug-in that wrote past its buffers leaves: a heap the C
             * library finds corrupted at the next free. */
            free(wide->corrupted ? wide->scratch + gMisalign : wide->scratch);
            free(wide);
            return 1;
        case effGetParamName: strcpy((char*)ptr, "Gain"); return 0;
        default: return 0;
    }
}

static void wideSetParameter(AEffect* effect, int32_t index, float value) {
    if (index == 0 && value >= 0.0f && value <= 1.0f) ((WideEffect*)effect)->gain = value;
}

static float wideGetParameter(AEffect* effect, int32_t index) {
    return index == 0 ? ((WideEffect*)effect)->gain : 0.0f;
}

static void wideProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    WideEffect* wide = (WideEffect*)effect;
    for (int32_t c = 0; c < kWideOutputs; ++c) {
        for (int32_t i = 0; i < frames; ++i)
            outputs[c][i] = c < kWideInputs ? wide->gain * inputs[c][i] : 0.0f;
    }
    if (frames >= kCorruptingBlock) wide->corrupted = 1;
}

EXPORT AEffect* VSTPluginMain(HostCallback host) {
    if (host == NULL) return NULL;
    WideEffect* wide = (WideEffect*)calloc(1, sizeof *wide);
    if (wide == NULL) return NULL;
    AEffect* record = &wide->record;
    record->magic = kEffectMagic;
    record->dispatcher = wideDispatcher;
    record->setParameter = wideSetParameter;
    record->getParameter = wideGetParameter;
    record->numPrograms = 1;
    record->numParams = 1;
    record->numInputs = kWideInputs;
    record->numOutputs = kWideOutputs;
    record->flags = effFlagsCanReplacing;
    record->ioRatio = 1.0f;
    record->object = wide;
    record->uniqueID = VST2_FOURCC('T', 'W', 'i', 'd');
    record->version = 1;
    record->processReplacing = wideProcessReplacing;
    wide->gain = 0.5f;
    return record;
}

#else

typedef struct {
    AEffect record; /* first, so the record's address is the instance's */
    float gain;     /* in [0, 1] */
    float rate;     /* the sample rate set, 0 before any */
    int restored;   /* effSetChunk took a chunk */
    unsigned char chunkBytes[10];
    float chunk; /* what effGetChunk answers */
    /* What the fussy stand-in keeps of the host's calls. */
    int mainsOn, mainsOnCount, rateChangedWhileOn;
    intptr_t announcedBlock;
} GainEffect;

/* What some stand-ins do when opened: fork a helper that holds everything
 * the process had open (fork without exec), or take their time. */
static void onOpen(void) {
#if defined(TEST_PLUGIN_FORK)
    static int forked = 0;
    if (!forked && fork() == 0) {
        sleep(60);
        _exit(0);
    }
    forked = 1;
#elif defined(TEST_PLUGIN_SLOW)
    usleep(40000);
#endif
}

#if defined(TEST_PLUGIN_HANG_LOAD)
/* A library whose own constructor never returns: loading it hangs. */
__attribute__((constructor)) static void hangWhileLoading(void) {
    for (;;) sleep(1);
}
#endif

#if !defined(TEST_PLUGIN_CRASH) && !defined(TEST_PLUGIN_HANG)
/* What some stand-ins do to the output of processReplacing. */
static void afterProcessing(GainEffect* gain, float** inputs, float** outputs, int32_t frames) {
    (void)gain;
#if defined(TEST_PLUGIN_FUSSY)
    (void)inputs;
    if (!gain->mainsOn || gain->mainsOnCount > 1 || gain->rateChangedWhileOn ||
        frames > gain->announcedBlock || frames % 4 != 0) {
        for (int32_t i = 0; i < frames; ++i) outputs[0][i] = NAN;
    }
#elif defined(TEST_PLUGIN_ALLOCATING)
    static void* volatile lastScratch; /* so the compiler keeps the allocation */
    float* scratch = (float*)malloc((size_t)frames * sizeof *scratch);
    lastScratch = scratch;
    (void)lastScratch;
    if (scratch != NULL) {
        memcpy(scratch, inputs[0], (size_t)frames * sizeof *scratch);
        for (int32_t i = 0; i < frames; ++i) outputs[0][i] = gain->gain * scratch[i];
    }
    free(scratch);
#elif defined(TEST_PLUGIN_DC_OFFSET)
    (void)inputs;
    for (int32_t i = 0; i < frames; ++i) outputs[0][i] += 0.1f;
#elif defined(TEST_PLUGIN_SOUND_LOSS)
    (void)inputs;
    if (gain->restored) {
        for (int32_t i = 0; i < frames; ++i) outputs[0][i] *= 0.5f;
    }
#elif defined(TEST_PLUGIN_LOW_RATE)
    (void)inputs;
    if (gain->rate > 0.0f && gain->rate < 16000.0f) {
        for (int32_t i = 0; i < frames; ++i) outputs[0][i] = INFINITY;
    }
#elif defined(TEST_PLUGIN_UNCLAMPED)
    (void)inputs;
    if (!(gain->gain >= 0.0f && gain->gain <= 1.0f)) {
        for (int32_t i = 0; i < frames; ++i) outputs[0][i] = NAN;
    }
#elif defined(TEST_PLUGIN_SUBNORMAL)
    (void)inputs;
    for (int32_t i = 0; i < frames; ++i) outputs[0][i] *= 1e-39f;
#elif defined(TEST_PLUGIN_COSTLY_SILENCE)
    for (int32_t i = 0; i < frames; ++i) {
        if (inputs[0][i] != 0.0f) continue;
        volatile float sink = 0.0f;
        for (int k = 0; k < 1000; ++k) sink += 1.0f;
        outputs[0][i] += sink * 0.0f;
    }
#else
    (void)inputs, (void)outputs, (void)frames;
#endif
}
#endif

#if defined(TEST_PLUGIN_HANG)
/* Where a hanging stand-in says who it is, so a test can see it gone. */
static void tellPid(void) {
    const char* path = getenv("ORVANE_TEST_PID_FILE");
    FILE* file = path != NULL ? fopen(path, "w") : NULL;
    if (file == NULL) return;
    fprintf(file, "%ld\n", (long)getpid());
    fclose(file);
}
#endif

/* Chunks and programs of some stand-ins: the chunk is the gain as a float. */
#if defined(TEST_PLUGIN_CHUNKS) || defined(TEST_PLUGIN_CHUNK_LOSS) || \
    defined(TEST_PLUGIN_CHUNK_ORDER) || defined(TEST_PLUGIN_SOUND_LOSS)
enum { kPrograms = 1, kExtraFlags = effFlagsProgramChunks };
#elif defined(TEST_PLUGIN_EDITOR)
enum { kPrograms = 1, kExtraFlags = effFlagsHasEditor };
#elif defined(TEST_PLUGIN_PROGRAMS)
enum { kPrograms = 4, kExtraFlags = 0 };
#else
enum { kPrograms = 1, kExtraFlags = 0 };
#endif

static intptr_t standInOpcode(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                              void* ptr) {
    GainEffect* gain = (GainEffect*)effect;
    (void)gain, (void)index, (void)value, (void)ptr;
#if defined(TEST_PLUGIN_CHUNKS) || defined(TEST_PLUGIN_CHUNK_LOSS) || \
    defined(TEST_PLUGIN_SOUND_LOSS)
    if (opcode == effGetChunk) {
        *(void**)ptr = &gain->chunk;
        gain->chunk = gain->gain;
        return sizeof gain->chunk;
    }
    if (opcode == effSetChunk) {
        float stored;
        if (value != sizeof stored || ptr == NULL) return 0;
        memcpy(&stored, ptr, sizeof stored);
        if (!(stored >= 0.0f && stored <= 1.0f)) return 0;
#if defined(TEST_PLUGIN_CHUNK_LOSS)
        stored = (float)(int)(stored * 10.0f) / 10.0f; /* keeps one decimal only */
#endif
        gain->gain = stored;
        gain->restored = 1;
        return 1;
    }
#elif defined(TEST_PLUGIN_CHUNK_ORDER)
    /* Two tagged values, 'G' the gain and 'K' a constant 1, in either order. */
    if (opcode == effGetChunk) {
        const float one = 1.0f;
        unsigned char* bytes = gain->chunkBytes;
        bytes[gain->restored ? 5 : 0] = 'G';
        memcpy(bytes + (gain->restored ? 6 : 1), &gain->gain, sizeof(float));
        bytes[gain->restored ? 0 : 5] = 'K';
        memcpy(bytes + (gain->restored ? 1 : 6), &one, sizeof(float));
        *(void**)ptr = bytes;
        return sizeof gain->chunkBytes;
    }
    if (opcode == effSetChunk) {
        const unsigned char* bytes = (const unsigned char*)ptr;
        if (value != sizeof gain->chunkBytes || ptr == NULL) return 0;
        for (int at = 0; at < 10; at += 5) {
            float stored;
            memcpy(&stored, bytes + at + 1, sizeof stored);
            if (bytes[at] == 'G' && stored >= 0.0f && stored <= 1.0f) gain->gain = stored;
        }
        gain->restored = 1;
        return 1;
    }
#elif defined(TEST_PLUGIN_EDITOR)
    if (opcode == effEditGetRect) raise(SIGSEGV);
#elif defined(TEST_PLUGIN_FUSSY)
    if (opcode == effMainsChanged) {
        gain->mainsOn = value != 0;
        gain->mainsOnCount += value != 0;
    }
    if (opcode == effSetSampleRate && gain->mainsOn) gain->rateChangedWhileOn = 1;
    if (opcode == effSetBlockSize) gain->announcedBlock = value;
#elif defined(TEST_PLUGIN_PROGRAMS)
    /* Program 3 breaks the output. */
    if (opcode == effSetProgram) gain->gain = value == 3 ? NAN : 0.5f;
#endif
    (void)opcode;
    return 0;
}

static intptr_t dispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* ptr, float opt) {
    (void)value;
    (void)opt;
    switch (opcode) {
        case effOpen: onOpen(); return 0;
        case effClose: free(effect); return 1;
        case effSetSampleRate:
            ((GainEffect*)effect)->rate = opt;
            return standInOpcode(effect, opcode, index, value, ptr);
        case effGetParamName:
#if defined(TEST_PLUGIN_ESCAPE)
            if (index == 0) strcpy((char*)ptr, "G\x1b[2Jn");
#else
            if (index == 0) strcpy((char*)ptr, "Gain");
#endif
            return 0;
        case effGetParamLabel:
            if (index == 0) strcpy((char*)ptr, "x");
            return 0;
        case effGetParamDisplay:
            if (index == 0) {
                const int percent = (int)(((GainEffect*)effect)->gain * 100.0f);
                char* text = (char*)ptr;
                text[0] = (char)('0' + percent / 100 % 10);
                text[1] = (char)('0' + percent / 10 % 10);
                text[2] = (char)('0' + percent % 10);
                text[3] = '\0';
            }
            return 0;
        case effGetProgramName: strcpy((char*)ptr, "Test"); return 0;
        default: return standInOpcode(effect, opcode, index, value, ptr);
    }
}

static void setParameter(AEffect* effect, int32_t index, float value) {
#if defined(TEST_PLUGIN_UNCLAMPED)
    if (index == 0) ((GainEffect*)effect)->gain = value;
#else
    if (index == 0 && value >= 0.0f && value <= 1.0f) ((GainEffect*)effect)->gain = value;
#endif
}

static float getParameter(AEffect* effect, int32_t index) {
    return index == 0 ? ((GainEffect*)effect)->gain : 0.0f;
}

#if defined(TEST_PLUGIN_EXIT) || defined(TEST_PLUGIN_SLOW_BLOCKS)
/* A plug-in that ends the process its own way, and one slow enough for a
 * progress bar to appear. */
static void beforeBlock(void) {
#if defined(TEST_PLUGIN_EXIT)
    exit(3);
#else
    usleep(10000);
#endif
}
#else
static void beforeBlock(void) {}
#endif

static void processReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    beforeBlock();
#if defined(TEST_PLUGIN_CRASH)
    (void)effect, (void)inputs, (void)outputs, (void)frames;
    raise(SIGSEGV);
#elif defined(TEST_PLUGIN_HANG)
    (void)effect, (void)inputs, (void)outputs, (void)frames;
    tellPid();
    for (;;) sleep(1);
#else
    const float gain = ((GainEffect*)effect)->gain;
    for (int32_t i = 0; i < frames; ++i) outputs[0][i] = gain * inputs[0][i];
    afterProcessing((GainEffect*)effect, inputs, outputs, frames);
#endif
}

static void process(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    const float gain = ((GainEffect*)effect)->gain;
    for (int32_t i = 0; i < frames; ++i) outputs[0][i] += gain * inputs[0][i];
}

EXPORT AEffect* VSTPluginMain(HostCallback host) {
    if (host == NULL || host(NULL, audioMasterVersion, 0, 0, NULL, 0.0f) == 0) return NULL;
    GainEffect* effect = (GainEffect*)calloc(1, sizeof *effect);
    if (effect == NULL) return NULL;
    AEffect* record = &effect->record;
    record->magic = kEffectMagic;
    record->dispatcher = dispatcher;
    record->process = process;
    record->setParameter = setParameter;
    record->getParameter = getParameter;
    record->numPrograms = kPrograms;
    record->numParams = 1;
    record->numInputs = 1;
    record->numOutputs = 1;
    record->flags = effFlagsCanReplacing | kExtraFlags;
    record->ioRatio = 1.0f;
    record->object = effect;
    record->uniqueID = VST2_FOURCC('T', 'G', 'a', 'n');
    record->version = 1;
    record->processReplacing = processReplacing;
    effect->gain = 0.5f;
    return record;
}

#endif
