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

namespace {

// One render's state, from set-up to finish: the plug-in's buffers, the
// shaper that decides what reaches the file, and the result so far.
class RenderRun {
   public:
    RenderRun(PluginInstance& plugin, AudioSource& source, AudioWriter& writer,
              const RenderSettings& settings)
        : plugin_(plugin),
          effect_(plugin.record()),
          source_(source),
          writer_(writer),
          settings_(settings),
          fileChannels_(source.channels()),
          inputs_(effect_->numInputs),
          outputs_(effect_->numOutputs),
          block_(settings.blockSize),
          rate_(source.sampleRate()),
          shaper_(outputs_, 0, TailPlan{}) {}

    // Sets the sample rate and block size, applies the settings, switches
    // the plug-in on, and makes the buffers.
    void setUp();
    // Feeds, processes and passes on blocks until the shaper has all it needs.
    void run();
    // Switches the plug-in off, and leaves each automated parameter at its
    // value at the end of the source.
    RenderResult finish();

   private:
    void applyAutomations(int64_t frame);
    void readLatency();
    // Fills the plug-in's inputs with the next block: the source's frames,
    // or silence once it has ended. Answers the frames in it, 0 once the
    // shaper needs no more.
    int64_t feed();
    // Processes `frames` of the inputs, in pieces that end at automation steps.
    void process(int64_t frames);
    // Passes the processed block's frames to the shaper, which writes those
    // that belong in the file.
    void passOn(int64_t frames);

    PluginInstance& plugin_;
    AEffect* effect_;
    AudioSource& source_;
    AudioWriter& writer_;
    const RenderSettings& settings_;
    const int fileChannels_;
    const int inputs_;
    const int outputs_;
    const int32_t block_;
    const double rate_;

    bool replacing_ = false;
    std::vector<float> fileBlock_;
    std::vector<float> outBlock_;
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> out_;
    float* inPointers_[2] = {};
    float* outPointers_[2] = {};
    std::vector<float> writeBlock_;
    std::unique_ptr<Quantizer> quantizer_;
    OutputShaper shaper_;
    RenderResult result_;
    std::chrono::steady_clock::time_point start_;
    int64_t processed_ = 0;  // frames fed to the plug-in, the input's and the silence after it
    bool inputEnded_ = false;
};

void RenderRun::applyAutomations(int64_t frame) {
    for (const Automation& automation : settings_.automations) {
        plugin_.setParameter(automation.index,
                             automation.valueAt(static_cast<double>(frame) / rate_));
    }
}

void RenderRun::setUp() {
    setHostTiming(rate_, block_);
    plugin_.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate_));
    plugin_.dispatch(effSetBlockSize, 0, block_);
    for (const ParameterSetting& setting : settings_.settings) {
        plugin_.setParameter(setting.index, setting.value);
    }
    applyAutomations(0);
    if (settings_.beforeProcessing) settings_.beforeProcessing();
    plugin_.dispatch(effMainsChanged, 0, 1);

    // Hosts that find no processReplacing fall back to the accumulating
    // process, into outputs cleared before every block.
    replacing_ =
        effect_->processReplacing != nullptr && (effect_->flags & effFlagsCanReplacing) != 0;
    if (!replacing_ && effect_->process == nullptr) {
        throw runtimeError("the plug-in offers neither processReplacing nor process");
    }

    fileBlock_.resize(static_cast<size_t>(block_) * fileChannels_);
    outBlock_.resize(static_cast<size_t>(block_) * outputs_);
    in_.assign(inputs_, std::vector<float>(block_));
    out_.assign(outputs_, std::vector<float>(block_));
    inPointers_[0] = in_[0].data();
    inPointers_[1] = in_[inputs_ - 1].data();
    outPointers_[0] = out_[0].data();
    outPointers_[1] = out_[outputs_ - 1].data();

    shaper_ = OutputShaper(outputs_, 0, planTail(plugin_, settings_, rate_, result_));
    readLatency();
    if (settings_.quantizeBits != 0) {
        quantizer_ = std::make_unique<Quantizer>(settings_.quantizeBits, settings_.dither,
                                                 settings_.ditherSeed);
    }
    start_ = std::chrono::steady_clock::now();
}

// Plug-ins set their delay when switched on, or only once they process: it
// is read after the first block too, before any output is passed on.
void RenderRun::readLatency() {
    result_.latency = std::max<int32_t>(0, effect_->initialDelay);
    // A delay beyond the tail's cap is taken for a wrong report and left alone.
    result_.latencyCompensated = settings_.compensateLatency && result_.latency > 0 &&
                                 result_.latency <= std::llround(kTailCapSeconds * rate_);
    shaper_.setLatency(result_.latencyCompensated ? result_.latency : 0);
}

