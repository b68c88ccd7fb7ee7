// What `orvane render` is asked, read from the command line and checked
// once, before anything is loaded or rendered (once for a whole batch too).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/cli/batch_render.h"
#include "host/cli/commands.h"
#include "host/cli/plugin_options.h"
#include "host/io/audio_writer.h"
#include "host/render/render_engine.h"

namespace orvane {

struct RenderOptions {
    bool help = false;  // --help: show the help and do nothing else
    bool demo = false;  // render the built-in demo signal instead of an input file
    // What to render: one job (its input empty for the demo), or with -o one
    // job per input, each in a process of its own.
    std::vector<BatchJob> jobs;
    bool batch = false;
    int parallel = 1;  // -j N: batch jobs at once, in [1, 64]

    PluginOptions plugin;
    int32_t blockSize = 512;  // --block, in frames, [1, 65536]
    int bits = 0;             // --bits 16, 24 or 32; 0: the output format's default
    RenderSettings::Tail tail = RenderSettings::Tail::None;
    double tailSeconds = 0.0;    // Tail::Fixed, in [0, 3600]
    int32_t automationStep = 0;  // --automation-step, in frames; 0: block boundaries only
    bool compensateLatency = true;
    bool dither = true;
    std::optional<uint64_t> seed;  // --seed; none: a fresh seed for every file
    bool quiet = false;
    bool json = false;
};

// Reads and checks the words after `render`. Throws a usage HostError for
// anything wrong with them: an unknown option, a value out of range, inputs
// and outputs that do not fit together, an output whose format is unknown
// in a batch.
RenderOptions readRenderOptions(const Words& words);

// The settings of one render into a file of `format`.
RenderSettings renderSettingsFor(const RenderOptions& options, const OutputFormat& format);

}  // namespace orvane
