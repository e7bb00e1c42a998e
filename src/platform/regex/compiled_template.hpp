#pragma once
// A replacement template read once for one expression, to expand for each of its matches.
// Internal to the regex unit; expand_template (regex.hpp) gives the same text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/regex.hpp"

namespace mv::regex::detail {

class CompiledTemplate {
 public:
  // `tmpl` must outlive the compiled form, which refers to its text.
  CompiledTemplate(const Regex& regex, std::string_view tmpl);

  // Appends the expansion for `match`, a match of the expression the template was read for.
  void expand(const Match& match, std::string& out) const;

 private:
  static constexpr std::size_t kText = static_cast<std::size_t>(-1);
  struct Part {
    std::string_view text;  // when `group` is kText
    std::size_t group;      // the group to insert, when it took part in the match
  };
  std::vector<Part> parts_;
};

}  // namespace mv::regex::detail
