#pragma once
// Unicode facilities: NFKC normalisation, UTF-8 checks and the White_Space set.

#include <cstddef>
#include <string>
#include <string_view>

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

// Membership in the Unicode White_Space property: U+0009 to U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t cp);

// The text without White_Space characters at either end; trimming stops at an ill-formed
// sequence.
std::string_view trim_white_space(std::string_view text);

}  // namespace mv::unicode
