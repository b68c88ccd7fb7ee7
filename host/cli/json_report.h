// The reports of `orvane render --json` and `orvane info --json`: one JSON
// object each, in the shapes docs/render-report.schema.json and
// docs/info-report.schema.json describe.
#pragma once

#include <string>
#include <vector>

#include "host/io/audio_reader.h"
#include "host/io/audio_writer.h"
#include "host/io/json_writer.h"
#include "host/plugin/plugin.h"
#include "host/render/render_engine.h"

namespace orvane {

// One parameter as the plug-in shows it.
struct ParameterRow {
    int32_t index = 0;
    std::string name, label, display;
    float value = 0.0f;  // in [0, 1]
};

std::vector<ParameterRow> readParameters(PluginInstance& plugin);

// What `orvane info` shows.
std::string infoReportJson(PluginInstance& plugin, const PluginLibrary& library);

// What a render did, for the render report.
struct RenderFacts {
    std::string pluginPath;
    std::string preset;  // the --preset file, empty when none
    std::string input;   // the input as named, "built-in demo" or "standard input"
    std::string output;  // where the file was written, absolute
    const AudioSource* source = nullptr;
    const OutputFormat* format = nullptr;
    const RenderSettings* settings = nullptr;
    const RenderResult* result = nullptr;
    int outputChannels = 0;
    std::vector<ParameterRow> before;  // when processing began
    std::vector<ParameterRow> after;   // at the end
    std::vector<std::string> warnings;
};

std::string renderReportJson(const RenderFacts& facts);

}  // namespace orvane
