/*
 * Turns a custom-scheme URL path into an asset key, looks the key up with fallbacks, and pairs the
 * bytes found with a content type chosen by extension. asset_key normalises the path,
 * resolve_asset tries candidate keys in order, and content_type_for matches suffixes ignoring
 * ASCII case.
 */
#include "platform/window/asset_protocol.hpp"

#include <array>
#include <utility>

#include "platform/text/ascii.hpp"

namespace mv::window {
namespace {

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// Extensions must stay lower-case, because ends_with_ascii_ci lowers only the key's bytes and
// never the suffix.
constexpr std::array kContentTypes{
    ContentType{".html", "text/html"},        ContentType{".htm", "text/html"},
    ContentType{".js", "text/javascript"},    ContentType{".mjs", "text/javascript"},
    ContentType{".css", "text/css"},          ContentType{".svg", "image/svg+xml"},
    ContentType{".png", "image/png"},         ContentType{".jpg", "image/jpeg"},
    ContentType{".jpeg", "image/jpeg"},       ContentType{".gif", "image/gif"},
    ContentType{".webp", "image/webp"},       ContentType{".ico", "image/vnd.microsoft.icon"},
    ContentType{".json", "application/json"}, ContentType{".map", "application/json"},
    ContentType{".wasm", "application/wasm"}, ContentType{".woff", "font/woff"},
    ContentType{".woff2", "font/woff2"},      ContentType{".ttf", "font/ttf"},
    ContentType{".txt", "text/plain"},
};
constexpr std::string_view kDefaultType = "application/octet-stream";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The check i + 2 < s.size() needs both digits present, so a "%4" at the end is copied
    // unchanged. After a decode, i skips both digits, so "%2541" yields "%41", not "A".
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool ends_with_ascii_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  auto tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (text::ascii_lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string asset_key(std::string_view url_path) {
  // Example: "/a%20b/" loses its trailing slash, decodes to "/a b" and keeps one leading slash,
  // giving the key "/a b". A path of "/" becomes empty and so maps to "/index.html".
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  std::string path = percent_decode(url_path);
  if (path.empty()) return "/index.html";
  if (path.front() == '/') path.erase(0, 1);
  return "/" + path;
}

std::string_view content_type_for(std::string_view key) {
  for (const auto& row : kContentTypes)
    if (ends_with_ascii_ci(key, row.extension)) return row.type;
  return kDefaultType;
}

std::optional<ResolvedAsset> resolve_asset(std::string_view url_path, const AssetSource& assets) {
  std::string key = asset_key(url_path);
  // Example: "/docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html". The
  // returned key is the candidate that was found, and that key also chooses the content type.
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    if (auto bytes = assets.get(candidate)) {
      return ResolvedAsset{candidate, SchemeResponse{std::move(*bytes), std::string(content_type_for(candidate))}};
    }
  }
  return std::nullopt;
}

}  // namespace mv::window
