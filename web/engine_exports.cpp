// The functions the WebAssembly module exports to its JavaScript binding
// (orvane-engine.mjs): engines driven through formats::EngineDriver, the
// parameters' names, units and texts, and the built-in demo signal. Plain C
// types only: handles are pointers into the module's memory, texts are
// zero-terminated ASCII.
//
// Threads: a module instance lives in one JavaScript thread (the page's, or
// an AudioWorklet's) and is called from that thread alone.

#include <cstdint>
#include <memory>
#include <new>

#include "flanger/flanger_parameter_index.h"
#include "flanger/parameter_description.h"
#include "formats/engine_driver.h"
#include "host/render/demo_signal.h"

#define ORVANE_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

// Frames each engine's input and output buffers hold: a call processes at
// most this many, and the binding splits longer runs.
constexpr std::int32_t kBufferFrames = 4096;

// One engine with the buffers the binding writes its input into and reads
// its output from, so that processing needs no memory from the caller.
struct WebEngine {
    std::unique_ptr<formats::EngineDriver> driver;
    float input[2][kBufferFrames] = {};
    float output[2][kBufferFrames] = {};
};

// Frames of the demo a read hands over at most, interleaved in pairs.
constexpr std::int32_t kDemoChunkFrames = 4096;

struct WebDemo {
    std::unique_ptr<orvane::AudioSource> source;
    float frames[2 * kDemoChunkFrames] = {};
};

}  // namespace

// Frames one orvane_engine_process call takes at most.
ORVANE_EXPORT std::int32_t orvane_buffer_frames() { return kBufferFrames; }

// A new engine at the start values, told `sampleRate` (samples per second);
// null when the module's memory is used up. Allocates. [not in process]
ORVANE_EXPORT WebEngine* orvane_engine_create(double sampleRate) {
    std::unique_ptr<WebEngine> engine(new (std::nothrow) WebEngine);
    if (engine == nullptr) return nullptr;
    engine->driver = formats::EngineDriver::create(sampleRate);
    return engine->driver != nullptr ? engine.release() : nullptr;
}

// Frees an engine from orvane_engine_create; null does nothing.
ORVANE_EXPORT void orvane_engine_destroy(WebEngine* engine) { delete engine; }

// The engine's buffers, kBufferFrames floats each: 0 and 1 the left and
// right input, 2 and 3 the left and right output; null for any other number.
ORVANE_EXPORT float* orvane_engine_buffer(WebEngine* engine, std::int32_t which) {
    switch (which) {
        case 0:
        case 1: return engine->input[which];
        case 2:
        case 3: return engine->output[which - 2];
        default: return nullptr;
    }
}

// The value the engine takes for parameter `index` at the next process, in
// [0, 1] as the VST 2 library stores it (unclamped; NaN ignored).
ORVANE_EXPORT void orvane_engine_set_parameter(WebEngine* engine, std::int32_t index, float value) {
    engine->driver->setParameter(index, value);
}

// The value the engine holds now, after the Min/Max coupling.
ORVANE_EXPORT float orvane_engine_parameter(WebEngine* engine, std::int32_t index) {
    return engine->driver->engineParameter(index);
}

// Runs `frames` frames (at most kBufferFrames; fewer below 1 do nothing) from
// the input buffers into the output buffers. Allocates nothing.
ORVANE_EXPORT void orvane_engine_process(WebEngine* engine, std::int32_t frames) {
    if (frames <= 0) return;
    if (frames > kBufferFrames) frames = kBufferFrames;
    const float* in[2] = {engine->input[0], engine->input[1]};
    float* out[2] = {engine->output[0], engine->output[1]};
    engine->driver->process(in, out, static_cast<std::uint32_t>(frames));
}

// Empties the delay lines and restarts the sweep; the values stay.
ORVANE_EXPORT void orvane_engine_reset(WebEngine* engine) { engine->driver->reset(); }

ORVANE_EXPORT std::int32_t orvane_parameter_count() { return flanger::kNumParams; }

