// orvane render IN OUT [options] / orvane render --demo [OUT] [options]

#include <sndfile.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cli/arguments.h"
#include "host/cli/batch_render.h"
#include "host/cli/commands.h"
#include "host/cli/json_report.h"
#include "host/cli/parameters.h"
#include "host/common/host_error.h"
#include "host/common/text.h"
#include "host/io/audio_file.h"
#include "host/io/output_target.h"
#include "host/plugin/plugin.h"
#include "host/plugin/presets.h"
#include "host/render/demo_signal.h"
#include "host/render/dither.h"
#include "host/render/output_shaper.h"
#include "host/render/render_engine.h"

namespace orvane {

const char kRenderHelp[] =
    "Usage: orvane render IN OUT [options]\n"
    "       orvane render IN... -o FOLDER|PATTERN [-j N] [options]\n"
    "       orvane render --demo [OUT] [options]\n"
    "\n"
    "Runs an audio file through a VST 2 plug-in (Orvane unless --plugin says\n"
    "otherwise) and writes the result. IN is any file libsndfile reads (WAV, AIFF,\n"
    "FLAC, Ogg/Vorbis, ...), mono or stereo, a named pipe, or - for standard\n"
    "input; a mono file feeds both inputs. OUT gets the plug-in's output channels\n"
    "in the format its extension names: .wav .aif .aiff .flac .ogg .caf .au .w64\n"
    "(.wav beyond 4 GiB as RF64). OUT appears only once complete, keeps its\n"
    "permissions, and is refused before rendering when it is write-protected,\n"
    "the input itself, or not a regular file.\n"
    "\n"
    "Options:\n"
    "  --demo                render the built-in demo instead of IN: 6 s of a\n"
    "                        sawtooth chord and noise bursts, through Orvane at\n"
    "                        settings that show it off; OUT defaults to\n"
    "                        orvane-demo.wav\n"
    "  -o, --output FOLDER|PATTERN\n"
    "                        render every IN, each with a fresh instance of the\n"
    "                        plug-in, into FOLDER under its own name, or into the\n"
    "                        names PATTERN gives: {name} is IN's name without its\n"
    "                        extension, {ext} the extension (out/{name}-fl.flac).\n"
    "                        A file that fails does not stop the others.\n"
    "  -j, --jobs N          render N files at once (default 1)\n"
    "  --plugin PATH         the VST 2 plug-in (default: the Orvane.so built or\n"
    "                        installed with orvane)\n"
    "  --set NAME=VALUE      set a parameter before rendering; NAME is its index or\n"
    "                        its name (case-insensitive), VALUE from 0 to 1 or the\n"
    "                        text the plug-in shows (feedback=50%), if it reads texts.\n"
    "                        Repeatable.\n"
    "  --preset FILE         load a preset (.fxp, or .fxb with --program N) before\n"
    "                        the --set options; it must be the plug-in's own\n"
    "  --program N           the program of the bank (default: its current one),\n"
    "                        or without --preset the plug-in's own program N\n"
    "  --automate NAME=T:V,T:V,...\n"
    "                        ramp a parameter linearly through values V at times T\n"
    "                        (seconds), applied at block boundaries. Repeatable.\n"
    "  --automate FILE.json  the same from a file of keyframes per parameter:\n"
    "                        {\"feedback\": [{\"time\": 0, \"value\": 0.2},\n"
    "                        {\"time\": 2.5, \"value\": 0.9}], \"rate\": [{\"sample\":\n"
    "                        0, \"value\": 0.1}, ...]}, times in seconds or frames\n"
    "  --automation-step N   apply the ramps every N frames inside the blocks too\n"
    "                        (default: at block boundaries only)\n"
    "  --block N             frames per block, 1 to 65536 (default 512)\n"
    "  --bits 16|24|32       sample format: WAV, AIFF, CAF, AU and W64 default to\n"
    "                        32-bit float; FLAC takes 16 or 24 (default 24)\n"
    "  --no-dither           round 16- and 24-bit output to the nearest step without\n"
    "                        the TPDF dither it gets by default\n"
    "  --seed N              the dither's seed, for output that is the same on\n"
    "                        every run (default: a new one each time, reported)\n"
    "  --tail SECONDS|auto   go on after the input for that long, feeding the\n"
    "                        plug-in silence; auto: the tail length the plug-in\n"
    "                        gives, else until its output stays below -120 dBFS\n"
    "                        for a second (at most 60 s)\n"
    "  --no-latency-compensation\n"
    "                        keep the delay the plug-in reports at the start of\n"
    "                        the output (by default it is dropped, and the end\n"
    "                        rendered on silence after the input)\n"
    "  --quiet               no report and no progress bar; warnings and errors\n"
    "                        still go to stderr\n"
    "  --json                print the report as one JSON object (parameters before\n"
    "                        and after, input, output, peaks, tail, latency, timing)\n"
    "  -h, --help            show this help\n"
    "\n"
    "Example: orvane render guitar.wav flanged.wav --set feedback=0.6 \\\n"
    "           --automate rate=0:0.02,10:0.3\n"
    "\n"
    "Exit status: 0 done, 1 a file or the plug-in failed, 2 the command line is wrong.\n";

namespace {

constexpr long kMaxBlock = 65536;
constexpr int kDefaultBlock = 512;

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string channelsName(int channels) {
    return channels == 1   ? "mono"
           : channels == 2 ? "stereo"
                           : std::to_string(channels) + " channels";
}

std::string framesText(int64_t frames) {
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

std::string secondsText(int64_t frames, double sampleRate) {
    return format("%.3f s", static_cast<double>(frames) / sampleRate);
}

// Every warning, also for the JSON report.
std::vector<std::string> gWarnings;

void warn(const std::string& text) {
    gWarnings.push_back(text);
    std::fflush(stdout);
    std::fprintf(stderr, "orvane render: warning: %s\n", text.c_str());
}

void warnNonFinite(const NonFinite& nonFinite, const std::string& where, double sampleRate,
                   const std::string& fate) {
    if (nonFinite.count == 0) return;
    warn(where + " held " + std::to_string(nonFinite.count) +
         (nonFinite.count == 1 ? " sample that is" : " samples that are") +
         " not a number (NaN) or infinite, the first at " +
         secondsText(nonFinite.firstFrame, sampleRate) + " (frame " +
         std::to_string(nonFinite.firstFrame) + ")" + fate);
}

void readTailOptions(const Arguments& arguments, RenderSettings& settings) {
    if (!arguments.given("--tail")) return;
    const std::string text = arguments.last("--tail");
    if (text == "auto") {
        settings.tail = RenderSettings::Tail::Automatic;
        return;
    }
    const double seconds = parseNumber(text, "--tail");
    if (seconds < 0.0 || seconds > 3600.0) {
        throw usageError("--tail: " + text + " is not 'auto' or a time from 0 to 3600 seconds");
    }
    settings.tail = RenderSettings::Tail::Fixed;
    settings.tailSeconds = seconds;
}

// Any seed the report gave, 0 to 2^64 - 1.
uint64_t parseSeed(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(text.c_str(), &end, 10);
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || end != text.c_str() + text.size() || errno == ERANGE) {
        throw usageError("--seed: '" + text +
                         "' is not a whole number from 0 to 18446744073709551615");
    }
    return static_cast<uint64_t>(seed);
}

// The bits of an integer format, which orvane rounds (and dithers) to
// itself; 0 for float and Vorbis files.
int integerBitsOf(const OutputFormat& format) {
    switch (format.sndfileFormat & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        default: return 0;
    }
}

// How many frames the output will have, where that is known before the
// render (-1 where a tail depends on what the plug-in does).
int64_t expectedFrames(const AudioSource& source, const RenderSettings& settings,
                       PluginInstance& plugin) {
    (void)plugin;
    if (source.frames() < 0) return -1;
    switch (settings.tail) {
        case RenderSettings::Tail::None: return source.frames();
        case RenderSettings::Tail::Fixed:
            return source.frames() + std::llround(settings.tailSeconds * source.sampleRate());
        default: return -1;
    }
}

std::string tailText(const RenderResult& result, double rate) {
    const std::string length =
        secondsText(result.tailFrames, rate) + " (" + framesText(result.tailFrames) + ")";
    if (result.tailReason == "fixed") return length + ", as asked";
    if (result.tailReason == "plug-in") return length + ", the length the plug-in gives";
    if (result.tailReason == "quiet") {
        return length + ", until the output stayed below -120 dBFS for 1 s";
    }
    return length + ", cut at the cap of " + format("%.0f", kTailCapSeconds) + " s";
}

void printReport(PluginInstance& plugin, const AudioSource& source, const RenderResult& result,
                 const std::string& pluginPath, const std::string& from, const std::string& out,
                 const OutputFormat& format, const RenderSettings& settings) {
    std::printf("Parameters at the end of the render:\n");
    printParameterTable(plugin);
    std::printf("\n");
    std::printf("Plug-in    %s\n", pluginPath.c_str());
    const double duration = static_cast<double>(result.frames) / source.sampleRate();
    std::printf("Input      %s: %s, %d Hz\n", from.c_str(), channelsName(source.channels()).c_str(),
                static_cast<int>(source.sampleRate()));
    std::printf("Duration   %s (%s)\n", secondsText(result.frames, source.sampleRate()).c_str(),
                framesText(result.frames).c_str());
    if (result.tailReason != "none") {
        std::printf("Tail       %s\n", tailText(result, source.sampleRate()).c_str());
    }
    if (result.latency > 0) {
        std::printf(
            "Latency    %s, %s\n", framesText(result.latency).c_str(),
            result.latencyCompensated ? "compensated (dropped from the start)" : "not compensated");
    }
    std::printf("Peak       in %s, out %s\n", decibels(result.peakIn).c_str(),
                decibels(result.peakOut).c_str());
    if (result.seconds > 0.0) {
        std::printf("Time       %.3f s, %.1fx real time\n", result.seconds,
                    duration / result.seconds);
    } else {
        std::printf("Time       %.3f s\n", result.seconds);
    }
    std::printf("Wrote      %s (%s, %s%s)\n", absolutePath(out).c_str(),
                channelsName(plugin.record()->numOutputs).c_str(), format.description.c_str(),
                settings.quantizeBits == 0 || !settings.dither
                    ? ""
                    : (", TPDF dither, seed " + std::to_string(settings.ditherSeed)).c_str());
}

}  // namespace

int bitsOption(const Arguments& arguments) {
    if (!arguments.given("--bits")) return 0;
    const std::string text = arguments.last("--bits");
    if (text != "16" && text != "24" && text != "32") {
        throw usageError("--bits: '" + text + "' is not 16, 24 or 32");
    }
    return std::stoi(text);
}

// One render: `in` (unused for the demo) through a fresh plug-in instance into `out`.
int renderFile(const Arguments& arguments, const std::string& in, const std::string& out,
               bool demo) {
    const bool quiet = arguments.has("--quiet");
    RenderSettings settings;
    settings.blockSize =
        arguments.given("--block")
            ? static_cast<int32_t>(parseInteger(arguments.last("--block"), 1, kMaxBlock, "--block"))
            : kDefaultBlock;
    const OutputFormat format = outputFormatFor(out, bitsOption(arguments));
    readTailOptions(arguments, settings);
    if (arguments.given("--automation-step")) {
        settings.automationStep = static_cast<int32_t>(
            parseInteger(arguments.last("--automation-step"), 1, kMaxBlock, "--automation-step"));
    }
    settings.compensateLatency = !arguments.has("--no-latency-compensation");
    settings.ditherSeed =
        arguments.given("--seed") ? parseSeed(arguments.last("--seed")) : freshSeed();
    settings.quantizeBits = integerBitsOf(format);
    settings.dither = !arguments.has("--no-dither");

    const PluginLibrary library(pluginPathFrom(arguments.last("--plugin")));
    PluginInstance plugin(library);
    requireRenderableChannels(plugin, library.path());

    applyPresetOptions(plugin, arguments);
    if (demo && !arguments.given("--preset") && !arguments.given("--program")) {
        // The demo's settings, where the plug-in has parameters of those names.
        for (const auto& [name, value] : demoSettings()) {
            try {
                settings.settings.push_back({findParameter(plugin, name, "--demo"), value});
            } catch (const HostError&) {
            }
        }
    }
    for (const auto& [option, value] : arguments.values) {
        if (option == "--set") settings.settings.push_back(parseSetting(plugin, value));
        if (option != "--automate") continue;
        if (value.find('=') == std::string::npos) {
            for (Automation& automation : readAutomationFile(plugin, value)) {
                settings.automations.push_back(std::move(automation));
            }
        } else {
            settings.automations.push_back(parseAutomation(plugin, value));
        }
    }

    // Everything that can be checked about the files is checked before the render.
    const std::unique_ptr<AudioSource> source = demo ? makeDemoSignal() : openAudioFile(in);
    const OutputTarget target = planOutput(out, source->identity());
    for (Automation& automation : settings.automations) automation.toSeconds(source->sampleRate());
    AudioWriter writer(target, format, plugin.record()->numOutputs, source->sampleRate(),
                       expectedFrames(*source, settings, plugin));
    settings.showProgress = !quiet;
    settings.silenceNonFinite = !format.storesFloat;
    std::vector<ParameterRow> before;
    const bool json = arguments.has("--json");
    if (json) settings.beforeProcessing = [&] { before = readParameters(plugin); };
    const RenderResult result = render(plugin, *source, writer, settings);
    writer.commit();

    const double rate = source->sampleRate();
    const std::string from = demo ? "built-in demo" : in == "-" ? "standard input" : in;
    if (source->announcedFrames() > result.frames) {
        warn((in == "-" ? from : "'" + from + "'") + " is shorter than its header says: it holds " +
             framesText(result.frames) + " (" + secondsText(result.frames, rate) + ") of the " +
             framesText(source->announcedFrames()) + " (" +
             secondsText(source->announcedFrames(), rate) + ") announced; rendered what is there");
    }
    warnNonFinite(result.nonFiniteIn, "the input", rate, "; the peak leaves them out");
    warnNonFinite(result.nonFiniteOut, "the plug-in's output", rate,
                  format.storesFloat ? "; written as they are, the peak leaves them out"
                                     : "; written as silence");
    if (json) {
        RenderFacts facts;
        facts.pluginPath = library.path();
        facts.preset = arguments.last("--preset");
        facts.input = from;
        facts.output = absolutePath(out);
        facts.source = source.get();
        facts.format = &format;
        facts.settings = &settings;
        facts.result = &result;
        facts.outputChannels = plugin.record()->numOutputs;
        facts.before = std::move(before);
        facts.after = readParameters(plugin);
        facts.warnings = gWarnings;
        std::fputs(renderReportJson(facts).c_str(), stdout);
    } else if (!quiet) {
        printReport(plugin, *source, result, library.path(), from, out, format, settings);
    }
    plugin.close();
    return kExitOk;
}

int runRender(const Words& words) {
    const Arguments arguments = scanArguments(
        words,
        {"--plugin", "--set", "--automate", "--block", "--bits", "--preset", "--program", "--tail",
         "--seed", "-o", "--output", "-j", "--jobs", "--automation-step"},
        {"--demo", "--quiet", "--no-dither", "--no-latency-compensation", "--json"});
    if (arguments.has("--help")) {
        std::fputs(kRenderHelp, stdout);
        return kExitOk;
    }
    const bool demo = arguments.has("--demo");
    const auto& positionals = arguments.positionals;
    const bool batch = arguments.given("-o") || arguments.given("--output");
    if (batch) {
        if (demo) throw usageError("--demo renders no input files; -o is for several inputs");
        if (positionals.empty()) throw usageError("-o needs one or more input files");
        const std::string target = arguments.last(arguments.given("-o") ? "-o" : "--output");
        const std::vector<BatchJob> jobs = planBatch(positionals, target);
        // Output names whose format is unknown are refused before anything is rendered.
        for (const BatchJob& job : jobs) outputFormatFor(job.output, bitsOption(arguments));
        const std::string jobsText = arguments.last("-j", arguments.last("--jobs", "1"));
        const int parallel = static_cast<int>(parseInteger(jobsText, 1, 64, "-j"));
        return runBatch(jobs, parallel, arguments.has("--json"), arguments.has("--quiet"),
                        [&](const BatchJob& job) {
                            return renderFile(arguments, job.input, job.output, false);
                        });
    }
    if (arguments.given("-j") || arguments.given("--jobs")) {
        throw usageError("-j renders several inputs at once; it goes with -o");
    }
    if (demo && positionals.size() > 1) {
        throw usageError("--demo takes at most one file, the output (got " +
                         std::to_string(positionals.size()) + ")");
    }
    if (!demo && positionals.size() != 2) {
        throw usageError(positionals.size() < 2 ? "needs an input and an output file (or --demo)"
                                                : "takes one input and one output file, got " +
                                                      std::to_string(positionals.size()) +
                                                      " files (several inputs go with -o FOLDER)");
    }
    const std::string in = demo ? "" : positionals[0];
    const std::string out =
        demo ? (positionals.empty() ? kDefaultDemoOutput : positionals[0]) : positionals[1];
    return renderFile(arguments, in, out, demo);
}

}  // namespace orvane
