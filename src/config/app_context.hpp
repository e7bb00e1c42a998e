#pragma once
// The compiled-in application context: identity, the one window, development and packaging
// settings, the window icon, the permissions and the embedded page.

#include "platform/window/context.hpp"
#include "platform/version.hpp"

namespace mv::config {

inline constexpr std::string_view kProductName = "morvellan-client";
inline constexpr std::string_view kVersion = mv::kVersion;
inline constexpr std::string_view kIdentifier = "com.morvellan.client";

// Builds the record from constants; two calls give equal records. A failed parse of one of its
// fixed values throws std::logic_error.
window::AppContext build_app_context();

}  // namespace mv::config