// A parameter's description (flanger/parameter_description.h); for an index
// out of range 0, or null for a text.
ORVANE_EXPORT float orvane_parameter_default(std::int32_t index) {
    return flanger::isParameter(index) ? flanger::kParameters[index].defaultValue : 0.0f;
}
// 0 for a continuous parameter, 1 for a switch.
ORVANE_EXPORT std::int32_t orvane_parameter_steps(std::int32_t index) {
    return flanger::isParameter(index) ? flanger::kParameters[index].stepCount : 0;
}
// The name, the unit ("" for none) and the script identifier: "Rate", "Hz", "rate".
ORVANE_EXPORT const char* orvane_parameter_title(std::int32_t index) {
    return flanger::isParameter(index) ? flanger::kParameters[index].title : nullptr;
}
ORVANE_EXPORT const char* orvane_parameter_unit(std::int32_t index) {
    return flanger::isParameter(index) ? flanger::kParameters[index].unit : nullptr;
}
ORVANE_EXPORT const char* orvane_parameter_symbol(std::int32_t index) {
    return flanger::isParameter(index) ? flanger::kParameters[index].symbol : nullptr;
}

namespace {
char textBuffer[64];  // the last text orvane_value_text answered, or the one to parse
}  // namespace

// What a host shows for `value` of parameter `index`, with its unit
// ("0.159999 Hz", "L   R"); null for an index out of range or NaN. The text
// stays valid until the next call.
ORVANE_EXPORT const char* orvane_value_text(std::int32_t index, double value) {
    if (!flanger::isParameter(index)) return nullptr;
    const auto parameter = static_cast<flanger::Parameter>(index);
    return flanger::valueText(parameter, value, textBuffer, sizeof textBuffer) ? textBuffer
                                                                               : nullptr;
}

// Where the binding writes a typed text for orvane_parse_value_text: a
// zero-terminated text of at most orvane_text_capacity() - 1 bytes.
ORVANE_EXPORT char* orvane_text_buffer() { return textBuffer; }
ORVANE_EXPORT std::int32_t orvane_text_capacity() { return sizeof textBuffer; }

// The value in [0, 1] that the text in the text buffer names, in the shown
// units ("0.4 Hz", "90", "50 %", "R L"); NaN for a text that names none, or
// an index out of range.
ORVANE_EXPORT double orvane_parse_value_text(std::int32_t index) {
    double value = 0.0;
    if (!flanger::isParameter(index)) return __builtin_nan("");
    return flanger::parseValueText(static_cast<flanger::Parameter>(index), textBuffer, &value)
               ? value
               : __builtin_nan("");
}

// The built-in demo signal, as the command-line tool renders it: its length
// in frames and its sample rate (samples per second).
ORVANE_EXPORT std::int32_t orvane_demo_frames() {
    return static_cast<std::int32_t>(orvane::makeDemoSignal()->frames());
}
ORVANE_EXPORT double orvane_demo_sample_rate() { return orvane::makeDemoSignal()->sampleRate(); }

// A reader of the demo from its first frame; null when memory is used up.
ORVANE_EXPORT WebDemo* orvane_demo_open() {
    std::unique_ptr<WebDemo> demo(new (std::nothrow) WebDemo);
    if (demo == nullptr) return nullptr;
    demo->source = orvane::makeDemoSignal();
    return demo.release();
}

// Reads the next frames (at most kDemoChunkFrames) into the reader's buffer,
// left and right interleaved; answers how many (0 at the end).
ORVANE_EXPORT std::int32_t orvane_demo_read(WebDemo* demo, std::int32_t frames) {
    if (frames <= 0) return 0;
    if (frames > kDemoChunkFrames) frames = kDemoChunkFrames;
    return static_cast<std::int32_t>(demo->source->read(demo->frames, frames));
}

ORVANE_EXPORT const float* orvane_demo_buffer(WebDemo* demo) { return demo->frames; }

ORVANE_EXPORT void orvane_demo_close(WebDemo* demo) { delete demo; }

// The demo's settings, as the command-line tool applies them before a demo
// render: a parameter name in lower case ("l/r phase") and a value in [0, 1].
ORVANE_EXPORT std::int32_t orvane_demo_setting_count() {
    return static_cast<std::int32_t>(orvane::demoSettings().size());
}
ORVANE_EXPORT const char* orvane_demo_setting_name(std::int32_t index) {
    const auto& settings = orvane::demoSettings();
    if (index < 0 || static_cast<std::size_t>(index) >= settings.size()) return nullptr;
    return settings[static_cast<std::size_t>(index)].first.c_str();
}
ORVANE_EXPORT float orvane_demo_setting_value(std::int32_t index) {
    const auto& settings = orvane::demoSettings();
    if (index < 0 || static_cast<std::size_t>(index) >= settings.size()) return 0.0f;
    return settings[static_cast<std::size_t>(index)].second;
}
