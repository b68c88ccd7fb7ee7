/*
 * Runs a plug-in over a whole source, one block at a time, writing each processed block straight
 * to the writer, so the output has exactly as many frames as were read. The plug-in gets its rate,
 * block size, settings and the automations' start values before it is switched on. Each block then
 * has its automations applied at its start time, is read, mapped to the plug-in's inputs,
 * processed, interleaved, measured and written. Peaks and non-finite counts build up in the
 * RenderResult across blocks.
 */
#include "host/render_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/host_error.h"
#include "host/progress.h"

namespace orvane {

namespace {

// The largest finite magnitude among `count` frames of `channels`, counting
// the samples that are not finite (and setting them to 0 when `silence`).
double peakOf(float* samples, size_t count, int channels, int64_t firstFrame, double peak,
              NonFinite& nonFinite, bool silence) {
    // The samples are interleaved, so `i / channels` is the frame within the block: with 2
    // channels, i = 5 is frame 2, reported as firstFrame + 2.
    for (size_t i = 0; i < count * static_cast<size_t>(channels); ++i) {
        if (!std::isfinite(samples[i])) {
            // The post-increment reads the old count, so only the first non-finite sample records
            // its frame.
            if (nonFinite.count++ == 0) nonFinite.firstFrame = firstFrame + static_cast<int64_t>(i / channels);
            if (silence) samples[i] = 0.0f;
            continue;
        }
        peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
    }
    return peak;
}

}  // namespace

void requireRenderableChannels(PluginInstance& plugin, const std::string& pluginPath) {
    const AEffect* record = plugin.record();
    const bool fits = record->numInputs >= 1 && record->numInputs <= 2 && record->numOutputs >= 1 &&
                      record->numOutputs <= 2;
    if (!fits) {
        throw runtimeError("plug-in '" + pluginPath + "' has " + std::to_string(record->numInputs) +
                           " inputs and " + std::to_string(record->numOutputs) +
                           " outputs; orvane renders through effects with 1 or 2 of each");
    }
}

RenderResult render(PluginInstance& plugin, AudioSource& source, AudioWriter& writer,
                    const RenderSettings& settings) {
    AEffect* effect = plugin.record();
    const int fileChannels = source.channels();
    const int inputs = effect->numInputs;
    const int outputs = effect->numOutputs;
    const int32_t block = settings.blockSize;
    const double rate = source.sampleRate();

    setHostTiming(rate, block);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    plugin.dispatch(effSetBlockSize, 0, block);
    for (const ParameterSetting& setting : settings.settings) {
        plugin.setParameter(setting.index, setting.value);
    }
    for (const Automation& automation : settings.automations) {
        plugin.setParameter(automation.index, automation.valueAt(0.0));
    }
    plugin.dispatch(effMainsChanged, 0, 1);

    // Hosts that find no processReplacing fall back to the accumulating
    // process, into outputs cleared before every block.
    const bool replacing =
        effect->processReplacing != nullptr && (effect->flags & effFlagsCanReplacing) != 0;
    if (!replacing && effect->process == nullptr) {
        throw runtimeError("the plug-in offers neither processReplacing nor process");
    }

    std::vector<float> fileBlock(static_cast<size_t>(block) * fileChannels);
    std::vector<float> outBlock(static_cast<size_t>(block) * outputs);
    std::vector<std::vector<float>> in(inputs, std::vector<float>(block));
    std::vector<std::vector<float>> out(outputs, std::vector<float>(block));
    // Two pointers are passed whatever the channel count; with one channel both name the same
    // buffer. This needs at least one input and output, as requireRenderableChannels checks.
    float* inPointers[2] = {in[0].data(), in[inputs - 1].data()};
    float* outPointers[2] = {out[0].data(), out[outputs - 1].data()};

    RenderResult result;
    Progress progress(settings.showProgress ? source.frames() : 0);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Automations are set once per block, at its first frame's time: with 512-frame blocks at
        // 48000 Hz, the second block uses 512 / 48000 s.
        for (const Automation& automation : settings.automations) {
            plugin.setParameter(automation.index,
                                automation.valueAt(static_cast<double>(result.frames) / rate));
        }
        const int64_t n = source.read(fileBlock.data(), block);
        // A short read still goes through the plug-in with its smaller count; only a read of 0 or
        // less ends the loop.
        if (n <= 0) break;
        const size_t count = static_cast<size_t>(n);
        result.peakIn = peakOf(fileBlock.data(), count, fileChannels, result.frames, result.peakIn,
                               result.nonFiniteIn, false);
        for (size_t i = 0; i < count; ++i) {
            const float* frame = &fileBlock[i * fileChannels];
            // A stereo file into one input is averaged; otherwise input c takes file channel
            // min(c, fileChannels - 1), so a mono file feeds both inputs.
            if (inputs == 1 && fileChannels == 2) {
                in[0][i] = 0.5f * (frame[0] + frame[1]);
            } else {
                for (int c = 0; c < inputs; ++c) in[c][i] = frame[std::min(c, fileChannels - 1)];
            }
        }
        if (replacing) {
            effect->processReplacing(effect, inPointers, outPointers, static_cast<int32_t>(n));
        } else {
            // The accumulating call adds to its outputs, so they are zeroed before each call.
            for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
            effect->process(effect, inPointers, outPointers, static_cast<int32_t>(n));
        }
        for (size_t i = 0; i < count; ++i) {
            for (int c = 0; c < outputs; ++c) outBlock[i * outputs + c] = out[c][i];
        }
        // result.frames still holds this block's first frame here, so firstFrame is an absolute
        // position; zeroed samples are the ones written.
        result.peakOut = peakOf(outBlock.data(), count, outputs, result.frames, result.peakOut,
                                result.nonFiniteOut, settings.silenceNonFinite);
        writer.write(outBlock.data(), n);
        result.frames += n;
        progress.update(result.frames);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time is taken before switching off, so it covers only the processing loop.
    plugin.dispatch(effMainsChanged, 0, 0);
    // This leaves each automated parameter at its value for the end of the source.
    for (const Automation& automation : settings.automations) {
        plugin.setParameter(automation.index,
                            automation.valueAt(static_cast<double>(result.frames) / rate));
    }
    return result;
}

}  // namespace orvane
