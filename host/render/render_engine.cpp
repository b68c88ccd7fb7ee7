#include "host/render/render_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "host/common/host_error.h"
#include "host/render/dither.h"
#include "host/render/output_shaper.h"

namespace orvane {

namespace {

// The largest finite magnitude among `count` frames of `channels`, counting
// the samples that are not finite (and setting them to 0 when `silence`).
double peakOf(float* samples, size_t count, int channels, int64_t firstFrame, double peak,
              NonFinite& nonFinite, bool silence) {
    for (size_t i = 0; i < count * static_cast<size_t>(channels); ++i) {
        if (!std::isfinite(samples[i])) {
            if (nonFinite.count++ == 0) {
                nonFinite.firstFrame = firstFrame + static_cast<int64_t>(i / channels);
            }
            if (silence) samples[i] = 0.0f;
            continue;
        }
        peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
    }
    return peak;
}

// What the tail will be, asking the plug-in for an automatic one: its
// effGetTailSize answer when it gives a length (1 means it has none, 0 that
// it does not know), else until the output falls quiet.
TailPlan planTail(PluginInstance& plugin, const RenderSettings& settings, double rate,
                  RenderResult& result) {
    TailPlan plan;
    const auto cap = static_cast<int64_t>(std::llround(kTailCapSeconds * rate));
    switch (settings.tail) {
        case RenderSettings::Tail::None: break;
        case RenderSettings::Tail::Fixed:
            plan.frames = static_cast<int64_t>(std::llround(settings.tailSeconds * rate));
            result.tailReason = TailReason::Fixed;
            break;
        case RenderSettings::Tail::Automatic: {
            const intptr_t answer = plugin.dispatch(effGetTailSize);
            if (answer >= 1) {
                plan.frames = std::min<int64_t>(answer == 1 ? 0 : answer, cap);
                result.tailReason = answer > cap ? TailReason::Cap : TailReason::PlugIn;
            } else {
                plan.automatic = true;
                plan.quietFrames = static_cast<int64_t>(std::llround(kTailQuietSeconds * rate));
                plan.capFrames = cap;
            }
            break;
        }
    }
    return plan;
}

}  // namespace

const char* tailReasonWord(TailReason reason) {
    static const struct {
        TailReason reason;
        const char* word;
    } kWords[] = {
        {TailReason::None, "none"},   {TailReason::Fixed, "fixed"}, {TailReason::PlugIn, "plug-in"},
        {TailReason::Quiet, "quiet"}, {TailReason::Cap, "cap"},
    };
    for (const auto& entry : kWords) {
        if (entry.reason == reason) return entry.word;
    }
    return "none";
}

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
    if (settings.beforeProcessing) settings.beforeProcessing();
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
    float* inPointers[2] = {in[0].data(), in[inputs - 1].data()};
    float* outPointers[2] = {out[0].data(), out[outputs - 1].data()};
    std::vector<float> writeBlock;

    RenderResult result;
    OutputShaper shaper(outputs, 0, planTail(plugin, settings, rate, result));
    // Plug-ins set their delay when switched on, or only once they process:
    // it is read after the first block, before any output is passed on.
    const auto readLatency = [&] {
        result.latency = std::max<int32_t>(0, effect->initialDelay);
        // A delay beyond the tail's cap is taken for a wrong report and left alone.
        result.latencyCompensated = settings.compensateLatency && result.latency > 0 &&
                                    result.latency <= std::llround(kTailCapSeconds * rate);
        shaper.setLatency(result.latencyCompensated ? result.latency : 0);
    };
    readLatency();
    std::unique_ptr<Quantizer> quantizer;
    if (settings.quantizeBits != 0) {
        quantizer = std::make_unique<Quantizer>(settings.quantizeBits, settings.dither,
                                                settings.ditherSeed);
    }
    const OutputShaper::Sink sink = [&](const float* frames, int64_t count) {
        // The shaper's frames are its own; peak, silencing and rounding work on a copy.
        std::vector<float>& copy = writeBlock;
        copy.assign(frames, frames + count * outputs);
        result.peakOut =
            peakOf(copy.data(), static_cast<size_t>(count), outputs, result.outputFrames,
                   result.peakOut, result.nonFiniteOut, settings.silenceNonFinite);
        if (quantizer) quantizer->apply(copy.data(), count * outputs);
        writer.write(copy.data(), count);
        result.outputFrames += count;
    };

