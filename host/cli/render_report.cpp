/*
 * Builds what `orvane render` says after a render: the text report on stdout and the warnings on
 * stderr. Small helpers format channel counts, frame counts, seconds and the tail's cause.
 * printRenderReport reads the plug-in's parameters and output channels, the source and the
 * RenderResult. warnAboutRender compares the source's header length with what was rendered and
 * reports non-finite samples. RenderWarnings::warn flushes stdout before each warning, so a
 * warning lands after any report text already printed.
 */
#include "host/cli/render_report.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/cli/parameters.h"
#include "host/common/text.h"
#include "host/render/output_shaper.h"

namespace orvane {

namespace {

std::string channelsName(int channels) {
    return channels == 1   ? "mono"
           : channels == 2 ? "stereo"
                           : std::to_string(channels) + " channels";
}

// "1 frame" but "0 frames" and "2 frames".
std::string framesText(int64_t frames) {
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

std::string secondsText(int64_t frames, double sampleRate) {
    return format("%.3f s", static_cast<double>(frames) / sampleRate);
}

void warnNonFinite(RenderWarnings& warnings, const NonFinite& nonFinite, const std::string& where,
                   double sampleRate, const std::string& fate) {
    // Nothing is said when there were no non-finite samples.
    if (nonFinite.count == 0) return;
    warnings.warn(where + " held " + std::to_string(nonFinite.count) +
                  (nonFinite.count == 1 ? " sample that is" : " samples that are") +
                  " not a number (NaN) or infinite, the first at " +
                  secondsText(nonFinite.firstFrame, sampleRate) + " (frame " +
                  std::to_string(nonFinite.firstFrame) + ")" + fate);
}

std::string tailText(const RenderResult& result, double rate) {
    const std::string length =
        secondsText(result.tailFrames, rate) + " (" + framesText(result.tailFrames) + ")";
    switch (result.tailReason) {
        case TailReason::Fixed: return length + ", as asked";
        case TailReason::PlugIn: return length + ", the length the plug-in gives";
        case TailReason::Quiet: return length + ", until the output stayed below -120 dBFS for 1 s";
        // printRenderReport calls this only when tailReason is not None, so the remaining case
        // here is the tail cut at kTailCapSeconds.
        default: return length + ", cut at the cap of " + format("%.0f", kTailCapSeconds) + " s";
    }
}

}  // namespace

void printRenderReport(PluginInstance& plugin, const AudioSource& source,
                       const RenderResult& result, const std::string& pluginPath,
                       const std::string& from, const std::string& out, const OutputFormat& format,
                       const RenderSettings& settings) {
    std::printf("Parameters at the end of the render:\n");
    printParameterTable(plugin);
    std::printf("\n");
    std::printf("Plug-in    %s\n", pluginPath.c_str());
    // Duration counts the frames written, tail included; it feeds the real-time factor below.
    const double duration = static_cast<double>(result.frames) / source.sampleRate();
    std::printf("Input      %s: %s, %d Hz\n", from.c_str(), channelsName(source.channels()).c_str(),
                static_cast<int>(source.sampleRate()));
    std::printf("Duration   %s (%s)\n", secondsText(result.frames, source.sampleRate()).c_str(),
                framesText(result.frames).c_str());
    if (result.tailReason != TailReason::None) {
        std::printf("Tail       %s\n", tailText(result, source.sampleRate()).c_str());
    }
    if (result.latency > 0) {
        std::printf(
            "Latency    %s, %s\n", framesText(result.latency).c_str(),
            result.latencyCompensated ? "compensated (dropped from the start)" : "not compensated");
    }
    std::printf("Peak       in %s, out %s\n", decibels(result.peakIn).c_str(),
                decibels(result.peakOut).c_str());
    // A render timed at 0 s would divide by zero; otherwise, 12 s of output rendered in 0.4 s
    // prints "30.0x real time".
    if (result.seconds > 0.0) {
        std::printf("Time       %.3f s, %.1fx real time\n", result.seconds,
                    duration / result.seconds);
    } else {
        std::printf("Time       %.3f s\n", result.seconds);
    }
    // The dither note and seed appear only when the output is quantized (16 or 24 bits) and dither
    // is on.
    std::printf("Wrote      %s (%s, %s%s)\n", absolutePath(out).c_str(),
                channelsName(plugin.record()->numOutputs).c_str(), format.description.c_str(),
                settings.quantizeBits == 0 || !settings.dither
                    ? ""
                    : (", TPDF dither, seed " + std::to_string(settings.ditherSeed)).c_str());
}

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath fails when the path cannot be resolved, for instance when it does not exist; the
    // path is then shown as given.
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

void RenderWarnings::warn(const std::string& text) {
    warnings_.push_back(text);
    // Flushing stdout first keeps the report and the warnings in order when both reach one
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "orvane render: warning: %s\n", text.c_str());
}

void warnAboutRender(RenderWarnings& warnings, const AudioSource& source,
                     const RenderResult& result, const OutputFormat& format,
                     const std::string& from, bool fromStandardInput) {
    const double rate = source.sampleRate();
    // A header announcing 96000 frames over 60000 frames actually read gives this warning; the
    // render keeps the 60000.
    if (source.announcedFrames() > result.frames) {
        warnings.warn((fromStandardInput ? from : "'" + from + "'") +
                      " is shorter than its header says: it holds " + framesText(result.frames) +
                      " (" + secondsText(result.frames, rate) + ") of the " +
                      framesText(source.announcedFrames()) + " (" +
                      secondsText(source.announcedFrames(), rate) +
                      ") announced; rendered what is there");
    }
    warnNonFinite(warnings, result.nonFiniteIn, "the input", rate, "; the peak leaves them out");
    // The fate of the non-finite output samples depends on the format: float formats store them as
    // they are, and integer formats get silence.
    warnNonFinite(warnings, result.nonFiniteOut, "the plug-in's output", rate,
                  format.storesFloat ? "; written as they are, the peak leaves them out"
                                     : "; written as silence");
}

}  // namespace orvane
