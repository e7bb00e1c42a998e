#pragma once
// Removal of invisible zero-width characters.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace mv::engine {

// U+200B zero width space, U+200C non-joiner, U+200D joiner, U+FEFF no-break space (byte-order mark).
inline constexpr std::array<char32_t, 4> zero_width_chars = {U'\u200B', U'\u200C', U'\u200D', U'\uFEFF'};

// The text without any character of the table, the others in their order.
std::string strip_zero_width(std::string_view text, std::span<const char32_t> chars);

// The same into `out` (appended); answers whether the text holds any byte beyond ASCII.
bool strip_zero_width_into(std::string_view text, std::span<const char32_t> chars, std::string& out);

}  // namespace mv::engine
