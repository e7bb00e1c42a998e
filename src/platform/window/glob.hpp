#pragma once
// Scope patterns: '*' matches any run of characters (separators included), '?' one character,
// everything else itself.

#include <string_view>

namespace mv::window {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace mv::window
