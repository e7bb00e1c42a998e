// Replacement templates against a plain re-statement of their rules, over the matches of a few
// patterns with numbered and named groups in arbitrary text.
//
// Input: one byte picks the pattern, the template runs up to the first NUL, the text follows.
// Properties: expand_template gives the reference expansion for every match; replace_all gives
// the text rebuilt from the matches with the reference expansion, and counts them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/regex/regex.hpp"

namespace {

using mv::regex::Match;
using mv::regex::Regex;

const std::vector<Regex>& patterns() {
  static const auto* list = [] {
    auto* out = new std::vector<Regex>();
    for (const char* p : {R"((a+)(b)?(?P<name>c*))", R"((?P<k>[a-z]+)(?P<sep>[:=])(?P<v>[^ ]*))",
                          R"((x)(y)(z)(x)(y)(z)(x)(y)(z)(x)(y)(z))", R"((?P<_1>\d)(?P<a1>\d)?|(?P<Z>z))", R"(.)",
                          R"((^|[^A-Za-z0-9])(\d{2,})([^A-Za-z0-9]|$))", R"(\b)"}) {
      out->push_back(std::move(Regex::compile(p)).value());
    }
    return out;
  }();
  return *list;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<std::string_view> group(const Regex& regex, const Match& m, std::string_view ref) {
  const bool digits = !ref.empty() && ref.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits) {
    auto index = regex.group_index(ref);
    return index ? m.group(*index) : std::nullopt;
  }
  const std::string_view trimmed = ref.substr(std::min(ref.find_first_not_of('0'), ref.size()));
  if (trimmed.size() > 9) return std::nullopt;
  return m.group(trimmed.empty() ? 0 : std::stoul(std::string(trimmed)));
}

// '$' with the longest run of name characters; ${...} up to the next '}'; "$$" is '$'; any other
// '$' is text.
std::string reference_expand(const Regex& regex, const Match& m, std::string_view tmpl) {
  std::string out;
  for (std::size_t i = 0; i < tmpl.size();) {
    if (tmpl[i] != '$') {
      out += tmpl[i++];
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '$') {
      out += '$';
      i += 2;
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
      const std::size_t close = tmpl.find('}', i + 2);
      if (close != std::string_view::npos) {
        if (auto g = group(regex, m, tmpl.substr(i + 2, close - i - 2))) out += *g;
        i = close + 1;
        continue;
      }
      out += '$';
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < tmpl.size() && is_name_char(tmpl[end])) ++end;
    if (end == i + 1) {
      out += '$';
      ++i;
      continue;
    }
    if (auto g = group(regex, m, tmpl.substr(i + 1, end - i - 1))) out += *g;
    i = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Regex& regex = patterns()[data[0] % patterns().size()];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view tmpl = rest.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  std::string rebuilt;
  std::size_t last = 0;
  std::uint64_t matches = 0;
  regex.for_each_match(text, [&](const Match& m) {
    FUZZ_CHECK(m.start() >= last && m.end() >= m.start() && m.end() <= text.size(), "");
    std::string expanded;
    mv::regex::expand_template(m, tmpl, expanded);
    const std::string expected = reference_expand(regex, m, tmpl);
    FUZZ_CHECK(expanded == expected, expanded + " instead of " + expected);
    rebuilt.append(text.substr(last, m.start() - last));
    rebuilt += tmpl.find('$') == std::string_view::npos ? std::string(tmpl) : expected;
    last = m.end();
    ++matches;
    return true;
  });
  rebuilt.append(text.substr(last));

  std::uint64_t replaced = 0;
  const std::string all = regex.replace_all(text, tmpl, &replaced);
  FUZZ_CHECK(all == rebuilt, all);
  FUZZ_CHECK(replaced == matches && regex.count(text) == matches, "");
  return 0;
}
