#pragma once
// The embedded page as the window shell's asset source.

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/window/context.hpp"

namespace mv::config {

std::unique_ptr<window::AssetSource> embedded_assets();

// The stored bytes of one asset, still compressed, without a copy; nothing when absent.
std::optional<std::span<const std::uint8_t>> compressed_asset(std::string_view key);
// Every stored path, in table order.
std::vector<std::string_view> embedded_paths();

}  // namespace mv::config
