#include "platform/regex/literal_span.hpp"

#include <cstring>

#include "platform/unicode/unicode.hpp"

namespace mv::regex::detail {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool plain(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::size_t find(std::string_view text, std::string_view literal, std::size_t from) {
  if (from > text.size()) return npos;
  const void* at = ::memmem(text.data() + from, text.size() - from, literal.data(), literal.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : npos;
}

}  // namespace

std::optional<LiteralSpan> LiteralSpan::of(std::string_view pattern) {
  constexpr std::string_view prefix = "(?s)";
  if (pattern.substr(0, prefix.size()) != prefix) return std::nullopt;
  pattern.remove_prefix(prefix.size());
  const std::size_t dot = pattern.find(".*");
  if (dot == npos) return std::nullopt;
  const std::string_view open = pattern.substr(0, dot);
  const std::string_view close = pattern.substr(dot + 2);
  if (!plain(open) || !plain(close)) return std::nullopt;
  LiteralSpan span;
  span.open_ = std::string(open);
  span.close_ = std::string(close);
  return span;
}

LiteralSpan::Found LiteralSpan::search(std::string_view text, std::size_t from, std::size_t start_limit,
                                       std::size_t& start, std::size_t& end) const {
  // A match needs A where it starts and B after it; the greedy .* then ends it at the last B.
  // Every later A has fewer Bs after it, so when the first A has none, no A has.
  const std::size_t open = find(text, open_, from);
  if (open == npos) return Found::none_anywhere;
  if (start_limit != npos && open > start_limit) return Found::none_until_limit;
  const std::size_t body = open + open_.size();
  std::size_t close = npos;
  for (std::size_t at = find(text, close_, body); at != npos; at = find(text, close_, at + 1)) close = at;
  if (close == npos) return Found::none_anywhere;
  // An ill-formed sequence is a barrier that the . does not cross.
  if (!unicode::is_valid_utf8(text.substr(body, close - body))) return Found::unsure;
  start = open;
  end = close + close_.size();
  return Found::match;
}

}  // namespace mv::regex::detail
