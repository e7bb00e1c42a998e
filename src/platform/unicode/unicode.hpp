#pragma once
// Unicode facilities: NFKC normalisation, UTF-8 checks and the White_Space set.

#include <string>
#include <string_view>

namespace mv::unicode {

// Normalization Form KC of valid UTF-8 text.
std::string nfkc(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Membership in the Unicode White_Space property.
bool is_white_space(char32_t cp);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace mv::unicode
