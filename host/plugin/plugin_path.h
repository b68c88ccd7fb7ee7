// Which plug-in a command loads: the one --plugin names, else the default.
#pragma once

#include <string>

namespace orvane {

// `option` (the value of --plugin) when given, else defaultPluginPath().
std::string pluginPathFrom(const std::string& option);

}  // namespace orvane
