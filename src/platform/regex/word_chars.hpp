#pragma once
// Where PCRE2's built-in \w, \s and \b can be trusted. Internal to the regex unit.
//
// With UCP, PCRE2 10.42 takes \w to be a letter, any number or '_', and \s to hold U+180E as
// well; ours is a letter, mark, decimal digit or connector punctuation, and \s is White_Space. The
// two agree on every character except marks, letter and other numbers, connector punctuation
// other than '_', and U+180E.

#include <string>
#include <string_view>
#include <vector>

namespace mv::regex::detail {

// Whether the text holds a character on which PCRE2's built-in classes disagree with ours.
// Invalid UTF-8 bytes are skipped.
bool has_divergent_chars(std::string_view text);

// The class, in PCRE2 syntax, of the characters that has_divergent_chars looks for.
extern const char* const kDivergentClass;

// What one pass over a text tells: whether it holds a divergent character, whether it holds a
// character beyond ASCII that (?i) matches with an ASCII letter (such as U+212A KELVIN SIGN), and
// whether it is well-formed UTF-8 (PCRE2 reads some ill-formed sequences together with the ASCII
// byte after them as one character).
struct TextScan {
  bool divergent = false;
  bool folds_to_ascii = false;
  bool well_formed = true;
  bool ascii = true;  // no byte from 0x80 on
};
TextScan scan_text(std::string_view text);

// Every character beyond ASCII in ascending order, as UTF-8: the subject from which the sets of
// characters an engine's class matches are read.
std::string all_beyond_ascii();

// The characters of `all` that a PCRE2 class matches (with UTF and UCP), read from PCRE2's own
// property and case tables so that they agree with the engine whatever Unicode version it was
// built with.
std::vector<char32_t> pcre2_class_members(const std::string& all, const char* pcre2_class);

}  // namespace mv::regex::detail
