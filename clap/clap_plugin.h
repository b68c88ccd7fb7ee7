// One CLAP instance of the flanger: the plug-in record a host drives, and
// the descriptor that names it.
#pragma once

#include "clap/clap_abi.h"

namespace orvane_clap {

// The plug-in's ID; hosts store it in sessions: never change it.
constexpr char kPluginId[] = "org.orvane.flanger";

// Describes the one plug-in of the library; static, valid for the library's life.
extern const clap_plugin_descriptor kDescriptor;

// A new instance for `host`, or null when memory is short. The instance frees
// itself through its record's destroy. [any thread]
const clap_plugin* createInstance(const clap_host* host);

}  // namespace orvane_clap
