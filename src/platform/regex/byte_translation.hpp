#pragma once
// The form of a pattern already translated for PCRE2 that reads texts as bytes with the classes
// of ASCII, and gives the same answers as the pattern itself over text of ASCII alone. Internal
// to the regex unit.

#include <optional>
#include <string>
#include <string_view>

namespace mv::regex::detail {

// The pattern with every character beyond U+00FF that a class names left out of the class (no
// ASCII character is one of them); nothing when the pattern writes a character beyond ASCII
// itself, quotes with \Q, names a character by \N{...}, names one beyond U+00FF outside a class,
// or a class would hold nothing else (a negated one then holds every byte).
std::optional<std::string> byte_translation(std::string_view pattern);

}  // namespace mv::regex::detail