    const auto start = std::chrono::steady_clock::now();
    int64_t processed = 0;  // frames fed to the plug-in, the input's and the silence after it
    bool inputEnded = false;
    while (!shaper.done()) {
        for (const Automation& automation : settings.automations) {
            plugin.setParameter(automation.index,
                                automation.valueAt(static_cast<double>(processed) / rate));
        }
        int64_t n = inputEnded ? 0 : source.read(fileBlock.data(), block);
        if (n <= 0 && !inputEnded) {
            inputEnded = true;
            shaper.endInput(result.frames);
            if (shaper.done()) break;
        }
        if (inputEnded) {
            // Silence after the input, for the latency and the tail.
            n = block;
            std::fill(fileBlock.begin(), fileBlock.end(), 0.0f);
        } else {
            result.peakIn = peakOf(fileBlock.data(), static_cast<size_t>(n), fileChannels,
                                   result.frames, result.peakIn, result.nonFiniteIn, false);
            result.frames += n;
        }
        const size_t count = static_cast<size_t>(n);
        for (size_t i = 0; i < count; ++i) {
            const float* frame = &fileBlock[i * fileChannels];
            if (inputs == 1 && fileChannels == 2) {
                in[0][i] = 0.5f * (frame[0] + frame[1]);
            } else {
                for (int c = 0; c < inputs; ++c) in[c][i] = frame[std::min(c, fileChannels - 1)];
            }
        }
        if (!replacing) {
            for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
        }
        // With an automation step the block is processed in pieces that end
        // where a step falls, the parameters set before each piece.
        const int64_t step = settings.automations.empty() ? 0 : settings.automationStep;
        for (int64_t offset = 0; offset < n;) {
            int64_t piece = n - offset;
            if (step > 0) {
                const int64_t position = processed + offset;
                if (offset > 0) {
                    for (const Automation& automation : settings.automations) {
                        plugin.setParameter(
                            automation.index,
                            automation.valueAt(static_cast<double>(position) / rate));
                    }
                }
                piece = std::min(piece, step - position % step);
            }
            float* inAt[2] = {inPointers[0] + offset, inPointers[1] + offset};
            float* outAt[2] = {outPointers[0] + offset, outPointers[1] + offset};
            if (replacing) {
                effect->processReplacing(effect, inAt, outAt, static_cast<int32_t>(piece));
            } else {
                effect->process(effect, inAt, outAt, static_cast<int32_t>(piece));
            }
            offset += piece;
        }
        for (size_t i = 0; i < count; ++i) {
            for (int c = 0; c < outputs; ++c) outBlock[i * outputs + c] = out[c][i];
        }
        if (processed == 0) readLatency();
        shaper.push(outBlock.data(), n, sink);
        processed += n;
        if (!inputEnded && settings.progress) settings.progress(result.frames);
    }
    result.tailFrames = shaper.tailFrames();
    if (shaper.capped())
        result.tailReason = TailReason::Cap;
    else if (settings.tail == RenderSettings::Tail::Automatic &&
             result.tailReason == TailReason::None)
        result.tailReason = TailReason::Quiet;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    plugin.dispatch(effMainsChanged, 0, 0);
    for (const Automation& automation : settings.automations) {
        plugin.setParameter(automation.index,
                            automation.valueAt(static_cast<double>(result.frames) / rate));
    }
    return result;
}

}  // namespace orvane