int64_t RenderRun::feed() {
    int64_t n = inputEnded_ ? 0 : source_.read(fileBlock_.data(), block_);
    if (n <= 0 && !inputEnded_) {
        inputEnded_ = true;
        shaper_.endInput(result_.frames);
        if (shaper_.done()) return 0;
    }
    if (inputEnded_) {
        // Silence after the input, for the latency and the tail.
        n = block_;
        std::fill(fileBlock_.begin(), fileBlock_.end(), 0.0f);
    } else {
        result_.peakIn = peakOf(fileBlock_.data(), static_cast<size_t>(n), fileChannels_,
                                result_.frames, result_.peakIn, result_.nonFiniteIn, false);
        result_.frames += n;
    }
    const size_t count = static_cast<size_t>(n);
    for (size_t i = 0; i < count; ++i) {
        const float* frame = &fileBlock_[i * fileChannels_];
        if (inputs_ == 1 && fileChannels_ == 2) {
            in_[0][i] = 0.5f * (frame[0] + frame[1]);
        } else {
            for (int c = 0; c < inputs_; ++c) in_[c][i] = frame[std::min(c, fileChannels_ - 1)];
        }
    }
    return n;
}

void RenderRun::process(int64_t n) {
    if (!replacing_) {
        for (auto& channel : out_) std::fill(channel.begin(), channel.end(), 0.0f);
    }
    // With an automation step the block is processed in pieces that end
    // where a step falls, the parameters set before each piece.
    const int64_t step = settings_.automations.empty() ? 0 : settings_.automationStep;
    for (int64_t offset = 0; offset < n;) {
        int64_t piece = n - offset;
        if (step > 0) {
            const int64_t position = processed_ + offset;
            if (offset > 0) applyAutomations(position);
            piece = std::min(piece, step - position % step);
        }
        float* inAt[2] = {inPointers_[0] + offset, inPointers_[1] + offset};
        float* outAt[2] = {outPointers_[0] + offset, outPointers_[1] + offset};
        if (replacing_) {
            effect_->processReplacing(effect_, inAt, outAt, static_cast<int32_t>(piece));
        } else {
            effect_->process(effect_, inAt, outAt, static_cast<int32_t>(piece));
        }
        offset += piece;
    }
}

void RenderRun::passOn(int64_t n) {
    const size_t count = static_cast<size_t>(n);
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < outputs_; ++c) outBlock_[i * outputs_ + c] = out_[c][i];
    }
    if (processed_ == 0) readLatency();
    shaper_.push(outBlock_.data(), n, [&](const float* frames, int64_t framesCount) {
        // The shaper's frames are its own; peak, silencing and rounding work on a copy.
        std::vector<float>& copy = writeBlock_;
        copy.assign(frames, frames + framesCount * outputs_);
        result_.peakOut =
            peakOf(copy.data(), static_cast<size_t>(framesCount), outputs_, result_.outputFrames,
                   result_.peakOut, result_.nonFiniteOut, settings_.silenceNonFinite);
        if (quantizer_) quantizer_->apply(copy.data(), framesCount * outputs_);
        writer_.write(copy.data(), framesCount);
        result_.outputFrames += framesCount;
    });
}

void RenderRun::run() {
    while (!shaper_.done()) {
        applyAutomations(processed_);
        const int64_t n = feed();
        if (n == 0) break;
        process(n);
        passOn(n);
        processed_ += n;
        if (!inputEnded_ && settings_.progress) settings_.progress(result_.frames);
    }
}

RenderResult RenderRun::finish() {
    result_.tailFrames = shaper_.tailFrames();
    if (shaper_.capped())
        result_.tailReason = TailReason::Cap;
    else if (settings_.tail == RenderSettings::Tail::Automatic &&
             result_.tailReason == TailReason::None)
        result_.tailReason = TailReason::Quiet;
    result_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    plugin_.dispatch(effMainsChanged, 0, 0);
    applyAutomations(result_.frames);
    return result_;
}

}  // namespace

RenderResult render(PluginInstance& plugin, AudioSource& source, AudioWriter& writer,
                    const RenderSettings& settings) {
    RenderRun run(plugin, source, writer, settings);
    run.setUp();
    run.run();
    return run.finish();
}

}  // namespace orvane
