#pragma once
// Patterns of the form (?s)A.*B, where A and B are plain ASCII text: a match runs from the first
// A to the last B after it. Two literal scans find it, where a backtracking search reads the
// rest of the text to its end and back. Internal to the regex unit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mv::regex::detail {

class LiteralSpan {
 public:
  // Nothing unless the pattern is exactly "(?s)" A ".*" B with A and B made only of letters,
  // digits, spaces, '-' and '_'.
  static std::optional<LiteralSpan> of(std::string_view pattern);

  enum class Found { match, none_until_limit, none_anywhere, unsure };

  // The leftmost match that starts at or after `from` and, unless `start_limit` is npos, at or
  // before it. `unsure` when the text between A and B is not well-formed UTF-8, where a search
  // of the engines decides.
  Found search(std::string_view text, std::size_t from, std::size_t start_limit, std::size_t& start,
               std::size_t& end) const;

 private:
  std::string open_;
  std::string close_;
};

}  // namespace mv::regex::detail
