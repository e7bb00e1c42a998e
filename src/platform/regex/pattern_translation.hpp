#pragma once
// Rewrites a pattern of our dialect into the texts the two engines compile. Internal to the regex
// unit.
//
// Our dialect: \w is a letter, mark, decimal digit or connector punctuation of any script, \b and
// \B look at that \w, \d is any decimal digit, \s is the Unicode White_Space set, POSIX classes
// such as [[:alpha:]] are ASCII, \v is the vertical tab, and a backslash before ASCII punctuation
// is that character. PCRE2 (even with UCP) and RE2 each read some of these differently, so the
// translation spells them out. Look-around and back-references are rejected.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regex/syntax.hpp"
#include "platform/result.hpp"

namespace mv::regex::detail {

struct TranslatedPattern {
  // For PCRE2, exact on every text.
  std::string exact;
  // For PCRE2 on texts that hold no character where PCRE2's own \w, \s and \b disagree with ours
  // (see word_chars.hpp); keeps PCRE2's faster built-in classes and word boundaries.
  std::string native;
  // For RE2. Exact but for \b and \B, which RE2 evaluates on ASCII word characters only (see
  // rewrite_boundaries).
  std::string re2;
  // Whether `native` differs from `exact` at all.
  bool native_differs = false;
  // Whether the pattern holds \b or \B, the one place where `re2` is not exact.
  bool word_boundaries = false;
  // Offsets into `exact` paired with the pattern offset they came from, ascending.
  std::vector<std::pair<std::size_t, std::size_t>> exact_origin;
  std::size_t pattern_size = 0;

  // The pattern offset that produced the byte at `offset` of `exact`.
  std::size_t original_offset(std::size_t offset) const;
};

Result<TranslatedPattern> translate_pattern(std::string_view pattern);
// The same from the pattern's tree (syntax::read).
Result<TranslatedPattern> translate_pattern(std::string_view pattern, const syntax::Node& tree);

// A pattern of our dialect rewritten so that RE2 needs no \b or \B where the pattern fixes the
// sides they look at: a boundary between two characters of the pattern whose sides are known
// becomes nothing or a class that matches nothing; one at the start consumes the character
// before the match, one at the end the character after it (or the end of the text), splitting
// the first or last class of the pattern into its word and other characters where its side is
// not known. Empty marker groups give the match's own ends.
struct BoundaryVariant {
  std::string pattern;
  // Marker groups: the first `start_markers` groups and the last `end_markers` groups; at most
  // one of each kind takes part in a match.
  std::size_t start_markers = 0;
  std::size_t end_markers = 0;
};

struct BoundaryRewrite {
  // For a search from the start of the text.
  BoundaryVariant first;
  // For a search from a later offset, which starts one character earlier; present when the
  // pattern consumes the character before its match.
  std::optional<BoundaryVariant> later;
  // Whether every \b and \B was written out, so that RE2 gives our answers.
  bool exact = false;
};

// Nothing when the pattern holds no \b or \B or none could be written out.
std::optional<BoundaryRewrite> rewrite_boundaries(std::string_view pattern);

}  // namespace mv::regex::detail
