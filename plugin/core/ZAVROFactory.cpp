// The product hooks the framework calls to describe and construct the plug-in. Compiled into each
// binary that links zavro_plugin (the module, tests, tools) rather than archived, because the
// framework's own archive refers to them.
#include "plugin/core/ZAVRO.h"

namespace zavro::framework {

Config PluginConfig() { return zavro::MakeConfig(); }

std::unique_ptr<Plugin> CreatePlugin(const InstanceInfo& info) { return std::make_unique<zavro::ZAVRO>(info); }

}  // namespace zavro::framework
