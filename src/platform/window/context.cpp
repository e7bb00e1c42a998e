/*
 * Parses and prints the two text forms the context record uses: absolute URLs and
 * MAJOR.MINOR.PATCH versions. Both parsers share parse_number, which accepts only plain decimal
 * digits that fit the target type. Any malformed part makes the whole parse answer nothing.
 */
#include "platform/window/context.hpp"

#include <charconv>

#include "platform/text/ascii.hpp"

namespace mv::window {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

template <class T>
std::optional<T> parse_number(std::string_view digits) {
  // The digit check rejects empty text, signs and spaces. from_chars then reports overflow, so
  // "70000" read as uint16_t answers nothing.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string Url::origin() const {
  std::string out = scheme;
  out.append("://").append(host);
  // parse_url never stores port 0, so 0 means no explicit port and the colon is left out.
  if (port != 0) out.append(":").append(std::to_string(port));
  return out;
}

std::string Url::text() const { return origin() + path; }

std::optional<Url> parse_url(std::string_view text) {
  auto sep = text.find("://");
  if (sep == 0 || sep == std::string_view::npos) return std::nullopt;
  Url url;
  for (char c : text.substr(0, sep)) {
    if (!is_scheme_char(c)) return std::nullopt;
    url.scheme += text::ascii_lower(c);
  }
  auto rest = text.substr(sep + 3);
  auto path_at = rest.find_first_of("/?#");
  auto authority = rest.substr(0, path_at);
  // Query and fragment stay in the path. With no '/', '?' or '#' after the authority, the path
  // becomes "/".
  url.path = path_at == std::string_view::npos ? "/" : std::string(rest.substr(path_at));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    auto port = parse_number<std::uint16_t>(authority.substr(colon + 1));
    if (!port || *port == 0) return std::nullopt;
    url.port = *port;
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  url.host = text::ascii_lower(authority);
  return url;
}

std::string SemVer::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto piece = text.substr(0, dot);
    if (piece.size() > 1 && piece[0] == '0') return std::nullopt;  // no leading zeros
    auto n = parse_number<std::uint64_t>(piece);
    if (!n) return std::nullopt;
    *parts[i] = *n;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return v;
}

}  // namespace mv::window
