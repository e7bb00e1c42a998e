// The shell's app group: the application's identity.

#include <array>

#include "platform/window/plugin.hpp"
#include "platform/version.hpp"

namespace mv::window {
namespace {

// The window shell is part of this application and carries its version.
constexpr std::string_view kShellVersion = mv::kVersion;

void name(PluginCall& call) { call.reply->resolve(call.context.package.name); }
void version(PluginCall& call) { call.reply->resolve(call.context.package.version.text()); }
void identifier(PluginCall& call) { call.reply->resolve(call.context.config.identifier); }
// Not packaged by an installer on this platform.
void bundle_type(PluginCall& call) { call.reply->resolve(nullptr); }
void shell_version(PluginCall& call) { call.reply->resolve(std::string(kShellVersion)); }

constexpr std::array kCommands{
    PluginCommand{"bundle_type", bundle_type}, PluginCommand{"identifier", identifier},
    PluginCommand{"name", name},               PluginCommand{"version", version},
    PluginCommand{"shell_version", shell_version},
};

}  // namespace

const Plugin& app_plugin() {
  static const Plugin plugin{"app", kCommands, {}};
  return plugin;
}

}  // namespace mv::window
