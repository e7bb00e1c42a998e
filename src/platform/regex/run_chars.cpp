/*
 * Builds, on first use, a sorted table of characters that count as decimal digits or white space,
 * taken from PCRE2's class members, RE2's \p{Nd} matches and Unicode white space from 0x80 through
 * 0x3000. Repeated characters are merged by OR-ing their kind bits. Each entry's UTF-8 lead byte
 * and first two bytes are then recorded so scans can skip other text quickly. `is` answers with a
 * binary search.
 */
#include "platform/regex/run_chars.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/regex/word_chars.hpp"
#include "platform/unicode/unicode.hpp"

namespace mv::regex::detail {

RunCharTable::RunCharTable() {
  const std::string all = all_beyond_ascii();
  for (char32_t c : pcre2_class_members(all, "\\p{Nd}")) chars_.emplace_back(c, kRunDigits);
  for (char32_t c : pcre2_class_members(all, "[\\s\\x{180E}]")) chars_.emplace_back(c, kRunSpaces);
  const RE2 digit("(\\p{Nd})");
  re2::StringPiece rest(all);
  re2::StringPiece found;
  // FindAndConsume moves `rest` past each match, so every \p{Nd} character RE2 finds is added;
  // duplicates are merged below.
  while (RE2::FindAndConsume(&rest, digit, &found)) {
    char32_t c = 0;
    unicode::decode(std::string_view(found.data(), found.size()), 0, c);
    chars_.emplace_back(c, kRunDigits);
  }
  for (char32_t c = 0x80; c < 0x3001; ++c) {
    if (unicode::is_white_space(c)) chars_.emplace_back(c, kRunSpaces);
  }
  // One entry per character, its kinds merged.
  std::sort(chars_.begin(), chars_.end());
  std::vector<std::pair<char32_t, unsigned>> merged;
  for (const auto& [c, kinds] : chars_) {
    if (!merged.empty() && merged.back().first == c) merged.back().second |= kinds;
    else merged.emplace_back(c, kinds);
  }
  chars_ = std::move(merged);
  ByteSet leads;
  std::string bytes;
  for (const auto& entry : chars_) {
    bytes.clear();
    unicode::append_utf8(bytes, entry.first);
    const auto lead = static_cast<unsigned char>(bytes[0]);
    leads.add(lead);
    // bytes[1] is read, so each entry must encode to two or more bytes, as characters from 0x80 up
    // do; for example 0xD9 0xA0 gives key 0xD9A0.
    pairs_.set(lead << 8 | static_cast<unsigned char>(bytes[1]));
  }
  leads_ = ByteMatcher(leads);
}

const RunCharTable& RunCharTable::get() {
  static const RunCharTable table;
  return table;
}

bool RunCharTable::is(char32_t c, unsigned kinds) const {
  // Pairing c with kinds 0 finds the first entry for c; after merging there is at most one.
  const auto it = std::lower_bound(chars_.begin(), chars_.end(), std::pair<char32_t, unsigned>(c, 0));
  return it != chars_.end() && it->first == c && (it->second & kinds) != 0;
}

}  // namespace mv::regex::detail
