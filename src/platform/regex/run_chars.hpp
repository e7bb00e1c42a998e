#pragma once
// The characters beyond ASCII that a run of decimal digits or white space may hold. Internal to
// the regex unit.

#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/regex/byte_scan.hpp"

namespace mv::regex::detail {

// Kinds of characters beyond ASCII that a class may match, as bits.
enum RunChars : unsigned {
  kRunDigits = 1,  // decimal digits: \d, \p{Nd}
  kRunSpaces = 2,  // white space: \s
  kRunAny = 4,     // any other
};

// Every character beyond ASCII that is a decimal digit to PCRE2 or RE2, or white space to PCRE2
// or to Unicode, read from the engines' own tables on first use.
class RunCharTable {
 public:
  static const RunCharTable& get();

  // The bytes that start such a character.
  const ByteMatcher& leads() const { return leads_; }
  // False when no such character starts with these two bytes: a quick way past other scripts.
  bool may_start(unsigned char lead, unsigned char second) const { return pairs_.test(lead << 8 | second); }
  // Whether a character is of one of the kinds digits and spaces.
  bool is(char32_t c, unsigned kinds) const;

 private:
  RunCharTable();
  std::vector<std::pair<char32_t, unsigned>> chars_;  // sorted by character
  std::bitset<65536> pairs_;
  ByteMatcher leads_;
};

}  // namespace mv::regex::detail
