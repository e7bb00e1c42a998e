#pragma once
// Unicode facilities: NFKC normalisation, UTF-8 checks and the White_Space set.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unicode/utf8.hpp"

namespace mv::unicode {

// Normalization Form KC (full compatibility decomposition, canonical ordering, canonical
// composition). Ill-formed UTF-8 sequences are kept byte for byte and the well-formed runs
// between them are normalised each on its own.
std::string nfkc(std::string_view text);
// The same, appended to `out`.
void nfkc_append(std::string_view text, std::string& out);
// The length of the longest prefix that the quick check proves already in NFKC, whatever text
// follows it: nfkc(text) is that prefix followed by nfkc of the rest.
std::size_t nfkc_stable_prefix(std::string_view text);

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequences.
bool is_valid_utf8(std::string_view bytes);

// The Unicode White_Space property as ascending, disjoint ranges of code points, both ends
// included.
inline constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpaceRanges = {{
    {0x09, 0x0D}, {0x20, 0x20}, {0x85, 0x85}, {0xA0, 0xA0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
}};

// Membership in the White_Space property (kWhiteSpaceRanges).
bool is_white_space(char32_t cp);

// The text without White_Space characters at either end; trimming stops at an ill-formed
// sequence.
std::string_view trim_white_space(std::string_view text);

}  // namespace mv::unicode
