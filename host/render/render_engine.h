// The render loop: a source through a plug-in instance into a writer, block
// by block, as a host drives a plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/io/audio_reader.h"
#include "host/io/audio_writer.h"
#include "host/plugin/plugin.h"
#include "host/render/automation.h"

namespace orvane {

struct RenderSettings {
    int32_t blockSize = 512;                 // in frames, [1, 65536]
    std::vector<ParameterSetting> settings;  // applied in order before processing
    std::vector<Automation> automations;     // applied at every block boundary
    // When not 0, automations are applied every that many frames (counted
    // from the start) too: blocks are cut there into shorter calls.
    int32_t automationStep = 0;
    // Told after every block of the input how many of its frames are done;
    // none: nothing is told.
    std::function<void(int64_t framesDone)> progress;
    // Output samples that are NaN or infinite are written as 0 (for formats
    // that store integers, where they would become full scale).
    bool silenceNonFinite = false;
    // What follows the input: nothing, a fixed time, or automatic (see
    // output_shaper.h).
    enum class Tail { None, Fixed, Automatic } tail = Tail::None;
    double tailSeconds = 0.0;  // Tail::Fixed
    // Drop the plug-in's reported initial delay from the start of the output
    // (and render that much longer at the end).
    bool compensateLatency = true;
    // 16 or 24: rounded to that many bits before writing, with TPDF dither
    // when `dither`; 0: written as they are (float formats).
    int quantizeBits = 0;
    bool dither = true;
    uint64_t ditherSeed = 0;
    // Called once the settings are applied, just before processing starts.
    std::function<void()> beforeProcessing;
};

// Samples that are NaN or infinite, counted and left out of the peak.
struct NonFinite {
    int64_t count = 0;
    int64_t firstFrame = -1;  // the frame of the first, -1 when there is none
};

// How a render's tail length was decided.
enum class TailReason {
    None,    // no tail was asked for
    Fixed,   // the time asked for
    PlugIn,  // the length the plug-in gives (effGetTailSize)
    Quiet,   // until the output fell below -120 dBFS for a second
    Cap,     // it did not, within the cap
};

// The reason's word in the reports: "none", "fixed", "plug-in", "quiet", "cap".
const char* tailReasonWord(TailReason reason);

struct RenderResult {
    int64_t frames = 0;        // of the input
    int64_t outputFrames = 0;  // written: the input's and the tail's
    int64_t tailFrames = 0;
    TailReason tailReason = TailReason::None;
    int64_t latency = 0;  // the plug-in's initial delay, in samples
    bool latencyCompensated = false;
    double peakIn = 0.0;   // largest finite magnitude of the input, all channels
    double peakOut = 0.0;  // largest finite magnitude of the output
    NonFinite nonFiniteIn;
    NonFinite nonFiniteOut;
    double seconds = 0.0;  // wall-clock time the render took
};

// Checks that the plug-in takes 1 or 2 inputs and gives 1 or 2 outputs;
// throws a runtime HostError otherwise.
void requireRenderableChannels(PluginInstance& plugin, const std::string& pluginPath);

// Sets the sample rate and block size, applies the settings, switches the
// plug-in on (effMainsChanged), then reads, processes and writes every block;
// a mono source feeds both inputs of a 2-input plug-in, a stereo source feeds
// a 1-input plug-in its average. The plug-in's initial delay is dropped from
// the output's start when compensated, and the tail rendered by feeding
// silence after the input. Switches the plug-in off at the end and sets
// each automated parameter to its value at the end of the source.
RenderResult render(PluginInstance& plugin, AudioSource& source, AudioWriter& writer,
                    const RenderSettings& settings);

}  // namespace orvane
