// Which plug-in a command loads: the one --plugin names, else the default,
// the Orvane.so built or installed with this tool.
#pragma once

#include <string>

namespace orvane {

// The first existing file among: Orvane.so next to the executable, in the
// install layout's plug-in folder relative to it (bin/../lib/vst), one folder
// up (the build tree), and the path it was built at. When none exists,
// throws a runtime HostError listing where it looked.
std::string defaultPluginPath();

// `option` (the value of --plugin) when given, else defaultPluginPath().
std::string pluginPathFrom(const std::string& option);

}  // namespace orvane
