#pragma once
// The application's data folder.

#include <filesystem>
#include <optional>

namespace mv::rules {

// "morvellan" in the per-user roaming application-data folder, which on this platform is
// $XDG_CONFIG_HOME, else $HOME/.config (only absolute paths count). None when it is unknown.
std::optional<std::filesystem::path> data_dir();

}  // namespace mv::rules
