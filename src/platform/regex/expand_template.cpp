#include <optional>
#include <string>
#include <string_view>

#include "platform/regex/regex.hpp"

namespace mv::regex {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A group reference: digits only name a group by number, anything else by name.
std::optional<std::string_view> referenced_group(const Match& match, std::string_view ref) {
  bool digits = !ref.empty();
  for (char c : ref) digits = digits && c >= '0' && c <= '9';
  if (!digits) return match.group(ref);
  std::size_t index = 0;
  for (char c : ref) {
    index = index * 10 + static_cast<std::size_t>(c - '0');
    if (index >= match.size()) return std::nullopt;
  }
  return match.group(index);
}

}  // namespace

void expand_template(const Match& match, std::string_view tmpl, std::string& out) {
  std::size_t i = 0;
  while (i < tmpl.size()) {
    std::size_t dollar = tmpl.find('$', i);
    if (dollar == std::string_view::npos || dollar + 1 >= tmpl.size()) {
      out.append(tmpl.substr(i));
      return;
    }
    out.append(tmpl.substr(i, dollar - i));
    char next = tmpl[dollar + 1];
    if (next == '$') {
      out.push_back('$');
      i = dollar + 2;
      continue;
    }
    std::size_t ref_start = dollar + 1;
    std::size_t ref_end = ref_start;
    std::size_t resume = ref_start;
    if (next == '{') {
      std::size_t close = tmpl.find('}', dollar + 2);
      if (close != std::string_view::npos) {
        ref_start = dollar + 2;
        ref_end = close;
        resume = close + 1;
      }
    } else {
      while (ref_end < tmpl.size() && is_name_char(tmpl[ref_end])) ++ref_end;
      resume = ref_end;
    }
    if (resume == dollar + 1) {
      // Neither a name nor a braced reference follows: the '$' is text.
      out.push_back('$');
      i = dollar + 1;
      continue;
    }
    if (auto group = referenced_group(match, tmpl.substr(ref_start, ref_end - ref_start))) out.append(*group);
    i = resume;
  }
}

}  // namespace mv::regex
