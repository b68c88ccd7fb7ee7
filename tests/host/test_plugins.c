/*
 * Small stand-in plug-ins for the host's tests, one library per behaviour,
 * chosen by a compile definition:
 *   TEST_PLUGIN_NO_ENTRY   exports neither VSTPluginMain nor main
 *   TEST_PLUGIN_NULL_ENTRY VSTPluginMain answers no instance
 *   TEST_PLUGIN_BAD_MAGIC  VSTPluginMain answers a record whose magic is wrong
 *   TEST_PLUGIN_GAIN       a well-behaved mono effect: out = gain x in, one
 *                          parameter "Gain" (default 0.5)
 *   TEST_PLUGIN_CRASH      like GAIN, but processReplacing dies of SIGSEGV
 *   TEST_PLUGIN_HANG       like GAIN, but processReplacing never returns
 *   TEST_PLUGIN_EXIT       like GAIN, but processReplacing calls exit(3)
 *   TEST_PLUGIN_SLOW       like GAIN, but each block takes 10 ms more
 */
#include <signal.h>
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

#else

typedef struct {
    AEffect record; /* first, so the record's address is the instance's */
    float gain;     /* in [0, 1] */
} GainEffect;

static intptr_t dispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* ptr, float opt) {
    (void)value;
    (void)opt;
    switch (opcode) {
        case effClose: free(effect); return 1;
        case effGetParamName:
            if (index == 0) strcpy((char*)ptr, "Gain");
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
        default: return 0;
    }
}

static void setParameter(AEffect* effect, int32_t index, float value) {
    if (index == 0 && value >= 0.0f && value <= 1.0f) ((GainEffect*)effect)->gain = value;
}

static float getParameter(AEffect* effect, int32_t index) {
    return index == 0 ? ((GainEffect*)effect)->gain : 0.0f;
}

#if defined(TEST_PLUGIN_EXIT) || defined(TEST_PLUGIN_SLOW)
/* Render stand-ins: a plug-in that ends the process its own way, and one slow
 * enough for a progress bar to appear. */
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
    for (;;) sleep(1);
#else
    const float gain = ((GainEffect*)effect)->gain;
    for (int32_t i = 0; i < frames; ++i) outputs[0][i] = gain * inputs[0][i];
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
    record->numPrograms = 1;
    record->numParams = 1;
    record->numInputs = 1;
    record->numOutputs = 1;
    record->flags = effFlagsCanReplacing;
    record->ioRatio = 1.0f;
    record->object = effect;
    record->uniqueID = VST2_FOURCC('T', 'G', 'a', 'n');
    record->version = 1;
    record->processReplacing = processReplacing;
    effect->gain = 0.5f;
    return record;
}

#endif
