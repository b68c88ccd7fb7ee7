// orvane render IN OUT [options] / orvane render --demo [OUT] [options]

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "host/cli/batch_render.h"
#include "host/cli/commands.h"
#include "host/cli/json_report.h"
#include "host/cli/parameters.h"
#include "host/cli/plugin_options.h"
#include "host/cli/progress.h"
#include "host/cli/render_options.h"
#include "host/cli/render_report.h"
#include "host/common/host_error.h"
#include "host/io/audio_reader.h"
#include "host/io/audio_writer.h"
#include "host/io/output_target.h"
#include "host/plugin/plugin.h"
#include "host/plugin/plugin_path.h"
#include "host/render/demo_signal.h"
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

// How many frames the output will have, where that is known before the
// render (-1 where a tail depends on what the plug-in does).
int64_t expectedFrames(const AudioSource& source, const RenderSettings& settings) {
    // A source that does not know its length (frames() below 0) gives -1 whatever the tail.
    if (source.frames() < 0) return -1;
    switch (settings.tail) {
        case RenderSettings::Tail::None: return source.frames();
        // With 96000 input frames at 48000 Hz and --tail 1.5, this gives 96000 + llround(72000.0)
        // = 168000; Automatic falls to the default, -1, since its length depends on the plug-in's
        // output.
        case RenderSettings::Tail::Fixed:
            return source.frames() + std::llround(settings.tailSeconds * source.sampleRate());
        default: return -1;
    }
}

// The parameter values a render applies: the demo's settings (where the
// plug-in has parameters of those names, and no preset or program is
// asked for), then --set and --automate.
void addParameterValues(PluginInstance& plugin, const RenderOptions& options,
                        RenderSettings& settings) {
    // The demo's settings apply only when neither a preset nor a program is asked for, so they
    // never overwrite what the user loaded.
    if (options.demo && !options.plugin.preset && options.plugin.program == kBankCurrentProgram) {
        for (const auto& [name, value] : demoSettings()) {
            // findParameter throws a HostError when the plug-in has no parameter of that name;
            // catching it skips that one demo setting, so the demo still renders through another
            // plug-in.
            try {
                settings.settings.push_back({findParameter(plugin, name, "--demo"), value});
            } catch (const HostError&) {
            }
        }
    }
    // The --set and --automate values are appended after any demo settings, so they follow them in
    // settings.settings.
    ParameterValues values = readParameterValues(plugin, options.plugin);
    settings.settings.insert(settings.settings.end(), values.settings.begin(),
                             values.settings.end());
    for (Automation& automation : values.automations) {
        settings.automations.push_back(std::move(automation));
    }
}

// Runs the render with a progress bar (unless quiet), which is cleared when
// the render ends, before anything is reported.
RenderResult renderWithProgress(PluginInstance& plugin, AudioSource& source, AudioWriter& writer,
                                RenderSettings& settings, bool quiet) {
    // Under --quiet the total is 0, which is not above 0, so the bar never draws; a source of
    // unknown length (frames() below 0) leaves it hidden in the same way.
    Progress progress(quiet ? 0 : source.frames());
    settings.progress = [&](int64_t framesDone) { progress.update(framesDone); };
    const RenderResult result = render(plugin, source, writer, settings);
    // The callback refers to the local `progress`, so it is cleared before `progress` is
    // destroyed; that destruction also clears the bar before renderFile prints anything.
    settings.progress = nullptr;
    return result;
}

// One render: `job.input` (unused for the demo) through a fresh plug-in
// instance into `job.output`.
int renderFile(const RenderOptions& options, const BatchJob& job) {
    // The format is read from the output name and --bits first, and settings take their
    // quantization bits from it.
    const OutputFormat format = outputFormatFor(job.output, options.bits);
    RenderSettings settings = renderSettingsFor(options, format);
    const PluginLibrary library(pluginPathFrom(options.plugin.pluginPath));
    PluginInstance plugin(library);
    // The plug-in's channels are checked before a preset or parameter is applied, so an unusable
    // plug-in fails early.
    requireRenderableChannels(plugin, library.path());
    // The preset comes before addParameterValues, so --set values are applied on top of it, as the
    // help promises.
    applyPresetOptions(plugin, options.plugin);
    addParameterValues(plugin, options, settings);

    // Everything that can be checked about the files is checked before the render.
    const std::unique_ptr<AudioSource> source =
        options.demo ? makeDemoSignal() : openAudioFile(job.input);
    // planOutput gets the source's identity so it can refuse an output that is the input itself
    // before the render starts.
    const OutputTarget target = planOutput(job.output, source->identity());
    // Keyframe times need the source's sample rate, which is known only once the source is open.
    for (Automation& automation : settings.automations) automation.toSeconds(source->sampleRate());
    // The writer is sized from the plug-in's output channel count, not the input's, and gets the
    // expected length (-1 when it is not known in advance).
    AudioWriter writer(target, format, plugin.record()->numOutputs, source->sampleRate(),
                       expectedFrames(*source, settings));
    std::vector<ParameterRow> before;
    // Only the JSON report needs the starting parameter values, read through a callback that the
    // render calls before processing begins.
    if (options.json) settings.beforeProcessing = [&] { before = readParameters(plugin); };
    const RenderResult result =
        renderWithProgress(plugin, *source, writer, settings, options.quiet);
    // commit runs only after render returns, so an exception from the render leaves this function
    // before the output is committed.
    writer.commit();

    // "-" means standard input only for a real input; the demo job's input is empty.
    const bool fromStandardInput = !options.demo && job.input == "-";
    const std::string from = options.demo        ? "built-in demo"
                             : fromStandardInput ? "standard input"
                                                 : job.input;
    RenderWarnings warnings;
    // Warnings are given after the commit, from what the render reported about the finished
    // output.
    warnAboutRender(warnings, *source, result, format, from, fromStandardInput);
    if (options.json) {
        RenderFacts facts;
        facts.pluginPath = library.path();
        facts.preset = options.plugin.preset.value_or("");
        facts.input = from;
        facts.output = absolutePath(job.output);
        facts.source = source.get();
        facts.format = &format;
        facts.settings = &settings;
        facts.result = &result;
        facts.outputChannels = plugin.record()->numOutputs;
        facts.before = std::move(before);
        // The after values are read now, after the render and its automation have run.
        facts.after = readParameters(plugin);
        facts.warnings = warnings.all();
        // With --json the object goes to stdout in place of the text report, even under --quiet;
        // the warnings still went to stderr as they came.
        std::fputs(renderReportJson(facts).c_str(), stdout);
    } else if (!options.quiet) {
        printRenderReport(plugin, *source, result, library.path(), from, job.output, format,
                          settings);
    }
    // Closed only after the report, which reads the plug-in's parameters and output count.
    plugin.close();
    return kExitOk;
}

// Every job: one render here, or a batch of them in processes of their own.
int renderAll(const RenderOptions& options) {
    // Without a batch, readJobs has pushed exactly one job.
    if (!options.batch) return renderFile(options, options.jobs.front());
    // runBatch calls the lambda once for each job, with the same options for every file.
    return runBatch(options.jobs, options.parallel, options.json, options.quiet,
                    [&](const BatchJob& job) { return renderFile(options, job); });
}

}  // namespace

int runRender(const Words& words) {
    // runCommand joins the option reader, the renderer and this command's help text.
    return runCommand(words, readRenderOptions, renderAll, kRenderHelp);
}

}  // namespace orvane
