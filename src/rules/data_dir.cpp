/*
 * Picks the application's data folder and appends app_folder to a base. The base is
 * XDG_CONFIG_HOME when it is set and absolute, otherwise HOME/.config. Empty or relative variables
 * are skipped, and with no usable base the result is nullopt.
 */
#include "rules/data_dir.hpp"

#include <cstdlib>

namespace mv::rules {
namespace {

constexpr const char* app_folder = "morvellan";

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> roaming_app_data() {
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return config;
  // For example, with XDG_CONFIG_HOME unset and HOME=/home/u, the base is /home/u/.config.
  if (auto home = absolute_env("HOME")) return *home / ".config";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> data_dir() {
  auto base = roaming_app_data();
  if (!base) return std::nullopt;
  return *base / app_folder;
}

}  // namespace mv::rules
