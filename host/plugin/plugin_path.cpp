#include "host/plugin/plugin_path.h"

#include "host/plugin/plugin_locate.h"

namespace orvane {

std::string pluginPathFrom(const std::string& option) {
    return option.empty() ? defaultPluginPath() : option;
}

}  // namespace orvane
