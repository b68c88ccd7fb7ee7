// Where the default plug-in, the Orvane.so built or installed with this tool,
// is found.
#pragma once

#include <string>

namespace orvane {

// The first existing file among: Orvane.so next to the executable, in the
// install layout's plug-in folder relative to it (bin/../lib/vst), one folder
// up (the build tree), and the path it was built at. When none exists,
// throws a runtime HostError listing where it looked.
std::string defaultPluginPath();

}  // namespace orvane
