#pragma once
// Reading plug-in command arguments, with the same error texts the dispatcher gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/window/plugin.hpp"

namespace mv::window {

Result<std::string> required_string(const PluginCall& call, std::string_view key);
Result<std::optional<std::string>> optional_string(const PluginCall& call, std::string_view key);
Result<std::optional<bool>> optional_bool(const PluginCall& call, std::string_view key);
Result<std::uint64_t> required_u64(const PluginCall& call, std::string_view key);
// A required argument of any JSON kind.
Result<json::Value> required_value(const PluginCall& call, std::string_view key);

// "invalid args `{key}` for command `{command}`: {error}"
std::string invalid_args(const PluginCall& call, std::string_view key, std::string_view error);

}  // namespace mv::window
