// What `orvane render` tells about a render it finished: the warnings (on
// stderr as they come, kept for the JSON report) and the text report.
#pragma once

#include <string>
#include <vector>

#include "host/io/audio_reader.h"
#include "host/io/audio_writer.h"
#include "host/plugin/plugin.h"
#include "host/render/render_engine.h"

namespace orvane {

class RenderWarnings {
   public:
    // Prints "orvane render: warning: TEXT" on stderr (after what stdout holds)
    // and keeps it.
    void warn(const std::string& text);
    const std::vector<std::string>& all() const { return warnings_; }

   private:
    std::vector<std::string> warnings_;
};

// The warnings a finished render gives: an input shorter than its header
// says, and samples that are not finite in the input or the output.
// `from` names the input as the reports do.
void warnAboutRender(RenderWarnings& warnings, const AudioSource& source,
                     const RenderResult& result, const OutputFormat& format,
                     const std::string& from, bool fromStandardInput);

// The report on stdout: the parameters at the end, then the plug-in, input,
// duration, tail, latency, peaks, time and the file written.
void printRenderReport(PluginInstance& plugin, const AudioSource& source,
                       const RenderResult& result, const std::string& pluginPath,
                       const std::string& from, const std::string& output,
                       const OutputFormat& format, const RenderSettings& settings);

// `path` made absolute with its links resolved, or as it is when that fails.
std::string absolutePath(const std::string& path);

}  // namespace orvane
