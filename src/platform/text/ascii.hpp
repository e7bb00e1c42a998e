/*
 * The string forms copy their input and map each byte through the char forms, so every byte at or
 * above 0x80, as in UTF-8 sequences, passes unchanged. The comparison fails at once on unequal
 * lengths.
 */
#pragma once
// ASCII letter case: mapping and comparison that leave every other byte as it is.

#include <string>
#include <string_view>

namespace mv::text {

// Example: 'G' (0x47) becomes 0x47 - 0x41 + 0x61 = 0x67, which is 'g'.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace mv::text
