/*
 * Reads the words after `orvane render` into RenderOptions and turns them into one RenderSettings
 * per file. readRenderOptions scans the words, knowing which options take a value and which are
 * flags, and returns at once for --help. Otherwise readJobs settles between one job and a batch
 * before the other readers check each value's range and throw usage errors. Every job's output
 * format is checked as soon as --bits is known, so a bad output name stops the run before any
 * plug-in loads. renderSettingsFor is called once per render, so each file gets its own dither
 * seed unless --seed fixes one.
 */
#include "host/cli/render_options.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/cli/arguments.h"
#include "host/common/host_error.h"
#include "host/render/demo_signal.h"
#include "host/render/dither.h"

namespace orvane {

namespace {

// Bounds both --block and --automation-step, which are read with the same range.
constexpr long kMaxBlock = 65536;
constexpr long kMaxJobs = 64;

void readJobs(const Arguments& arguments, RenderOptions& options) {
    const auto& positionals = arguments.positionals;
    // The presence of -o or --output alone makes this a batch; --demo and -j are then judged
    // against that choice.
    options.batch = arguments.given("-o") || arguments.given("--output");
    if (options.batch) {
        if (options.demo) {
            throw usageError("--demo renders no input files; -o is for several inputs");
        }
        if (positionals.empty()) throw usageError("-o needs one or more input files");
        // When both spellings are given, -o wins over --output, and the last occurrence of that
        // spelling counts.
        const std::string target = arguments.last(arguments.given("-o") ? "-o" : "--output");
        options.jobs = planBatch(positionals, target);
        // The same precedence for the job count: the last -j, else the last --jobs, else "1", then
        // checked to lie in [1, kMaxJobs].
        const std::string jobsText = arguments.last("-j", arguments.last("--jobs", "1"));
        options.parallel = static_cast<int>(parseInteger(jobsText, 1, kMaxJobs, "-j"));
        return;
    }
    if (arguments.given("-j") || arguments.given("--jobs")) {
        throw usageError("-j renders several inputs at once; it goes with -o");
    }
    // Without -o, --demo takes zero or one positional (the output), and a normal render takes
    // exactly two.
    if (options.demo && positionals.size() > 1) {
        throw usageError("--demo takes at most one file, the output (got " +
                         std::to_string(positionals.size()) + ")");
    }
    if (!options.demo && positionals.size() != 2) {
        throw usageError(positionals.size() < 2 ? "needs an input and an output file (or --demo)"
                                                : "takes one input and one output file, got " +
                                                      std::to_string(positionals.size()) +
                                                      " files (several inputs go with -o FOLDER)");
    }
    if (options.demo) {
        // The demo's job has an empty input; renderFile never opens it.
        options.jobs.push_back({"", positionals.empty() ? kDefaultDemoOutput : positionals[0]});
    } else {
        options.jobs.push_back({positionals[0], positionals[1]});
    }
}

int readBits(const Arguments& arguments) {
    if (!arguments.given("--bits")) return 0;
    const std::string text = arguments.last("--bits");
    if (text != "16" && text != "24" && text != "32") {
        throw usageError("--bits: '" + text + "' is not 16, 24 or 32");
    }
    // stoi sees only the three texts accepted just above, so it cannot fail here.
    return std::stoi(text);
}

void readTail(const Arguments& arguments, RenderOptions& options) {
    if (!arguments.given("--tail")) return;
    const std::string text = arguments.last("--tail");
    if (text == "auto") {
        options.tail = RenderSettings::Tail::Automatic;
        return;
    }
    const double seconds = parseNumber(text, "--tail");
    // 0 is accepted and is a Fixed tail of no length; 3600.5 is refused.
    if (seconds < 0.0 || seconds > 3600.0) {
        throw usageError("--tail: " + text + " is not 'auto' or a time from 0 to 3600 seconds");
    }
    options.tail = RenderSettings::Tail::Fixed;
    options.tailSeconds = seconds;
}

// Any seed the report gave, 0 to 2^64 - 1.
uint64_t parseSeed(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    // strtoull skips leading spaces and accepts a sign, so "-1" would wrap to 2^64 - 1 without an
    // error; the digits-only check refuses that, and ERANGE refuses values above 2^64 - 1.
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
    // SF_FORMAT_SUBMASK keeps only the sample subtype, so only 16- and 24-bit PCM get rounding and
    // dither; every other subtype gives 0.
    switch (format.sndfileFormat & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        default: return 0;
    }
}

}  // namespace

RenderOptions readRenderOptions(const Words& words) {
    const Arguments arguments = scanArguments(
        words,
        {"--plugin", "--set", "--automate", "--block", "--bits", "--preset", "--program", "--tail",
         "--seed", "-o", "--output", "-j", "--jobs", "--automation-step"},
        {"--demo", "--quiet", "--no-dither", "--no-latency-compensation", "--json"});
    RenderOptions options;
    options.help = arguments.has("--help");
    // --help returns before any other check, so a help request with other bad options still only
    // shows the help.
    if (options.help) return options;
    options.demo = arguments.has("--demo");
    readJobs(arguments, options);

    if (arguments.given("--block")) {
        options.blockSize =
            static_cast<int32_t>(parseInteger(arguments.last("--block"), 1, kMaxBlock, "--block"));
    }
    options.bits = readBits(arguments);
    // Output names whose format is unknown are refused before anything is rendered.
    for (const BatchJob& job : options.jobs) outputFormatFor(job.output, options.bits);
    readTail(arguments, options);
    if (arguments.given("--automation-step")) {
        options.automationStep = static_cast<int32_t>(
            parseInteger(arguments.last("--automation-step"), 1, kMaxBlock, "--automation-step"));
    }
    options.compensateLatency = !arguments.has("--no-latency-compensation");
    if (arguments.given("--seed")) options.seed = parseSeed(arguments.last("--seed"));
    options.dither = !arguments.has("--no-dither");
    options.quiet = arguments.has("--quiet");
    options.json = arguments.has("--json");
    options.plugin = readPluginOptions(arguments);
    return options;
}

RenderSettings renderSettingsFor(const RenderOptions& options, const OutputFormat& format) {
    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tail = options.tail;
    settings.tailSeconds = options.tailSeconds;
    settings.automationStep = options.automationStep;
    settings.compensateLatency = options.compensateLatency;
    // freshSeed runs on every call, so with no --seed each file of a batch is dithered with a
    // different seed.
    settings.ditherSeed = options.seed ? *options.seed : freshSeed();
    settings.quantizeBits = integerBitsOf(format);
    settings.dither = options.dither;
    // Formats that cannot store floats get non-finite samples written as silence, which is what
    // warnAboutRender reports for them.
    settings.silenceNonFinite = !format.storesFloat;
    return settings;
}

}  // namespace orvane
