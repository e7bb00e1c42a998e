#include <optional>
#include <string>
#include <string_view>

#include "platform/regex/compiled_template.hpp"
#include "platform/regex/regex.hpp"

namespace mv::regex {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads a template from left to right: `text` gets what is copied as it stands, `reference` each
// group reference as written between its '$' (and braces) and what follows it.
template <class Text, class Reference>
void read_template(std::string_view tmpl, Text&& text, Reference&& reference) {
  std::size_t i = 0;
  while (i < tmpl.size()) {
    std::size_t dollar = tmpl.find('$', i);
    if (dollar == std::string_view::npos || dollar + 1 >= tmpl.size()) {
      text(tmpl.substr(i));
      return;
    }
    if (dollar > i) text(tmpl.substr(i, dollar - i));
    char next = tmpl[dollar + 1];
    if (next == '$') {
      text(tmpl.substr(dollar, 1));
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
      text(tmpl.substr(dollar, 1));
      i = dollar + 1;
      continue;
    }
    reference(tmpl.substr(ref_start, ref_end - ref_start));
    i = resume;
  }
}

// Digits only name a group by number, anything else by name.
bool by_number(std::string_view ref) {
  bool digits = !ref.empty();
  for (char c : ref) digits = digits && c >= '0' && c <= '9';
  return digits;
}

// The group a number names among `groups` (group 0 included), if there is one.
std::optional<std::size_t> numbered(std::string_view digits, std::size_t groups) {
  std::size_t index = 0;
  for (char c : digits) {
    index = index * 10 + static_cast<std::size_t>(c - '0');
    if (index >= groups) return std::nullopt;
  }
  return index;
}

}  // namespace

void expand_template(const Match& match, std::string_view tmpl, std::string& out) {
  read_template(
      tmpl, [&](std::string_view text) { out.append(text); },
      [&](std::string_view ref) {
        std::optional<std::string_view> group;
        if (!by_number(ref)) group = match.group(ref);
        else if (const auto index = numbered(ref, match.size())) group = match.group(*index);
        if (group) out.append(*group);
      });
}

namespace detail {

CompiledTemplate::CompiledTemplate(const Regex& regex, std::string_view tmpl) {
  read_template(
      tmpl,
      [&](std::string_view text) {
        if (!parts_.empty() && parts_.back().group == kText && parts_.back().text.end() == text.begin()) {
          parts_.back().text = std::string_view(parts_.back().text.data(), parts_.back().text.size() + text.size());
        } else {
          parts_.push_back(Part{text, kText});
        }
      },
      [&](std::string_view ref) {
        const auto index = by_number(ref) ? numbered(ref, regex.group_count() + 1) : regex.group_index(ref);
        if (index) parts_.push_back(Part{{}, *index});
      });
}

void CompiledTemplate::expand(const Match& match, std::string& out) const {
  for (const Part& part : parts_) {
    if (part.group == kText) {
      out.append(part.text);
    } else if (const auto group = match.group(part.group)) {
      out.append(*group);
    }
  }
}

}  // namespace detail

}  // namespace mv::regex
